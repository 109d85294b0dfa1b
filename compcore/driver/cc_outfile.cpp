/*
 * Derives output paths from a source path, adds the failed file to a box's text and passes stream
 * output to a C file; both path functions turn backslashes into slashes before they look for the
 * name.
 */
#include "cc_outfile.h"

#include "cc_file.h"
#include "diskpath.h"
#include "fileaccess.h"
#include "resources.h"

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
    // Without a slash the whole path is the name; in "/w/prog.c" the last slash is at 2, so the
    // name starts at 3.
    return folder + (slash == std::string::npos ? source : source.substr(slash + 1));
}

std::string WithFailedFile(std::string_view text, const std::string& path, const std::string& problem) {
    std::string shown(text);
    if (!path.empty() && !problem.empty()) shown += "\n" + FormatNumbered(kMsgOutputFileNotWritten, path, problem);
    return shown;
}

FileStreamBuffer::int_type FileStreamBuffer::overflow(int_type c) {
    // With eof there is no character to write; not_eof returns a value that the stream does not
    // take for a failure.
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    return std::fputc(c, file_) == EOF ? traits_type::eof() : c;
}

std::streamsize FileStreamBuffer::xsputn(const char* text, std::streamsize count) {
    return static_cast<std::streamsize>(std::fwrite(text, 1, static_cast<std::size_t>(count), file_));
}
