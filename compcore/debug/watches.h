// Watch expressions: C expressions the board evaluates at every stop. Each
// is compiled in the scope of the function the program stopped in, as a
// call of the board's watch routine, into a code area of its own on the
// board, and registered with the board's debug kernel; the board's results
// come back as ten bytes per expression (value, type and declarators).
#pragma once
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cc_addr24.h"
#include "message_ids.h"
#include "msgbox.h"
#include "target_requests.h"

// What a watch compile needs of the compiler.
class WatchCompiler {
public:
    virtual ~WatchCompiler() = default;
    // Where the watch code cache will put the next code.
    virtual ADDR24 WatchCodeAddress() = 0;
    // Compiles the expression as the statement "dkDoWatchExpression(text);"
    // in the scope of the function holding the program counter (main when
    // none, or when the program has not stopped yet, since its start stops
    // in main; raises xWatch 5064 without main). Returns the compile's
    // result (0 failed; 2 when the expression refers to a local variable),
    // the function-range value of the scope, and whether main stood in.
    virtual int CompileWatchExpression(const std::string& text, std::optional<ADDR24> programCounter, ADDR24& scope,
                                       bool& usedMain) = 0;
    // The watch code cache goes back to an address (a removed watch's code).
    virtual void MoveWatchCodeCache(ADDR24 address) = 0;
    virtual void ResetWatchCodeCache() = 0;
    // The watch code cache and the root data cache, flushed at their window
    // starts.
    virtual void FlushWatchCaches() = 0;
    // The function-range value of the function holding the address (0: none).
    virtual ADDR24 FunctionScopeAt(ADDR24 address) = 0;
    // The tag name of a struct or union type (the type code the board
    // answered), empty when the compiler knows no tag of that number.
    virtual std::string TagNameOf(int typeCode) = 0;
};

// Where the program being debugged stopped in its current run.
class ProgramStop {
public:
    virtual ~ProgramStop() = default;
    // The program counter of the run's last stop; none before its first
    // stop, when the board's registers are still those of a run that ended
    // (another program's, or another processor's).
    virtual std::optional<ADDR24> StopAddress() = 0;
};

// The collaborators of every watch, and the state they share: the scope
// cache and the one-shot flag.
class WatchEnvironment {
public:
    WatchEnvironment(TargetRequests& requests, ProgramStop& stop, WatchCompiler& compiler, vl::MessageBoxes& boxes)
        : requests_(requests), stop_(stop), compiler_(compiler), boxes_(boxes) {}

    TargetRequests& Requests() { return requests_; }
    WatchCompiler& Compiler() { return compiler_; }
    vl::MessageBoxes& Boxes() { return boxes_; }
    ADDR24 ProgramCounter() const { return requests_.Registers().PC; }
    std::optional<ADDR24> StopAddress() { return stop_.StopAddress(); }
    // The current function's range value, looked up again when the program
    // counter moved since the last look.
    ADDR24 CurrentScope();

    bool oneShot = false;

private:
    TargetRequests& requests_;
    ProgramStop& stop_;
    WatchCompiler& compiler_;
    vl::MessageBoxes& boxes_;
    bool scopeKnown_ = false;
    ADDR24 scopePc_ = 0;
    ADDR24 scope_ = 0;
};

extern const char* const kWatchTypeNames[17];

class cWatchList {
public:
    static constexpr uint8_t kHistoryKind = 0;
    static constexpr uint8_t kWatchKind = 1;
    static constexpr size_t kValueBytes = 10;

    class cWatch {
    public:
        cWatch(WatchEnvironment& environment, std::string text, uint8_t kind)
            : expression(std::move(text)), kind(kind), environment_(environment) {}

        // Compiles and registers the expression (kind 1 only).
        void Compile();
        // Its code is on the board, which evaluates it at every stop.
        bool Registered() const { return compiled != 0; }
        // `boardIndex`: where the board keeps this watch's result.
        std::string FormatLine(size_t size, int boardIndex);
        void BuildTypeText();
        // The ten value bytes of the board's result.
        void TakeValue(const uint8_t* bytes);
        uint32_t Value() const;

        uint8_t resultByte0 = 0;
        uint8_t typeCode = 0;
        uint32_t declarator = 0;
        uint8_t value[4] = {};
        std::string expression;
        std::string typeText;
        ADDR24 scope = 0;
        uint16_t codeAddress = 0;
        uint16_t typeIndex = 0;
        int16_t scopeResult = 0;
        uint16_t compiled = 0;
        uint8_t kind = 0;
        // Where this watch's code begins on the board and its size.
        ADDR24 codeStart = 0;
        uint32_t codeSize = 0;

    private:
        std::string ValueText();
        WatchEnvironment& environment_;
    };

    cWatchList(WatchEnvironment& environment, uint8_t kind) : environment_(environment), kind_(kind) {}

    void Clear();
    int Count() const { return static_cast<int>(entries_.size()); }
    // Where the board keeps the result of the watch at the index: the board
    // numbers only the registered watches, in the list's order.
    int BoardIndexOf(int index) const;
    // Negative position: at the end. A failed compile frees the entry and
    // passes the exception on.
    void Insert(int position, const std::string& text);
    void RemoveAt(int index);
    std::string GetExpression(int index) const;
    int Find(const std::string& text) const;
    std::string FormatLineAt(int index, size_t size);
    // An entry that does not compile here (a name the stopped code does not
    // know) stays in the list unregistered, its value unknown.
    void CompileAll();
    // The texts given, in order, none compiled; the list is not active.
    void AssignTexts(const std::vector<std::string>& texts);
    std::vector<std::string> Texts() const;
    cWatch* At(int index);

private:
    WatchEnvironment& environment_;
    std::list<std::unique_ptr<cWatch>> entries_;
    uint16_t active_ = 0;
    uint8_t kind_;
};

// The character or the string at a watch's value as C source writes it.
std::string EscapeWatchText(WatchEnvironment& environment, uint32_t value, bool pointer);
