// The single door through which the compiler reports a diagnostic: the
// wrappers format a numbered message once, attach the current source position
// and hand the finished text to the diagnostics list, or end the compilation
// (xCCErrOvflo) or the watch-expression compile (xWatch).
#pragma once
#include <cstdarg>
#include <cstdint>

#include "cc_buf.h"
#include "cc_er.h"
#include "cc_scan.h"
#include "message_ids.h"

// Line numbers are kept in signed 16 bits (the line table, the library index
// files): a source file, a program or a library, may have this many lines.
inline constexpr int kLastCountableLine = 32767;

class MessageReporter : public FatalErrorReporter {
public:
    MessageReporter(Diagnostics& diagnostics, const SourcePosition& position)
        : diagnostics_(diagnostics), position_(position) {}

    // Each takes a format (a numbered message text) and its printf arguments.
    void ReportError(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void ReportSeriousWarning(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void ReportTrivialWarning(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Whether a warning reported now would be listed (or end a watch
    // compile): when not, a caller need not compose its text.
    bool WarningWouldCount(bool serious) const;
    // At the current position; ends the compilation unless a fatal stop was
    // already made (then it does nothing).
    void ReportFatalError(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void ReportFatalErrorAt(uint16_t line, uint16_t column, const char* format, ...)
        __attribute__((format(printf, 4, 5)));
    // An error at a given position rather than at the cursor, for the line
    // sources, which judge a line before the scanner reaches it.
    void ReportErrorAt(uint16_t line, uint16_t column, const char* format, ...)
        __attribute__((format(printf, 4, 5)));

#if VLW_OPERAND_LEDGER
    // The source line the cursor is on, where the operand ledger of a
    // checking build files what it finds.
    uint16_t CurrentLine() const { return position_.CurrentLine(); }
#endif

    // Reporting as every compilation starts it: on.
    void Reset() { ReportingEnabled = 1; }

    // The buffers' fatal error: the numbered message at the current position.
    void ReportFatalError(MessageId messageNumber) override;

    uint8_t ReportingEnabled = 1;  // cleared around tentative compilations
    int16_t SeriousWarningsEnabled = 1;
    int16_t TrivialWarningsEnabled = 1;
    int16_t WatchCompileMode = 0;  // every diagnostic ends the watch compile
    uint8_t ErrorInExpression = 0;
    char MessageBuffer[1024] = {};

private:
    void Format(const char* format, va_list arguments);
    void ListError(uint16_t line, uint16_t column);
    void ListWarning(int serious);
    [[noreturn]] void RaiseWatch();
    void ListFatal(uint16_t line, uint16_t column);

    Diagnostics& diagnostics_;
    const SourcePosition& position_;
};
