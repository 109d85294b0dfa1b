// The failure model: every failure that is not a compiler diagnostic travels
// as an exception of the xErr family. Each carries the number of its message,
// the source file and line that raised it, and the tick of its construction,
// and can show itself in a message box or give its text.
#pragma once
#include <cstdint>
#include <string>

#include "appglobals.h"
#include "message_ids.h"
#include "msgbox.h"

// The last exceptions constructed since a box was shown, oldest first.
struct ExceptionTraceEntry {
    const char* sourceFile;
    int32_t line;
    uint32_t tick;
};

class ExceptionTrace {
public:
    static constexpr int kCapacity = 20;
    void Record(const char* sourceFile, int32_t line, uint32_t tick);
    void Reset();
    int Count() const;
    ExceptionTraceEntry Entry(int index) const;
};

// The process-wide trace (safe to record into from any thread).
ExceptionTrace& GlobalExceptionTrace();

class xErr {
public:
    xErr(MessageId messageNumber, const char* sourceFile, int32_t line);
    virtual ~xErr() = default;
    xErr(const xErr&) = default;  // a copy adds nothing to the trace
    xErr& operator=(const xErr&) = default;

    // Shows the exception in a box of `boxes` over `owner` (null: the active window).
    virtual void ShowError(vl::MessageBoxes& boxes, vl::WindowHandle owner = nullptr);
    virtual void ShowWarning(vl::MessageBoxes& boxes, vl::WindowHandle owner = nullptr);
    // Writes the text, zero-terminated, at most size - 1 characters.
    virtual void GetText(char* buffer, int size) const;

    std::string Text() const;  // GetText into a 512-character buffer
    MessageId MessageNumber() const { return messageNumber_; }

protected:
    void AppendLocation(char* text, int size) const;
    void AppendTrace(char* text, int size) const;
    void ShowBox(vl::MessageBoxes& boxes, MessageId captionNumber, vl::BoxKind kind, vl::WindowHandle owner) const;

private:
    friend class XErrProbe;

    MessageId messageNumber_;
    const char* sourceFile_;
    int32_t line_;
    uint32_t tick_;
};

class xUserCancel : public xErr {
public:
    xUserCancel(const char* sourceFile, int32_t line);
};

class xInternal : public xErr {
public:
    xInternal(const char* sourceFile, int32_t line);
    void GetText(char* buffer, int size) const override;
};

class xSystem : public xErr {
public:
    xSystem(MessageId messageNumber, const char* sourceFile, int32_t line);
};

class xNoMem : public xSystem {
public:
    xNoMem(const char* sourceFile, int32_t line);
};

class xFileOpen : public xSystem {
public:
    // The file name is copied; null stands for an unnamed file.
    xFileOpen(MessageId messageNumber, const char* fileName, const char* sourceFile, int32_t line);
    void GetText(char* buffer, int size) const override;

private:
    friend class XErrProbe;

    std::string fileName_;
};

class xTCErr : public xErr {
public:
    // Keeps the target stage in force now: the error shows it wherever it is
    // caught, after the stages of the operations it left have ended.
    xTCErr(MessageId messageNumber, const char* sourceFile, int32_t line);
    // With the message's text already filled with its arguments.
    xTCErr(MessageId messageNumber, std::string text, const char* sourceFile, int32_t line);
    void GetText(char* buffer, int size) const override;
    void ShowError(vl::MessageBoxes& boxes, vl::WindowHandle owner = nullptr) override;
    void ShowWarning(vl::MessageBoxes& boxes, vl::WindowHandle owner = nullptr) override;
    // The stage prefix followed by the exception's own text.
    std::string FormatMessage() const;

private:
    vl::TargetStage stage_;
    std::string text_;
};

class xCCErrOvflo : public xErr {
public:
    xCCErrOvflo(const char* sourceFile, int32_t line);
};

class xWatch : public xErr {
public:
    xWatch(MessageId messageNumber, const char* sourceFile, int32_t line);
    xWatch(const char* text, const char* sourceFile, int32_t line);
    void ShowError(vl::MessageBoxes& boxes, vl::WindowHandle owner = nullptr) override;
    void GetText(char* buffer, int size) const override;

    static constexpr int kTextSize = 160;

private:
    // The text this exception was made from; a number-made one keeps none and
    // shows its own number's text.
    char text_[kTextSize];
};

// The string number that prefixes a target link error in the given stage.
MessageId StageStringNumber(vl::TargetStage stage);

// Raise with the position of the throw.
#define THROW_AT(ExceptionType, ...) throw ExceptionType(__VA_ARGS__ __VA_OPT__(,) __FILE__, __LINE__)
