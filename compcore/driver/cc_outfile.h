// Names and safe writing of the compile's output files. Every output file
// (image, HEX, split pieces, download package) is named by OutputFilePath,
// so that one place decides where outputs go: beside the source, or in the
// output folder through OutputSourcePath.
// A file that is rewritten whole goes to a temporary beside its final name
// first and takes its place only when complete (vl::PendingOutputFile), so
// that a failed run leaves the earlier file as it was.
#pragma once

#include <cstdio>
#include <streambuf>
#include <string>
#include <string_view>

#include "pending_file.h"

// The source path with its extension replaced by `extension` (given without
// its dot) and `nameSuffix` appended to the name: "d/prog.c", "bin", "2"
// gives "d/prog2.bin". Empty when the source path has no name.
std::string OutputFilePath(std::string_view sourcePath, std::string_view extension,
                           std::string_view nameSuffix = {});

// The source path as the outputs are named from it: the source's own path,
// or its file name in the output folder when one is given
// ("/w/proj.v2/main", "/out" gives "/out/main").
std::string OutputSourcePath(std::string_view sourcePath, std::string_view outputFolder);

// The text of a box about outputs that could not be written, followed by
// the file to blame and why (6900) when one is named.
std::string WithFailedFile(std::string_view text, const std::string& path, const std::string& problem);
inline std::string WithFailedFile(std::string_view text, const vl::PendingFileSet& files) {
    return WithFailedFile(text, files.FailedPath(), files.Failure());
}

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
