/*
 * Keeps library entries and their modules in step with the index that leads from names to modules.
 * Calls pass from the index to its libraries and on to their modules, and each module enters or
 * removes its own names, keyed by name and library. Names have to leave the index before their
 * module is freed, which is why FreeModules clears each module first. Whether a library has
 * changed is judged from the time and size of its file.
 */
#include "cc_lib.h"

#include <sys/stat.h>

#include <cctype>
#include <vector>

#include "diskpath.h"
#include "resources.h"
#include "xerr.h"

namespace {

constexpr float kIndexLoadFactor = 0.8f;
constexpr uint32_t kIndexRequestedBuckets = 1021;  // 2039 buckets
constexpr std::size_t kNoLibraryTextLength = 32;

}  // namespace

std::string ResourceText(MessageId number, std::size_t maxLength) {
    char text[1024];
    LoadResourceString(number, text, sizeof text);
    return std::string(text).substr(0, maxLength);
}

std::string UpperCased(std::string text) {
    // toupper is defined only for unsigned char values and EOF, so a negative char has to be
    // converted first.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string DefaultLibraryDirectoryFile(const std::string& programDirectory, const FrontEndSettings& settings) {
    return programDirectory + UpperCased(settings.DefaultLibDir);
}

bool ReadFileTime(const char* path, int32_t& time) {
    auto onDisk = vl::FindOnDisk(path ? path : "");
    struct stat status {};
    if (!onDisk || stat(onDisk->c_str(), &status) != 0) return false;
    time = static_cast<int32_t>(status.st_mtime);
    return true;
}

bool FileTimestampChanged(const char* path, int32_t& storedTime, LibraryLinks& links, const char* diskPath) {
    if (!diskPath) diskPath = path;
    // Modified text in an editor is only reported; the answer below depends on the file on disk.
    if (path && *path && links.host.EditorTextModified(diskPath))
        links.status.ShowCompileStatus(1, "%s", FormatNumbered(kMsgLibraryModifiedInEditor, path).c_str());
    int32_t time = 0;
    if (!diskPath || !*diskPath || !ReadFileTime(diskPath, time)) return true;
    bool changed = time != storedTime;
    // The new time is stored at once, so a change is answered once: with 100 stored and 160 on
    // disk, the first call gives true and the next one false.
    storedTime = time;
    return changed;
}

// ---- MModEntry ----

MModEntry::MModEntry(MLibEntry* owner) : library(owner) {}

// Frees the names without touching an index, so a registered module must go through Clear or
// Unregister first, or the index would still lead to it.
MModEntry::~MModEntry() { names.Clear(true); }

void MModEntry::Register(MLibMaster& index, MLibEntry* owner, bool byLibrary) {
    names.ForEachElement([&](MVString* name) {
        // The search leaves the library out unless byLibrary is set, but the entry inserted below
        // carries the owner either way. Unregister builds its keys from the module's own library,
        // so owner must be that library for the names to be found again.
        ModName key(*name, byLibrary ? owner : nullptr);
        if (index.Find(key)) {
            std::string libraryName =
                owner ? owner->path.Text() : ResourceText(kMsgNoLibrary, kNoLibraryTextLength);
            index.Links().status.ShowCompileStatus(
                1, "%s", FormatNumbered(kMsgDuplicateLibraryName, name->Text(), libraryName).c_str());
            index.Remove(key);
        }
        index.Insert(ModName(*name, owner), this);
    });
}

void MModEntry::Unregister(MLibMaster& index) {
    names.ForEachElement([&](MVString* name) { index.Remove(ModName(*name, library)); });
}

void MModEntry::Clear(MLibMaster& index) {
    Unregister(index);
    names.Clear(true);
}

// ---- MLibEntry ----

LibraryFileStamp ReadLibraryFileStamp(const std::string& path) {
    struct stat status {};
    if (path.empty() || stat(path.c_str(), &status) != 0) return {};
    // The seconds are widened before the multiplication: 1,700,000,000 seconds become 1.7e18
    // nanoseconds, which fits 64 bits but not 32.
    return {static_cast<int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec,
            static_cast<int64_t>(status.st_size)};
}

MLibEntry::MLibEntry(const std::string& fullPath, LibraryLinks& links)
    : path(UpperCased(fullPath).c_str()), diskPath(fullPath), stamp(ReadLibraryFileStamp(fullPath)) {
    // Called to fill fileTime, so the answer is dropped; a file that cannot be examined leaves it
    // at 0.
    FileTimestampChanged(path.Text(), fileTime, links, diskPath.c_str());
}

MLibEntry::~MLibEntry() { modules.Clear(true); }

bool MLibEntry::IsOutOfDate(LibraryLinks& links) {
    bool changed = FileTimestampChanged(path.Text(), fileTime, links, diskPath.c_str());
    // Read even when the time has already shown a change, so that both records are current and the
    // next call does not answer for the same change again.
    LibraryFileStamp now = ReadLibraryFileStamp(diskPath);
    changed = changed || now != stamp;
    stamp = now;
    return changed;
}

void MLibEntry::Register(MLibMaster& index, bool byLibrary) {
    modules.ForEachElement([&](MModEntry* module) { module->Register(index, this, byLibrary); });
    // Registering also clears kUsed, so a caller that wants the mark must set it after this call.
    flags = static_cast<uint8_t>((flags | kRegistered) & ~kUsed);
}

void MLibEntry::Unregister(MLibMaster& index) {
    modules.ForEachElement([&](MModEntry* module) { module->Unregister(index); });
    flags = static_cast<uint8_t>(flags & ~(kRegistered | kUsed));
}

void MLibEntry::FreeModules(MLibMaster& index) {
    // The keys are made from the names, so the names leave the index before they are freed, and
    // the modules go last.
    modules.ForEachElement([&](MModEntry* module) { module->Clear(index); });
    modules.Clear(true);
    flags = static_cast<uint8_t>(flags & ~(kRegistered | kUsed));
}

void MLibEntry::ResetUse(MLibMaster& index) {
    modules.ForEachElement([&](MModEntry* module) {
        module->Unregister(index);
        // Modules are created with kLinked set. A reset takes the mark back but keeps the module
        // and its names, unlike FreeModules.
        module->flags = static_cast<uint8_t>(module->flags & ~MModEntry::kLinked);
    });
    flags = static_cast<uint8_t>(flags & ~(kRegistered | kUsed));
}

// ---- MLibMaster ----

MLibMaster::MLibMaster(LibraryLinks& links)
    : TaDUniqueHash<ModName, MModEntry>(kIndexLoadFactor, kIndexRequestedBuckets), links_(links) {}

MLibMaster::~MLibMaster() {
    // Must run here, while the base class's table still exists, because the modules remove their
    // names through it.
    FreeAll();
    // Every name left its index with its module; drop any association that
    // did not, so that no key outlives the table.
    std::vector<ModName> leftovers;
    // Keys are collected first and removed afterwards, so the table does not change while it is
    // being walked.
    ForEach([&](TaPAssoc<ModName, MModEntry>* assoc) { leftovers.push_back(assoc->key); });
    for (const ModName& key : leftovers) Remove(key);
}

void MLibMaster::UnregisterAll() {
    libraries.ForEachElement([&](MLibEntry* library) { library->Unregister(*this); });
}

void MLibMaster::FreeAll() {
    libraries.ForEachElement([&](MLibEntry* library) { library->FreeModules(*this); });
    libraries.Clear(true);
}

void MLibMaster::ResetUseAll() {
    libraries.ForEachElement([&](MLibEntry* library) { library->ResetUse(*this); });
}
