/*
 * Adds, replaces, looks up and removes macros in the hashed table, cleaning body text of stray
 * expansion marks on its way in. Number macros take a lazy path: SetNumberMacro parks the value in
 * a single pending slot, and WritePendingNumber turns it into digits when LookupMacro finds that
 * macro or another number needs the slot. Code that reads a macro's text must therefore go through
 * LookupMacro, and code that frees an entry must first drop a pending slot pointing at it.
 */
#include "cc_macro.h"

#include <charconv>
#include <cstdio>
#include <cstring>

#include "cc_buf.h"
#include "resources.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\f'; }

// The text without the blanks before and after it.
std::string WithoutSurroundingBlanks(const char* text) {
    const char* begin = text;
    while (IsBlank(*begin)) ++begin;
    const char* end = begin + std::strlen(begin);
    while (end > begin && IsBlank(end[-1])) --end;
    return std::string(begin, end);
}

// Expansion marks come from the expander alone: the escape byte of anything
// in a body that would read as one becomes a blank.
void BreakExpansionMarks(std::string& body) {
    // Written as i + 2 < size because size() - 2 would wrap around for bodies shorter than two
    // bytes.
    for (std::size_t i = 0; i + 2 < body.size(); ++i)
        if (body[i] == kMarkBytes[0] && body[i + 1] == kMarkBytes[1] && body[i + 2] == kMarkBytes[2]) body[i] = ' ';
}

}  // namespace

void ReportMacroErrorText(PreprocessorReports& reports, const std::string& text) { reports.ReportError(text.c_str()); }

bool IsPositionMacroName(const char* name) {
    for (const char* position : {"__LINE__", "__FILE__", "__TIME__", "__DATE__"})
        if (std::strcmp(name, position) == 0) return true;
    return false;
}

const char* MacroDefinitions::GetMacroText(const char* name) {
    // The pointer handed out is into the macro's own string, so it lasts only until that text is
    // changed or the macro is removed.
    const macroinfo* macro = LookupMacro(name);
    return macro ? macro->text.c_str() : nullptr;
}

bool MacroDefinitions::AddMacro(const char* name, const char* text, int parameterCount, bool functionLike) {
    std::string body = WithoutSurroundingBlanks(text);
    BreakExpansionMarks(body);
    bool accepted = true;
    if (const macroinfo* existing = LookupMacro(name)) {
        // Both sides are already trimmed and cleaned, so a repeat that differs only in surrounding
        // blanks is accepted without a warning.
        if (existing->text != body) {
            reports_.ReportTrivialWarning(FormatMacroMessage(kMsgMacroRedefined, name).c_str());
            accepted = false;
        }
    } else {
        auto macro = std::make_unique<macroinfo>();
        macro->parameterCount = static_cast<int16_t>(parameterCount);
        macro->functionLike = functionLike;
        macro->text = std::move(body);
        MacroTable.Insert(name, std::move(macro));
    }
    if (log_) log_->MapFileAddMacro(name);
    return accepted;
}

bool MacroDefinitions::RedefineMacro(const char* name, const char* text, int parameterCount, bool functionLike) {
    // LookupMacro also settles a pending number here, so its digits cannot later overwrite the new
    // text.
    macroinfo* macro = LookupMacro(name);
    if (!macro) return false;
    macro->inUse = 0;
    macro->parameterCount = static_cast<int16_t>(parameterCount);
    macro->functionLike = functionLike;
    macro->text = text;
    BreakExpansionMarks(macro->text);
    return true;
}

void MacroDefinitions::SetNumberMacro(const macrotable::Key& name, int value) {
    // The macro set last is usually set again (the line macro, line after
    // line); while its digits wait, its entry needs no search.
    const bool sameAsPending = pendingEntry_ && pendingEntry_->name.size() == name.length &&
                               std::memcmp(pendingEntry_->name.data(), name.name, name.length) == 0;
    // Find is used instead of LookupMacro, which would write out the very digits this path
    // postpones.
    MacroSymbol<macroinfo>* entry = sameAsPending ? pendingEntry_ : MacroTable.Find(name);
    if (!entry) {
        char digits[16];
        char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        AddMacro(name.name, std::string(digits, end).c_str(), 0, false);
        return;
    }
    macroinfo* macro = entry->value.get();
    // As RedefineMacro: digits hold nothing that could read as a mark.
    macro->inUse = 0;
    macro->parameterCount = 0;
    macro->functionLike = false;
    // There is one slot, so another macro's number is written before it is reused; an unread older
    // value of the same macro is simply dropped.
    if (pendingNumber_ && pendingNumber_ != macro) WritePendingNumber();
    pendingEntry_ = entry;
    pendingNumber_ = macro;
    pendingValue_ = value;
}

void MacroDefinitions::WritePendingNumber() {
    macroinfo* macro = pendingNumber_;
    pendingNumber_ = nullptr;
    pendingEntry_ = nullptr;
    char digits[16];
    char* end = std::to_chars(digits, digits + sizeof digits, pendingValue_).ptr;
    const auto length = static_cast<std::size_t>(end - digits);
    // Going from 100 to 101 overwrites three characters in place, while 99 to 100 needs the
    // assign.
    if (macro->text.size() == length)
        std::memcpy(macro->text.data(), digits, length);  // same length: the digits written over
    else
        macro->text.assign(digits, end);
}

void MacroDefinitions::SetMacro(const char* name, const char* text) {
    // An empty body still gives a non-null pointer, so a macro defined as nothing is redefined,
    // not added.
    if (GetMacroText(name))
        RedefineMacro(name, text, 0, false);
    else
        AddMacro(name, text, 0, false);
}

void MacroDefinitions::RemoveMacro(const char* name) {
    if (IsPositionMacroName(name)) {
        ReportMacroError(reports_, kMsgPositionMacroRemoved, name);
        return;
    }
    // Must come before Remove, which frees the macroinfo and leaves the entry for another name.
    if (pendingNumber_ && MacroTable.Lookup(name) == pendingNumber_) {
        pendingNumber_ = nullptr;
        pendingEntry_ = nullptr;
    }
    MacroTable.Remove(name);
}

void MacroDefinitions::ClearMacroTable(int /*mode*/) {
    // Both pointers refer into the table and would dangle after Clear.
    pendingNumber_ = nullptr;
    pendingEntry_ = nullptr;
    MacroTable.Clear();
}
