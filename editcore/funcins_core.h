// The logic of the function dialog without its windows: the description
// read from its block, the argument texts of a call (one per parameter
// position, read from a call that follows the name in the text or made from
// the parameter names), stepping through the parameters, and the call text
// that OK writes into the editor.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "funcdesc.h"
#include "message_ids.h"
#include "msgbox.h"

class cTextDisplayCore;

// The lines of a text window, read only.
class CallTextLines {
public:
    virtual ~CallTextLines() = default;
    virtual int LineCount() = 0;
    virtual std::string Line(int line) = 0;
};

// The lines of a text window's logic.
class DisplayCallLines final : public CallTextLines {
public:
    explicit DisplayCallLines(cTextDisplayCore& window) : window_(window) {}
    int LineCount() override;
    std::string Line(int line) override;

private:
    cTextDisplayCore& window_;
};

// What the argument reader found after a function's name.
struct CallArguments {
    bool call = false;           // a '(' follows the name
    bool closed = false;         // its closing parenthesis was found
    int32_t callEnd = -1;        // just after that parenthesis (packed position)
    std::vector<std::string> arguments;
    bool tooMany = false;        // more arguments than a fixed parameter list takes
};

inline constexpr std::size_t kArgumentLimit = 1024;

// Reads the call that follows the name ending at nameEnd (packed buffer
// position): strings, character literals and comments keep their commas and
// parentheses; "f()" and "f(  )" have no arguments.
CallArguments XtractFuncCallArgs(CallTextLines& text, int32_t nameEnd, int parameterCount, bool variadic);

// Where a call is taken from when the dialog may insert: the text and the
// range of the name under the caret.
struct CallSite {
    CallTextLines& text;
    int32_t nameStart;
    int32_t nameEnd;
};

class FunctionCallCore {
public:
    static constexpr int kVariadicExtra = 50;

    // The name is cut at its first white space ("puts in LIB" gives "puts").
    FunctionCallCore(const std::string& name, const std::string& blockText);

    const std::string& Name() const { return name_; }
    const FuncDescription& Description() const { return description_; }
    bool Variadic() const { return description_.variadic != 0; }

    // The argument texts and the range OK replaces: from the call at the
    // site when there is one, else the parameter names at the caret. Too
    // many arguments for a fixed list are told in one box.
    void FillArguments(int32_t caret, const std::optional<CallSite>& site, vl::MessageBoxes& boxes);
    int32_t CallStart() const { return callStart_; }
    int32_t CallEnd() const { return callEnd_; }

    // The parameter scroll bar: positions from 1, one step of d < 0 is the
    // next parameter, d > 0 the previous one. editorText is what the argument
    // editor holds now. False when nothing changes.
    bool DeltaPos(int d, const std::string& editorText);
    int Position() const { return position_; }
    int ScrollMaximum() const;
    // The pane texts of the current position.
    std::string CurrentArgument() const;
    Parameter CurrentParameter() const { return description_.GetParameter(position_ - 1); }
    std::string NumberText() const;
    // Stores the editor's text as the current argument (cut to 1024).
    void StoreArgument(const std::string& editorText);

    // "name(" + the argument texts joined by ",", up to the first empty one, + ")".
    std::string BuildCallText() const;

private:
    friend class FunctionCallCoreProbe;

    std::string name_;
    FuncDescription description_;
    std::vector<std::string> arguments_;
    int position_ = 1;
    int32_t callStart_ = -1;
    int32_t callEnd_ = -1;
};
