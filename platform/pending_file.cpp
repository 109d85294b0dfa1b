#include "pending_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>

#include "diskpath.h"
#include "fileaccess.h"

namespace vl {

namespace {

std::string FolderPartOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NamePartOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a path finally names: symbolic links are followed (relative
// ones from their own folder), also to a file that does not exist yet.
// Nothing for a loop of links.
std::optional<std::string> FollowLinks(std::string path) {
    constexpr int kMostLinks = 40;
    for (int hops = 0; hops <= kMostLinks; ++hops) {
        struct stat info;
        if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
        std::vector<char> text(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1);
        const ssize_t length = readlink(path.c_str(), text.data(), text.size());
        if (length < 0 || static_cast<std::size_t>(length) >= text.size()) return std::nullopt;
        std::string next(text.data(), static_cast<std::size_t>(length));
        path = next.front() == '/' ? next : FolderPartOf(path) + next;
    }
    return std::nullopt;
}

mode_t PermissionsForNewFile() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// Six letters or digits that are hard to guess: a name another process
// did not pick already.
std::string RandomLetters() {
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[6];
    if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        static unsigned counter = 0;
        struct timespec now {};
        clock_gettime(CLOCK_MONOTONIC, &now);
        unsigned long long mix = static_cast<unsigned long long>(now.tv_nsec) ^ (static_cast<unsigned long long>(getpid()) << 20) ^ ++counter;
        for (unsigned char& byte : bytes) {
            mix = mix * 6364136223846793005ULL + 1442695040888963407ULL;
            byte = static_cast<unsigned char>(mix >> 56);
        }
    }
    std::string letters;
    for (unsigned char byte : bytes) letters += kLetters[byte % (sizeof kLetters - 1)];
    return letters;
}

// The longest name the folder takes.
std::size_t LongestName(int folder) {
    const long longest = fpathconf(folder, _PC_NAME_MAX);
    return longest > 0 ? static_cast<std::size_t>(longest) : NAME_MAX;
}

// ".NAME.XXXXXX", with NAME cut where the whole would not fit the folder.
std::string TemporaryNameFor(const std::string& name, std::size_t longest) {
    const std::string tail = "." + RandomLetters();
    const std::size_t room = longest > tail.size() + 1 ? longest - tail.size() - 1 : 0;
    return "." + name.substr(0, room) + tail;
}

bool WriteAllAt(int descriptor, const char* bytes, std::size_t count, off_t at) {
    while (count > 0) {
        const ssize_t written = pwrite(descriptor, bytes, count, at);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            if (written == 0) errno = EIO;
            return false;
        }
        bytes += written;
        count -= static_cast<std::size_t>(written);
        at += written;
    }
    return true;
}

// The whole content of an open file, read from its start.
std::optional<std::string> ReadFromStart(int descriptor) {
    std::string content;
    char block[1 << 16];
    for (off_t at = 0;;) {
        const ssize_t got = pread(descriptor, block, sizeof block, at);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) return content;
        content.append(block, static_cast<std::size_t>(got));
        at += got;
    }
}

bool ExchangeUnsupported(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }

}  // namespace

PendingOutputFile::~PendingOutputFile() { Discard(); }

bool PendingOutputFile::Fail(std::string reason) {
    problem_ = std::move(reason);
    Discard();
    return false;
}

bool PendingOutputFile::FailWithError(int error) {
    systemError_ = error != 0 ? error : EIO;
    // A folder removed while its file was written shows as a missing file.
    struct stat folder {};
    if (error == ENOENT && folder_ >= 0 && fstat(folder_, &folder) == 0 && folder.st_nlink == 0)
        return Fail("its folder was removed");
    return Fail(std::strerror(error != 0 ? error : EIO));
}

void PendingOutputFile::Discard() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    if (!temporary_.empty() && folder_ >= 0) unlinkat(folder_, temporary_.c_str(), 0);
    temporary_.clear();
    if (inPlace_ >= 0) close(inPlace_);
    inPlace_ = -1;
    if (folder_ >= 0) close(folder_);
    folder_ = -1;
    oldContent_.clear();
    oldContent_.shrink_to_fit();
    placed_ = Placed::kNo;
    writeError_ = 0;
}

bool PendingOutputFile::Open(std::string_view path) {
    Discard();
    problem_.clear();
    systemError_ = 0;
    existed_ = false;
    way_ = Way::kRename;
    shown_ = std::string(path);
    if (path.empty()) return Fail("no file name");
    if (HasDriveLetter(path)) return Fail("a drive letter has no meaning here");
    shown_ = PathForWriting(path);
    // Through a symbolic link the file it points to is written, from its own folder.
    const std::optional<std::string> target = FollowLinks(shown_);
    if (!target) return FailWithError(ELOOP);
    name_ = NamePartOf(*target);
    if (name_.empty() || name_ == "." || name_ == "..") return Fail("is a folder");
    const std::string folder = FolderPartOf(*target);
    folder_ = open(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder_ < 0) return Fail("the folder " + (folder.empty() ? std::string(".") : folder) + " cannot be used: " +
                                 std::strerror(errno));
    return CheckExisting() && MakeTemporary();
}

// The file as it stands decides how it is replaced, or refuses it.
bool PendingOutputFile::CheckExisting() {
    struct stat info {};
    if (fstatat(folder_, name_.c_str(), &info, 0) != 0) {
        if (errno != ENOENT) return FailWithError(errno);
        mode_ = PermissionsForNewFile();
        return true;
    }
    if (S_ISDIR(info.st_mode)) return Fail("is a folder");
    if (!S_ISREG(info.st_mode)) return Fail("is not a regular file");
    if (faccessat(folder_, name_.c_str(), R_OK | W_OK, 0) != 0 || !PermissionBitsAllow(info))
        return Fail("the file is read-only");
    existed_ = true;
    mode_ = info.st_mode & 07777;
    owner_ = info.st_uid;
    group_ = info.st_gid;
    // A file known by other names too is written where it is.
    way_ = info.st_nlink > 1 ? Way::kInPlace : Way::kRename;
    return true;
}

bool PendingOutputFile::MakeTemporary() {
    struct stat folder {};
    if (fstat(folder_, &folder) == 0 && !PermissionBitsAllow(folder)) return Fail("the folder takes no new files");
    const std::size_t longest = LongestName(folder_);
    constexpr int kTries = 100;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        const std::string name = TemporaryNameFor(name_, longest);
        const int descriptor = openat(folder_, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (descriptor < 0) {
            if (errno == EEXIST) continue;
            if (errno == EACCES || errno == EPERM || errno == EROFS) return Fail("the folder takes no new files");
            return FailWithError(errno);
        }
        temporary_ = name;
        file_ = fdopen(descriptor, "w+b");
        if (!file_) {
            const int error = errno;
            close(descriptor);
            return FailWithError(error);
        }
        return true;
    }
    return FailWithError(EEXIST);
}

// Everything written reaches the temporary, with the file's permissions and
// owner; a temporary that is to be renamed is closed.
bool PendingOutputFile::Prepare(Sync sync) {
    if (!file_) return problem_.empty() ? Fail("not begun") : false;
    errno = 0;
    if (std::fflush(file_) != 0 || std::ferror(file_)) return FailWithError(writeError_ != 0 ? writeError_ : errno);
    const int descriptor = fileno(file_);
    if (way_ == Way::kInPlace) return true;
    if (fchmod(descriptor, mode_) != 0) return FailWithError(errno);
    // The owner and group where the user may give them (a foreign owner
    // only for the superuser).
    if (existed_ && fchown(descriptor, owner_, group_) != 0) {
        [[maybe_unused]] const int ignored = fchown(descriptor, static_cast<uid_t>(-1), group_);
    }
    if (sync == Sync::kToDisk && fsync(descriptor) != 0) return FailWithError(errno);
    const int closed = std::fclose(file_);
    file_ = nullptr;
    if (closed != 0) return FailWithError(errno);
    return true;
}

bool PendingOutputFile::PutInPlace(Sync sync) {
    if (way_ == Way::kInPlace) return WriteInPlace(sync);
    return RenameOver();
}

// The temporary takes the file's name. Over a file, the two change names at
// once where the file system can do that, so that the old content stays at
// hand (under the temporary's name) until every file of the set is in place.
bool PendingOutputFile::RenameOver() {
    const char* from = temporary_.c_str();
    const char* to = name_.c_str();
    // A file that went away meanwhile is made afresh (one more try).
    for (int attempt = 0; attempt < 2; ++attempt) {
        const unsigned how = existed_ ? RENAME_EXCHANGE : RENAME_NOREPLACE;
        if (renameat2(folder_, from, folder_, to, how) == 0) {
            placed_ = existed_ ? Placed::kExchanged : Placed::kCreated;
            if (!existed_) temporary_.clear();
            return true;
        }
        const int error = errno;
        if (error == ENOENT && existed_ && faccessat(folder_, from, F_OK, AT_SYMLINK_NOFOLLOW) == 0) {
            existed_ = false;
            continue;
        }
        if (ExchangeUnsupported(error)) break;
        return FailWithError(error);
    }
    // A file system that cannot exchange names: a plain rename, which a
    // later failure of the set cannot take back over an old file.
    if (renameat(folder_, from, folder_, to) != 0) return FailWithError(errno);
    placed_ = existed_ ? Placed::kRenamedOver : Placed::kCreated;
    temporary_.clear();
    return true;
}

// The new content is written over the file's own bytes; the old content is
// kept in memory to be written back should this or a later file fail. Room
// for a larger content is reserved first, where the file system can, so that
// a full disk refuses before a byte changes.
bool PendingOutputFile::WriteInPlace(Sync sync) {
    inPlace_ = openat(folder_, name_.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (inPlace_ < 0) return FailWithError(errno);
    std::optional<std::string> old = ReadFromStart(inPlace_);
    std::optional<std::string> fresh = ReadFromStart(fileno(file_));
    if (!old || !fresh) return FailWithError(errno);
    oldContent_ = std::move(*old);
    if (fresh->size() > oldContent_.size()) {
        const int reserved = fallocate(inPlace_, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(fresh->size()));
        if (reserved != 0 && errno != EOPNOTSUPP && errno != ENOSYS) return FailWithError(errno);
    }
    placed_ = Placed::kWrittenInPlace;
    const bool written = WriteAllAt(inPlace_, fresh->data(), fresh->size(), 0) &&
                         ftruncate(inPlace_, static_cast<off_t>(fresh->size())) == 0 &&
                         (sync == Sync::kNone || fsync(inPlace_) == 0);
    if (written) return true;
    const int error = errno;
    RestoreInPlace();
    placed_ = Placed::kNo;
    return FailWithError(error);
}

bool PendingOutputFile::RestoreInPlace() {
    return WriteAllAt(inPlace_, oldContent_.data(), oldContent_.size(), 0) &&
           ftruncate(inPlace_, static_cast<off_t>(oldContent_.size())) == 0;
}

// Undoes PutInPlace: the file holds its old content again.
void PendingOutputFile::TakeBack() {
    switch (placed_) {
        case Placed::kExchanged:
            renameat2(folder_, temporary_.c_str(), folder_, name_.c_str(), RENAME_EXCHANGE);
            break;
        case Placed::kCreated: unlinkat(folder_, name_.c_str(), 0); break;
        case Placed::kWrittenInPlace: RestoreInPlace(); break;
        case Placed::kRenamedOver:
        case Placed::kNo: break;
    }
    placed_ = Placed::kNo;
}

// After every file of the set is in place: what is left under the
// temporary's name (the old content, or the staged new one) goes.
void PendingOutputFile::Finish() {
    placed_ = Placed::kNo;
    Discard();
}

bool PendingOutputFile::Commit(Sync sync) {
    PendingOutputFile* self = this;
    return CommitTogether(std::span<PendingOutputFile* const>(&self, 1), sync);
}

bool CommitTogether(std::span<PendingOutputFile* const> files, Sync sync) {
    bool ok = true;
    for (PendingOutputFile* file : files) ok = ok && file->Prepare(sync);
    // Renames first: they are taken back at no cost should a file written
    // in place fail.
    std::vector<PendingOutputFile*> placed;
    for (PendingOutputFile::Way way : {PendingOutputFile::Way::kRename, PendingOutputFile::Way::kInPlace}) {
        for (PendingOutputFile* file : files) {
            if (!ok || file->way_ != way) continue;
            ok = file->PutInPlace(sync);
            if (ok) placed.push_back(file);
        }
    }
    if (!ok)
        for (auto file = placed.rbegin(); file != placed.rend(); ++file) (*file)->TakeBack();
    for (PendingOutputFile* file : files) file->Finish();
    return ok;
}

// ---- a set of files ----

void PendingFileSet::NoteFailure(const PendingOutputFile& file) {
    failedPath_ = file.FinalPath();
    failure_ = file.Problem();
}

void PendingFileSet::NoteWriteError(PendingOutputFile& file, int error) {
    if (error == 0) return;
    file.NoteWriteError(error);
    failedPath_ = file.FinalPath();
    failure_ = std::strerror(error);
}

PendingOutputFile* PendingFileSet::Begin(std::string_view path) {
    auto file = std::make_unique<PendingOutputFile>();
    if (!file->Open(path)) {
        NoteFailure(*file);
        return nullptr;
    }
    files_.push_back(std::move(file));
    return files_.back().get();
}

bool PendingFileSet::Commit(Sync sync) {
    std::vector<PendingOutputFile*> files;
    for (const auto& file : files_) files.push_back(file.get());
    const bool ok = CommitTogether(files, sync);
    if (!ok) {
        for (const PendingOutputFile* file : files)
            if (!file->Problem().empty()) NoteFailure(*file);
    } else {
        for (const std::string& path : removals_) unlink(path.c_str());
    }
    Discard();
    return ok;
}

}  // namespace vl
