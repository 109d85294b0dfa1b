// Names and safe writing of the compile's output files. Every output file
// (image, HEX, split pieces, download package) is named by OutputFilePath,
// so that one place decides where outputs go: beside the source, or in the
// output folder through OutputSourcePath.
// A file that is rewritten whole goes to a temporary beside its final name
// first and is renamed over it only when complete, so that a failed run
// leaves the earlier file as it was.
#pragma once
#include <sys/types.h>

#include <cstdio>
#include <streambuf>
#include <string>
#include <string_view>

// The source path with its extension replaced by `extension` (given without
// its dot) and `nameSuffix` appended to the name: "d/prog.c", "bin", "2"
// gives "d/prog2.bin". Empty when the source path has no name.
std::string OutputFilePath(std::string_view sourcePath, std::string_view extension,
                           std::string_view nameSuffix = {});

// The source path as the outputs are named from it: the source's own path,
// or its file name in the output folder when one is given
// ("/w/proj.v2/main", "/out" gives "/out/main").
std::string OutputSourcePath(std::string_view sourcePath, std::string_view outputFolder);

// An output stream's buffer that hands everything written to a C file as it
// comes, so that a large text need not be gathered in memory first.
class FileStreamBuffer final : public std::streambuf {
public:
    explicit FileStreamBuffer(std::FILE* file) : file_(file) {}

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;

private:
    std::FILE* file_;
};

class PendingOutputFile {
public:
    PendingOutputFile() = default;
    ~PendingOutputFile();
    PendingOutputFile(const PendingOutputFile&) = delete;
    PendingOutputFile& operator=(const PendingOutputFile&) = delete;

    // Creates the temporary for the file at `path` (an existing file of that
    // name in any case keeps its name), open for reading and writing in
    // binary. False when the folder allows no new file or an existing file
    // of that name may not be written.
    bool Open(std::string_view path);
    std::FILE* get() const { return file_; }
    // Closes the temporary and renames it over the final name, with the
    // permissions the old file had (or those of a new file). False, with the
    // temporary removed and the old file kept, when anything written failed.
    bool Commit();
    // The name the file gets on commit.
    const std::string& FinalPath() const { return target_; }
    // Closes and removes the temporary: the file of the final name stays as
    // it was. Nothing when no temporary is open.
    void Discard();

private:

    std::FILE* file_ = nullptr;
    std::string target_;
    std::string temporary_;
    unsigned mode_ = 0;
};

// Which file a stream wrote and how large it was then, so that a reader can
// tell whether a file it opens later is still that one (same device, inode
// and size) and take bytes kept in memory instead of reading it.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;  // -1: nothing noted

    // Notes the file as it stands after flushing it; false (and nothing
    // noted) when it cannot be flushed or asked.
    bool Note(std::FILE* file);
    void Forget() { *this = {}; }
    bool Describes(std::FILE* file) const;
};
