/*
 * Keeps each distinct text once in a process-wide table and counts the handles that point to it.
 * Constructors from a text go through Intern, which finds or makes the record and raises its
 * count; Release lowers it and takes the record out at zero. The table is made on first use and,
 * with the shared empty handle, lasts until ShutdownPool.
 */
#include "mvstring.h"

#include <vector>

namespace {
const char kSharedEmptyText[1] = "";

TaDUniqueHash<MVSZ, MVStrRec>* poolTable = nullptr;
MVString* sharedEmptyHandle = nullptr;

TaDUniqueHash<MVSZ, MVStrRec>& Pool() {
    if (!poolTable) MVString::InitPool();
    return *poolTable;
}
}  // namespace

// ---- MVSZ ----

const char* MVSZ::SharedEmpty() { return kSharedEmptyText; }

char* MVSZ::Copy(const char* text) {
    if (!text) text = "";
    std::size_t length = std::strlen(text);
    char* copy = new char[length + 1];
    std::memcpy(copy, text, length + 1);
    return copy;
}

void MVSZ::Free() {
    if (text_ != SharedEmpty()) delete[] text_;
    text_ = const_cast<char*>(SharedEmpty());
}

// ---- MVString ----

MVString::MVString() {
    if (!sharedEmptyHandle) Pool();
    Attach(sharedEmptyHandle->record_);
}

MVString::MVString(const char* text) {
    MVSZ key(text ? text : "");
    Intern(*this, key);
}

MVString::MVString(std::string_view text) {
    // The view may lack a zero byte, so a temporary string supplies one; the text ends at the
    // first zero byte inside the view.
    MVSZ key(std::string(text).c_str());
    Intern(*this, key);
}

MVString::MVString(const MVString& other) {
    if (other.record_) Attach(other.record_);
}

MVString& MVString::operator=(const MVString& other) {
    MVPoolRecord* incoming = other.record_;
    if (incoming == record_) return *this;
    if (incoming) ++incoming->value->count;  // take the new reference before dropping ours
    Release();
    record_ = incoming;
    return *this;
}

const char* MVString::Text() const { return record_ ? record_->key.Text() : ""; }

void MVString::Attach(MVPoolRecord* record) {
    record_ = record;
    if (record_) ++record_->value->count;
}

void MVString::Release() {
    if (!record_) return;
    MVStrRec* cell = record_->value;
    if (cell->count > 0) --cell->count;
    if (cell->count == 0 && poolTable) {
        // The key is copied because the record that owns the text is about to go.
        MVSZ key(record_->key.Text());
        delete poolTable->Remove(key);
    }
    record_ = nullptr;
}

// Overwrites the handle without releasing what it held, so the caller must pass one that holds no
// record.
int MVString::Intern(MVString& handle, const MVSZ& key) {
    TaDUniqueHash<MVSZ, MVStrRec>& pool = Pool();
    if (MVPoolRecord* existing = pool.FindAssoc(key)) {
        handle.record_ = existing;
        ++existing->value->count;
        return 0;
    }
    auto* record = new MVPoolRecord(key, new MVStrRec{0});
    pool.InsertAssoc(record);
    handle.record_ = record;
    ++record->value->count;
    return 1;
}

void MVString::InitPool() {
    if (poolTable) return;
    poolTable = new TaDUniqueHash<MVSZ, MVStrRec>(kHashLoadFactor, 2000);
    // Must follow the table's creation: this constructor calls Pool, which would start InitPool
    // again while poolTable is null.
    sharedEmptyHandle = new MVString("");
}

void MVString::ShutdownPool() {
    if (!poolTable) return;
    // Deleted while the table still exists, so that Release can take the record out.
    delete sharedEmptyHandle;
    sharedEmptyHandle = nullptr;
    // Records that outlive the pool are freed with it; their handles must not be used afterwards.
    poolTable->Clear(true);
    delete poolTable;
    poolTable = nullptr;
}

// ---- stream form ----

void WriteElement(std::ostream& out, const MVString& element) { WriteText(out, element.Text()); }
