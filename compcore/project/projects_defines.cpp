// The project's macro definitions: one line of "NAME=value" definitions
// separated by ";", parsed into pairs, cleaned into a list with each name
// once, and defined in the preprocessor when the BIOS is compiled.
#include <cstdio>

#include "cc_macro.h"
#include "message_ids.h"
#include "msgbox.h"
#include "projects.h"
#include "resources.h"

namespace {

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// A line break does not count as blank, so ParseDefinesText reports one that stands between
// definitions as an error.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Removes the backslash before each occurrence of the character.
void RemoveEscapes(std::string& text, char escaped) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Skipping the backslash makes the next line append the character after it, which is not
        // examined again. With the backslash itself as the escaped character, two backslashes
        // become one. A backslash before another character, or at the end, stays.
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == escaped) ++i;
        result += text[i];
    }
    text = std::move(result);
}

void TrimBlanks(std::string& text) {
    std::size_t first = 0;
    while (first < text.size() && IsBlank(text[first])) ++first;
    std::size_t last = text.size();
    while (last > first && IsBlank(text[last - 1])) --last;
    text = text.substr(first, last - first);
}

}  // namespace

void TVLProject::AddDefinePair(const std::string& name, const std::string& value) {
    DefinePairs.push_back(name);
    DefinePairs.push_back(value);
}

// Walks the text once as a state machine and fills DefinePairs with name, value, name, value as
// written. Returns an empty string on success; otherwise the text from the start of the bad
// definition up to the offending character, so "X=1;AB-C=1" returns "AB-". Pairs found before the
// error stay in DefinePairs.
std::string TVLProject::ParseDefinesText(const std::string& text) {
    enum State { Between, InName, AfterName, AfterEquals, InValue, AfterBackslash };
    DefinePairs.clear();
    State state = Between;
    std::size_t nameStart = 0, nameEnd = 0, valueStart = 0;
    std::string name;
    // The round at i == size lets the end of the text close an open name or value just as ";"
    // does.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        const bool atEnd = i == text.size();
        const char c = atEnd ? '\0' : text[i];
        switch (state) {
            case Between:
                if (atEnd) return "";
                if (IsBlank(c) || c == ';') break;
                if (!IsLetter(c) && c != '_') return std::string(1, c);
                nameStart = i;
                state = InName;
                break;
            case InName:
            case AfterName:
                // After a blank the state is AfterName, so a further name character fails this
                // test: "A B=1" ends in the error "A B".
                if (!atEnd && state == InName && (IsLetter(c) || IsDigit(c) || c == '_')) break;
                if (!atEnd && IsBlank(c)) {
                    state = AfterName;
                    break;
                }
                nameEnd = i;
                name = text.substr(nameStart, nameEnd - nameStart);
                if (c == '=') {
                    state = AfterEquals;
                } else if (c == ';' || atEnd) {
                    AddDefinePair(name, "");
                    state = Between;
                } else {
                    return text.substr(nameStart, i + 1 - nameStart);
                }
                break;
            case AfterEquals:
                if (!atEnd && IsBlank(c)) break;
                // Nothing after "=": the definition has an empty value.
                if (atEnd || c == ';') {
                    AddDefinePair(name, "");
                    state = Between;
                    break;
                }
                // The first other character starts the value, whatever it is.
                valueStart = i;
                state = InValue;
                break;
            case InValue:
                if (atEnd || c == ';') {
                    AddDefinePair(name, text.substr(valueStart, i - valueStart));
                    state = Between;
                } else if (c == '\\') {
                    state = AfterBackslash;
                }
                break;
            // Whatever follows the backslash belongs to the value, so "\;" does not end it. Both
            // characters stay in the pair; SetDefine removes the escape.
            case AfterBackslash:
                // A backslash that ends the text stays in the value.
                if (atEnd) AddDefinePair(name, text.substr(valueStart, i - valueStart));
                state = InValue;
                break;
        }
    }
    return "";
}

bool TVLProject::ReplaceDefineValue(const std::string& name, const std::string& value) {
    for (std::size_t i = 0; i + 1 < DefineList.size(); i += 2) {
        if (DefineList[i] != name) continue;
        DefineList[i + 1] = value;
        return true;
    }
    return false;
}

// Cleans one pair and adds it, or gives an earlier definition of the name the new value in its old
// place: "A=1;A=2" leaves A with 2.
void TVLProject::SetDefine(std::string name, std::string value) {
    RemoveEscapes(value, ';');
    RemoveEscapes(value, '"');
    // Backslashes come last: done first, \\" would become \", and the quote pass would then
    // shorten it to a bare quote.
    RemoveEscapes(value, '\\');
    TrimBlanks(name);
    TrimBlanks(value);
    if (ReplaceDefineValue(name, value)) return;
    DefineList.push_back(std::move(name));
    DefineList.push_back(std::move(value));
}

void TVLProject::RebuildDefineList() {
    ClearDefineList();
    for (std::size_t i = 0; i + 1 < DefinePairs.size(); i += 2)
        SetDefine(DefinePairs[i], DefinePairs[i + 1]);
}

// Builds the list from DefinePairs, not from the text given here, so ParseDefinesText, or AskYesNo
// which calls it, must have run on the same text before.
void TVLProject::SetDefinesText(const std::string& text) {
    DefinesText = text;
    RebuildDefineList();
    WriteDefines();
}

// True means the text may be taken. DefinePairs is replaced by the parse whichever answer comes
// back. While the progress display is shown no question is asked, and a faulty text passes with
// the pairs before its error.
bool TVLProject::AskYesNo(const std::string& text) {
    const std::string error = ParseDefinesText(text);
    if (error.empty()) return true;
    char caption[64];
    LoadResourceString(kMsgDefinesCaption, caption, sizeof caption);
    if (environment_.progress.IsShown()) return true;
    const std::string message = FormatNumbered(kMsgDefinesError, error);
    // Yes: the user corrects the text, so it is not taken yet.
    return !vl::AskYesNoQuestion(environment_.boxes, message, caption, vl::BoxKind::Error);
}

bool TVLProject::ApplyDefines(MacroDefinitions& macros) const {
    for (std::size_t i = 0; i + 1 < DefineList.size(); i += 2) {
        const std::string& name = DefineList[i];
        const std::string& value = DefineList[i + 1];
        if (value == kUndefineMarker)
            macros.UndefineMacro(name.c_str());
        else
            macros.DefineMacro(name.c_str(), value.c_str());
    }
    // Both states of a switch are defined, as "1" or "0", and these five follow the project's own
    // list, so they are set even when it is empty.
    const ProjectOptions& options = environment_.options;
    macros.DefineMacro(EnableBreakpointsMacro.c_str(), options.EnableBreakpoints ? "1" : "0");
    macros.DefineMacro(EnableAsmSingleStepMacro.c_str(), options.EnableAsmSingleStep ? "1" : "0");
    macros.DefineMacro(EnableWatchExpressionsMacro.c_str(),
                       options.EnableWatchExpressions ? "1" : "0");
    macros.DefineMacro(MaxBreakpointsMacro.c_str(), std::to_string(options.MaxBreakpoints).c_str());
    macros.DefineMacro(MaxWatchesMacro.c_str(), std::to_string(options.MaxWatchExpressions).c_str());
    return true;
}
