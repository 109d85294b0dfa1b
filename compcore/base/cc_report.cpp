/*
 * Formats each diagnostic into the shared MessageBuffer, then sends it one of two ways. In an
 * ordinary compile the text goes to the diagnostics list, and a fatal error or a refused ordinary
 * error throws xCCErrOvflo. With WatchCompileMode set, nothing is listed and the text leaves as an
 * xWatch. ReportingEnabled silences errors and warnings but not fatal errors, which are held back
 * only by an earlier FatalStop.
 */
#include "cc_report.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "resources.h"
#include "xerr.h"

// One formatter serves every wrapper: it has the integer, character and text
// conversions the message texts use, and the floating-point ones as well.
void MessageReporter::Format(const char* format, va_list arguments) {
    std::vsnprintf(MessageBuffer, sizeof MessageBuffer, format, arguments);
}

// Warnings come through here too and count as a compile error. The exception carries the message
// without its help text.
void MessageReporter::RaiseWatch() {
    ++diagnostics_.CompileErrorCount;
    std::string message;
    SplitHelpText(MessageBuffer, message, nullptr);
    THROW_AT(xWatch, message.c_str());
}

// The finished text is listed as it stands: a '%' in it stays a '%'.
void MessageReporter::ListError(uint16_t line, uint16_t column) {
    if (WatchCompileMode) RaiseWatch();
    if (diagnostics_.AddError(static_cast<int16_t>(line), static_cast<int16_t>(column), "%s", MessageBuffer))
        THROW_AT(xCCErrOvflo);
}

void MessageReporter::ListWarning(int serious) {
    if (WatchCompileMode) RaiseWatch();
    diagnostics_.AddWarning(serious, static_cast<int16_t>(position_.CurrentLine()),
                            static_cast<int16_t>(position_.CurrentColumn()), "%s", MessageBuffer);
}

void MessageReporter::ReportError(const char* format, ...) {
    if (!ReportingEnabled) return;
    // Set before ListError, which may throw, so the mark stands even when the compile ends here.
    // ReportErrorAt leaves it alone.
    ErrorInExpression = 1;
    va_list arguments;
    va_start(arguments, format);
    Format(format, arguments);
    va_end(arguments);
    ListError(position_.CurrentLine(), position_.CurrentColumn());
}

void MessageReporter::ReportErrorAt(uint16_t line, uint16_t column, const char* format, ...) {
    if (!ReportingEnabled) return;
    va_list arguments;
    va_start(arguments, format);
    Format(format, arguments);
    va_end(arguments);
    ListError(line, column);
}

void MessageReporter::ReportSeriousWarning(const char* format, ...) {
    if (!ReportingEnabled) return;
    va_list arguments;
    va_start(arguments, format);
    Format(format, arguments);
    va_end(arguments);
    // The switch is looked at after formatting, so a warning that is off still overwrites
    // MessageBuffer.
    if (SeriousWarningsEnabled) ListWarning(1);
}

void MessageReporter::ReportTrivialWarning(const char* format, ...) {
    if (!ReportingEnabled) return;
    va_list arguments;
    va_start(arguments, format);
    Format(format, arguments);
    va_end(arguments);
    if (TrivialWarningsEnabled) ListWarning(0);
}

bool MessageReporter::WarningWouldCount(bool serious) const {
    // These tests must stay in step with the two warning methods. A watch compile counts without
    // asking the list, since ListWarning raises xWatch before it reaches AddWarning.
    if (!ReportingEnabled || !(serious ? SeriousWarningsEnabled : TrivialWarningsEnabled)) return false;
    return WatchCompileMode || diagnostics_.WarningWouldList();
}

void MessageReporter::ListFatal(uint16_t line, uint16_t column) {
    if (WatchCompileMode) {
        // Counted before RaiseWatch, which does not return; a later fatal report then finds
        // FatalStop set and does nothing.
        ++diagnostics_.FatalStop;
        RaiseWatch();
    }
    diagnostics_.AddError(static_cast<int16_t>(line), static_cast<int16_t>(column), "%s", MessageBuffer);
    ++diagnostics_.FatalStop;
    THROW_AT(xCCErrOvflo);
}

void MessageReporter::ReportFatalErrorAt(uint16_t line, uint16_t column, const char* format, ...) {
    if (diagnostics_.FatalStop) return;
    va_list arguments;
    va_start(arguments, format);
    Format(format, arguments);
    va_end(arguments);
    ListFatal(line, column);
}

void MessageReporter::ReportFatalError(const char* format, ...) {
    if (diagnostics_.FatalStop) return;
    va_list arguments;
    va_start(arguments, format);
    Format(format, arguments);
    va_end(arguments);
    ListFatal(position_.CurrentLine(), position_.CurrentColumn());
}

// The text is passed as data to "%s", so a '%' in it is not read as a conversion.
void MessageReporter::ReportFatalError(MessageId messageNumber) { ReportFatalError("%s", GetResourceString(messageNumber)); }
