// Access tests and whole-file replacement for the environment's own files
// (settings, projects). A file's read and write permission is judged from its
// permission bits for the class the user belongs to (owner, group, others),
// and the system's own access check must agree too. The bits decide even for
// the superuser, so a file that was made read-only stays untouched by every
// user, as the read-only attribute of the original platform demands.
#pragma once
#include <optional>
#include <string>
#include <string_view>

struct stat;

namespace vl {

// Whether the file or directory exists and the user may read and write it.
// A directory also needs its search permission.
bool HasReadWriteAccess(std::string_view path);

// Whether the permission bits of the class the user belongs to (owner,
// group, others) allow reading and writing, and searching for a directory.
bool PermissionBitsAllow(const struct stat& info);

// Whether a new file can be made in the directory (it exists and is writable).
bool CanCreateIn(std::string_view directory);

// Replaces the file's whole content through a temporary forced to the disk
// (pending_file.h): a reader sees either the old or the new content, never a
// part; links are kept, and an existing file keeps the name it has on disk
// (found without regard to case). False, with the file untouched, when the
// file is not writable, its directory does not allow a new file, or a write
// fails.
bool ReplaceFileAtomically(std::string_view path, std::string_view content);

// Gives the file's owner write permission, the other permission bits as they
// were (how a read-only file is made writable again). False when it cannot.
bool AddOwnerWritePermission(std::string_view path);

// The file's whole content, read into one string sized from the file (so a
// large file is not copied again and again while it grows in memory); none
// when it is not a regular file (regular_file.h), cannot be opened or a read
// fails.
std::optional<std::string> ReadWholeFile(const std::string& path);

// Writes all the bytes (retrying short writes); false when a write fails.
bool WriteAll(int descriptor, std::string_view content);

// Makes a write past the process's file-size limit (ulimit -f) fail with
// EFBIG, as a write to a full disk fails, instead of ending the process by
// SIGXFSZ without a word: the writer then says which file could not be
// written, and its temporary is removed. Every program calls it at its start.
void LetWritesPastTheSizeLimitFail();

// Makes the directory and its parents when missing; true when it exists afterwards.
bool MakeDirectories(std::string_view directory);

}  // namespace vl
