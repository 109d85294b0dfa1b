#include "cc_er.h"

#include <cstdarg>
#include <cstdio>
#include <utility>

#include "cc_file.h"
#include "resources.h"
#include "xerr.h"

namespace {

constexpr int kTextSize = 1024;
constexpr char kBell = '\a';

std::string FormatText(const char* format, va_list arguments) {
    char text[kTextSize];
    std::vsnprintf(text, sizeof text, format, arguments);
    return text;
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

std::string ResourceText(MessageId number) {
    char text[kTextSize];
    LoadResourceString(number, text, sizeof text);
    return text;
}

}  // namespace

void SplitHelpText(const char* text, std::string& message, std::string* help) {
    if (!text) return;
    constexpr std::size_t kLimit = kTextSize - 1;
    std::size_t at = 0;
    while (at < kLimit && text[at] && !(text[at] == kBell && text[at + 1] == kBell)) ++at;
    message.assign(text, at);
    if (!help) return;
    help->clear();
    if (at < kLimit && text[at]) {
        for (std::size_t from = at + 2; from < kLimit && text[from]; ++from) help->push_back(text[from]);
    }
    if (help->empty()) *help = kNoFurtherInformation;
}

// ---- compiled files ----

filenm_rec* CompiledFileList::Append(const std::string& name) {
    auto* record = new filenm_rec{name, nullptr};
    if (tail_)
        tail_->next = record;
    else
        head_ = record;
    tail_ = record;
    return record;
}

void CompiledFileList::Clear() {
    while (head_) delete std::exchange(head_, head_->next);
    tail_ = nullptr;
}

// ---- the list ----

int Diagnostics::AddError(int16_t line, int16_t column, const char* format, ...) {
    ++CompileErrorCount;
    if ((IsFull() && !ListLimitBypass) || FatalStop) return 1;
    va_list arguments;
    va_start(arguments, format);
    std::string message = FormatText(format, arguments);
    va_end(arguments);
    ListOrRaise(kMsgErrorFormat, kDiagnosticError, line, column, message);
    return 0;
}

int Diagnostics::AddWarning(int serious, int16_t line, int16_t column, const char* format, ...) {
    if (IsFull() || FatalStop) return 1;
    if (list.warningCount >= settings_.MaxSeriousWarnings + settings_.MaxTrivialWarnings + 1) return 0;
    ++(serious ? list.seriousCount : list.trivialCount);
    ++list.warningCount;
    va_list arguments;
    va_start(arguments, format);
    std::string message = FormatText(format, arguments);
    va_end(arguments);
    ListOrRaise(kMsgWarningFormat, serious ? kDiagnosticSeriousWarning : kDiagnosticTrivialWarning, line, column,
                message);
    return 0;
}

bool Diagnostics::WarningWouldList() const {
    return !IsFull() && !FatalStop &&
           list.warningCount < settings_.MaxSeriousWarnings + settings_.MaxTrivialWarnings + 1;
}

std::string Diagnostics::ComposeWithFileName(MessageId formatNumber, const std::string& message) const {
    return FormatNumbered(formatNumber, FileNameOf(list.currentFileName), message).substr(0, kTextSize - 1);
}

// Composes the message with the file name and lists it; in watch mode the
// message part becomes an xWatch instead.
void Diagnostics::ListOrRaise(MessageId formatNumber, int16_t kind, int16_t line, int16_t column,
                              const std::string& message) {
    std::string composed = ComposeWithFileName(formatNumber, message);
    if (WatchExpressionMode) {
        std::string watchText;
        SplitHelpText(composed.c_str(), watchText, nullptr);
        THROW_AT(xWatch, watchText.c_str());
    }
    ListText(kind, line, column, composed);
}

// Lists finished text as it stands: a '%' in it is never taken as a directive.
void Diagnostics::ListText(int16_t kind, int16_t line, int16_t column, const std::string& text) {
    auto entry = std::make_unique<sError>();
    entry->line = line < 1 ? int16_t{1} : line;
    entry->column = static_cast<uint8_t>(column < 1 ? 1 : column);
    entry->flags = list.mainProgramFlag & kDiagnosticInMainProgram;
    entry->file = list.currentFileName;
    SplitHelpText(text.c_str(), entry->message, &entry->help);
    if (entry->message.size() > kDiagnosticMessageLimit) entry->message.resize(kDiagnosticMessageLimit);
    entry->kind = kind;
    InsertDiagnostic(std::move(entry));
}

bool Diagnostics::IsInCurrentFile(const sError& entry) const {
    return !entry.file.empty() && EqualIgnoringCase(entry.file, list.currentFileName);
}

// An entry of the current file that a new entry is ordered against by line;
// under the "ERROR" pseudo file nothing is, and new entries go to the end.
bool Diagnostics::KeepsLineOrder(const sError& entry) const {
    return IsInCurrentFile(entry) && !EqualIgnoringCase(list.currentFileName, kUnorderedFileName);
}

// Keeps the entries of the current file in line order; entries of other files
// keep their places. A new entry goes before an entry of the same line, unless
// that entry is the head.
void Diagnostics::InsertDiagnostic(std::unique_ptr<sError> entry) {
    ++list.entryCount;
    if (!list.head) {
        list.head = std::move(entry);
        return;
    }
    sError* previous = list.head.get();
    while (previous->next && !(KeepsLineOrder(*previous->next) && previous->next->line >= entry->line))
        previous = previous->next.get();
    if (entry->line < previous->line && KeepsLineOrder(*previous)) {
        // Only the head can stand after a smaller line of its own file here.
        entry->next = std::move(list.head);
        list.head = std::move(entry);
    } else {
        entry->next = std::move(previous->next);
        previous->next = std::move(entry);
    }
}

void Diagnostics::Reset() {
    ClearDiagnostics();
    CompileErrorCount = 0;
    FatalStop = 0;
}

void Diagnostics::ClearDiagnostics() {
    list.entryCount = list.warningCount = list.seriousCount = list.trivialCount = 0;
    // One at a time: a long chain released recursively could exhaust the stack.
    while (list.head) list.head = std::move(list.head->next);
    SetDiagnosticFileName(nullptr, 1);
    if (messageWindow_) messageWindow_->ClearCurrentEntry();
}

uint16_t Diagnostics::GetDiagnosticStatus() const {
    uint16_t status = 0;
    if (list.entryCount) status |= 1;
    if (list.entryCount != list.warningCount) status |= 2;
    return status;
}

void Diagnostics::SetDiagnosticFileName(const char* name, uint8_t mainProgramFlag) {
    std::string text = name ? std::string(name) : ResourceText(kMsgNoFileName);
    if (text.size() > kDiagnosticFileNameLimit) text.resize(kDiagnosticFileNameLimit);
    list.currentFileName = text;
    list.mainProgramFlag = mainProgramFlag;
    AddCompiledFileName(text);
}

void Diagnostics::AddCompiledFileName(const std::string& name) {
    compiledFiles.Append(name);
    if (positionMacros_) positionMacros_->UpdatePositionMacros(0, 0, 1);
}
