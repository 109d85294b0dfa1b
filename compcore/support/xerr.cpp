/*
 * Builds the text of each exception, shows it in a message box and keeps a process-wide trace of
 * up to twenty constructions. The base constructor records file, line and tick in the trace; a
 * virtual GetText later fills the caller's buffer, and the base version adds location and trace
 * when debug information is on. Derived types change that text or the way the box is shown. The
 * trace's array and count are shared by all threads under one mutex.
 */
#include "xerr.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "appglobals.h"
#include "clock.h"
#include "resources.h"

namespace {

// The trace and the watch text are process-wide; the link's receive thread may
// construct exceptions too, so both are guarded.
std::mutex traceMutex;
ExceptionTraceEntry traceEntries[ExceptionTrace::kCapacity];
int traceCount = 0;


bool DebugInformation() { return vl::Globals().debugInformation; }

// Appends `addition` to the zero-terminated `text`, cut so that the whole fits in size.
void AppendCut(char* text, int size, const char* addition) {
    std::size_t used = std::strlen(text);
    // Needs room for one character besides the zero byte. With size 16 and 12 characters present,
    // room is 3, which leaves the last byte for the zero.
    if (size <= 0 || used + 1 >= static_cast<std::size_t>(size)) return;
    std::size_t room = static_cast<std::size_t>(size) - 1 - used;
    std::size_t length = std::min(room, std::strlen(addition));
    std::memcpy(text + used, addition, length);
    text[used + length] = '\0';
}

void CopyCut(char* buffer, int size, const char* text) {
    if (!buffer || size <= 0) return;
    buffer[0] = '\0';
    AppendCut(buffer, size, text ? text : "");
}

}  // namespace

void ExceptionTrace::Record(const char* sourceFile, int32_t line, uint32_t tick) {
    std::lock_guard lock(traceMutex);
    // When the array is full new entries are dropped, so it holds the first twenty since the last
    // Reset.
    if (traceCount < kCapacity) traceEntries[traceCount++] = {sourceFile, line, tick};
}

void ExceptionTrace::Reset() {
    std::lock_guard lock(traceMutex);
    traceCount = 0;
}

int ExceptionTrace::Count() const {
    std::lock_guard lock(traceMutex);
    return traceCount;
}

// Answers a copy, so nothing points into the array once the lock is gone. An index out of range,
// as when another thread resets the trace after Count was read, gives an empty entry.
ExceptionTraceEntry ExceptionTrace::Entry(int index) const {
    std::lock_guard lock(traceMutex);
    if (index < 0 || index >= traceCount) return {"", 0, 0};
    return traceEntries[index];
}

// The object has no fields; its methods work on the array and count above, so the trace is one for
// the process.
ExceptionTrace& GlobalExceptionTrace() {
    static ExceptionTrace trace;
    return trace;
}

MessageId StageStringNumber(vl::TargetStage stage) {
    // Stages 4..7 do not map in order: the strings were numbered as they were added.
    static const MessageId kStageStrings[] = {kMsgStageLink,         kMsgStageConnect,        kMsgStagePilotBios,
                                              kMsgStageCompileBios,  kMsgStageLoadProgram,    kMsgStageCompileProgram,
                                              kMsgStageRunning,      kMsgStageDebugStopped};
    const int index = static_cast<int>(stage);
    // Guards the table of eight strings: a stage outside 0 to 7, such as 9 or -1, gets the link
    // string.
    if (index < 0 || index > 7) return kMsgStageLink;
    return kStageStrings[index];
}

// ---- xErr ----

xErr::xErr(MessageId messageNumber, const char* sourceFile, int32_t line)
    : messageNumber_(messageNumber), sourceFile_(sourceFile ? sourceFile : ""), line_(line),
      tick_(CurrentMilliseconds()) {
    // Uses the members, where a null file name has become an empty text. Only the pointer is kept,
    // here and in the trace, so the name must outlive both, as a __FILE__ literal does.
    GlobalExceptionTrace().Record(sourceFile_, line_, tick_);
}

void xErr::GetText(char* buffer, int size) const {
    LoadResourceString(messageNumber_, buffer, size);
    // The flag is read when the text is asked for, not when the exception was made.
    if (DebugInformation()) {
        AppendLocation(buffer, size);
        AppendTrace(buffer, size);
    }
}

std::string xErr::Text() const {
    char buffer[512];
    GetText(buffer, sizeof buffer);
    return buffer;
}

void xErr::AppendLocation(char* text, int size) const {
    char line[512];
    std::snprintf(line, sizeof line, "\nFile: %s, Line: %d", sourceFile_, line_);
    AppendCut(text, size, line);
}

void xErr::AppendTrace(char* text, int size) const {
    const ExceptionTrace& trace = GlobalExceptionTrace();
    // The newest entry is normally this exception's own, which the location line gives.
    for (int i = trace.Count() - 2; i >= 0; --i) {
        ExceptionTraceEntry entry = trace.Entry(i);
        // Unsigned subtraction read as signed survives a wrap of the tick: entry tick 0xFFFFFFF0
        // against own tick 0x10 gives -32.
        long delta = static_cast<long>(static_cast<int32_t>(entry.tick - tick_));
        char line[512];
        std::snprintf(line, sizeof line, "\n%s,%d,%ld", entry.sourceFile, entry.line, delta);
        AppendCut(text, size, line);
    }
}

void xErr::ShowBox(vl::MessageBoxes& boxes, MessageId captionNumber, vl::BoxKind kind, vl::WindowHandle owner) const {
    char caption[40];
    LoadResourceString(captionNumber, caption, sizeof caption);
    vl::MessageBoxRequest request;
    request.owner = owner;
    request.caption = caption;
    request.text = Text();
    request.kind = kind;
    boxes.Show(request);
}

void xErr::ShowError(vl::MessageBoxes& boxes, vl::WindowHandle owner) {
    ShowBox(boxes, kMsgErrorCaption, vl::BoxKind::Error, owner);
    // Reset comes after the box, whose text may still list the trace.
    GlobalExceptionTrace().Reset();
}

void xErr::ShowWarning(vl::MessageBoxes& boxes, vl::WindowHandle owner) {
    ShowBox(boxes, kMsgWarningCaption, vl::BoxKind::Warning, owner);
    GlobalExceptionTrace().Reset();
}

// ---- the family ----

xUserCancel::xUserCancel(const char* sourceFile, int32_t line) : xErr(kMsgUserCancel, sourceFile, line) {}

xInternal::xInternal(const char* sourceFile, int32_t line) : xErr(kMsgInternal, sourceFile, line) {}

void xInternal::GetText(char* buffer, int size) const {
    LoadResourceString(MessageNumber(), buffer, size);
    // Added whatever the debug setting, and without the trace.
    AppendLocation(buffer, size);
}

xSystem::xSystem(MessageId messageNumber, const char* sourceFile, int32_t line)
    : xErr(messageNumber, sourceFile, line) {}

xNoMem::xNoMem(const char* sourceFile, int32_t line) : xSystem(kMsgNoMemory, sourceFile, line) {}

xFileOpen::xFileOpen(MessageId messageNumber, const char* fileName, const char* sourceFile, int32_t line)
    : xSystem(messageNumber, sourceFile, line), fileName_(fileName ? fileName : "") {}

void xFileOpen::GetText(char* buffer, int size) const {
    char format[256];
    LoadResourceString(MessageNumber(), format, sizeof format);
    // The format holds one "%s" for the file name; it is filled by hand so that
    // no other '%' in a translated text is ever taken as a directive.
    std::string text = format;
    std::string name = fileName_.empty() ? "(unnamed file)" : fileName_;
    if (auto at = text.find("%s"); at != std::string::npos) text.replace(at, 2, name);
    CopyCut(buffer, size, text.c_str());
    if (DebugInformation()) AppendLocation(buffer, size);
}

xTCErr::xTCErr(MessageId messageNumber, const char* sourceFile, int32_t line)
    : xErr(messageNumber, sourceFile, line), stage_(vl::CurrentTargetStage()) {}

xTCErr::xTCErr(MessageId messageNumber, std::string text, const char* sourceFile, int32_t line)
    : xErr(messageNumber, sourceFile, line), stage_(vl::CurrentTargetStage()), text_(std::move(text)) {}

void xTCErr::GetText(char* buffer, int size) const {
    if (text_.empty()) {
        xErr::GetText(buffer, size);
        return;
    }
    CopyCut(buffer, size, text_.c_str());
    if (DebugInformation()) {
        AppendLocation(buffer, size);
        AppendTrace(buffer, size);
    }
}

std::string xTCErr::FormatMessage() const {
    char text[512];
    LoadResourceString(StageStringNumber(stage_), text, sizeof text);
    std::size_t used = std::strlen(text);
    // GetText starts on the prefix's zero byte and writes over it. With a prefix of 20 characters
    // room is 512 - 20 - 1 = 491; a prefix that fills the buffer leaves 0 and stands alone.
    int room = static_cast<int>(sizeof text - used) - 1;
    if (room > 0) GetText(text + used, room);
    return text;
}

// Shows the stage prefix with the text and, unlike the base version, leaves the trace in place.
void xTCErr::ShowError(vl::MessageBoxes& boxes, vl::WindowHandle owner) {
    char caption[40];
    LoadResourceString(kMsgErrorCaption, caption, sizeof caption);
    boxes.Show({owner, FormatMessage(), caption, vl::BoxKind::Error});
}

void xTCErr::ShowWarning(vl::MessageBoxes& boxes, vl::WindowHandle owner) {
    char caption[40];
    LoadResourceString(kMsgWarningCaption, caption, sizeof caption);
    boxes.Show({owner, FormatMessage(), caption, vl::BoxKind::Warning});
}

xCCErrOvflo::xCCErrOvflo(const char* sourceFile, int32_t line) : xErr(kMsgCompilerLimit, sourceFile, line) {}

xWatch::xWatch(MessageId messageNumber, const char* sourceFile, int32_t line) : xErr(messageNumber, sourceFile, line) {
    // GetText takes an empty text_ as the sign to load the numbered message.
    text_[0] = '\0';
}

xWatch::xWatch(const char* text, const char* sourceFile, int32_t line) : xErr(kNoMessage, sourceFile, line) {
    CopyCut(text_, kTextSize, text);
}

void xWatch::GetText(char* buffer, int size) const {
    // An exception made from an empty text has no number either, so it gives an empty text and
    // loads nothing.
    if (text_[0] == '\0' && MessageNumber() != kNoMessage)
        LoadResourceString(MessageNumber(), buffer, size);
    else
        CopyCut(buffer, size, text_);
}

// Box only: the trace is kept here, while the inherited ShowWarning resets it.
void xWatch::ShowError(vl::MessageBoxes& boxes, vl::WindowHandle owner) { ShowBox(boxes, kMsgErrorCaption, vl::BoxKind::Error, owner); }
