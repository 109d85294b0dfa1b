#include "cc_outfile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "cc_file.h"
#include "diskpath.h"
#include "fileaccess.h"

std::string OutputFilePath(std::string_view sourcePath, std::string_view extension, std::string_view nameSuffix) {
    PathParts parts = SplitPath(vl::WithForwardSlashes(sourcePath));
    if (parts.name.empty()) return {};
    parts.name += nameSuffix;
    parts.extension = "." + std::string(extension);
    return MergePath(parts);
}

std::string OutputSourcePath(std::string_view sourcePath, std::string_view outputFolder) {
    const std::string source = vl::WithForwardSlashes(sourcePath);
    if (outputFolder.empty()) return source;
    std::string folder = vl::WithForwardSlashes(outputFolder);
    if (folder.back() != '/') folder += '/';
    const std::size_t slash = source.find_last_of('/');
    return folder + (slash == std::string::npos ? source : source.substr(slash + 1));
}

FileStreamBuffer::int_type FileStreamBuffer::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    return std::fputc(c, file_) == EOF ? traits_type::eof() : c;
}

std::streamsize FileStreamBuffer::xsputn(const char* text, std::streamsize count) {
    return static_cast<std::streamsize>(std::fwrite(text, 1, static_cast<std::size_t>(count), file_));
}

PendingOutputFile::~PendingOutputFile() { Discard(); }

void PendingOutputFile::Discard() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    if (!temporary_.empty()) unlink(temporary_.c_str());
    temporary_.clear();
}

static std::string DirectoryOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

bool PendingOutputFile::Open(std::string_view path) {
    Discard();
    if (path.empty() || vl::HasDriveLetter(path)) return false;
    target_ = vl::PathForWriting(path);
    struct stat existing;
    if (stat(target_.c_str(), &existing) == 0) {
        if (!S_ISREG(existing.st_mode) || !vl::HasReadWriteAccess(target_)) return false;
        mode_ = existing.st_mode & 07777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode_ = 0666 & ~mask;
    }
    if (!vl::CanCreateIn(DirectoryOf(target_))) return false;
    std::string temporary = target_ + ".XXXXXX";
    const int descriptor = mkstemp(temporary.data());
    if (descriptor < 0) return false;
    temporary_ = temporary;
    file_ = fdopen(descriptor, "w+b");
    if (!file_) {
        close(descriptor);
        Discard();
        return false;
    }
    return true;
}

bool PendingOutputFile::Commit() {
    if (!file_) return false;
    bool ok = std::fflush(file_) == 0 && !std::ferror(file_) && fchmod(fileno(file_), mode_) == 0;
    ok = std::fclose(file_) == 0 && ok;
    file_ = nullptr;
    if (ok) ok = rename(temporary_.c_str(), target_.c_str()) == 0;
    if (ok) temporary_.clear();
    Discard();
    return ok;
}

bool FileIdentity::Note(std::FILE* file) {
    Forget();
    struct stat info {};
    if (file == nullptr || std::fflush(file) != 0 || fstat(fileno(file), &info) != 0) return false;
    device = info.st_dev;
    inode = info.st_ino;
    size = info.st_size;
    return true;
}

bool FileIdentity::Describes(std::FILE* file) const {
    struct stat info {};
    if (file == nullptr || size < 0 || fstat(fileno(file), &info) != 0) return false;
    return info.st_dev == device && info.st_ino == inode && info.st_size == size;
}
