// Interned strings. An MVString is one pointer to a pool record that holds
// the text once with a reference count: equal texts share a record, so two
// handles compare equal by one pointer comparison. The last release of a
// record removes it from the pool.
//
// The pool is process-wide and has no lock: only the thread that compiles
// and runs the debugger's commands (the user-interface thread) may make,
// copy or release MVStrings. The link's receive thread hands its frames
// over to that thread and never touches one.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "mvhash.h"

// A text it owns. "No text" is the one shared empty text, which is never freed.
class MVSZ {
public:
    explicit MVSZ(const char* text) : text_(Copy(text)) {}
    MVSZ(const MVSZ& other) : text_(Copy(other.text_)) {}
    MVSZ& operator=(const MVSZ&) = delete;
    ~MVSZ() { Free(); }

    const char* Text() const { return text_; }

    static const char* SharedEmpty();

private:
    static char* Copy(const char* text);
    void Free();
    char* text_;
};

// The reference count of one pooled text.
struct MVStrRec {
    uint32_t count = 0;
};

using MVPoolRecord = TaPAssoc<MVSZ, MVStrRec>;

class MVString {
public:
    MVString();
    MVString(const char* text);  // interns the text
    explicit MVString(std::string_view text);
    MVString(const MVString& other);
    MVString& operator=(const MVString& other);
    ~MVString() { Release(); }

    const char* Text() const;
    bool IsReleased() const { return record_ == nullptr; }

    void Release();
    void Attach(MVPoolRecord* record);

    // Points the handle to the key's record, making it on first use; answers
    // 1 when a record was created, else 0. The count rises by one either way.
    static int Intern(MVString& handle, const MVSZ& key);

    static void InitPool();
    static void ShutdownPool();

    friend bool operator==(const MVString& a, const MVString& b) { return a.record_ == b.record_; }
    // Ordered containers of handles order them by their texts.
    friend bool operator<(const MVString& a, const MVString& b) { return std::strcmp(a.Text(), b.Text()) < 0; }

private:
    friend class MVStringProbe;

    MVPoolRecord* record_ = nullptr;
};

// Key behaviour of the owned text as a key.
inline const char* KeyText(const MVSZ& key) { return key.Text(); }

// Stream form (the names of a library index): the text.
void WriteElement(std::ostream& out, const MVString& element);
