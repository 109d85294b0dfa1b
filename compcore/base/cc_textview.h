// A file's text read in place, and a stream over it.
//
// A regular file is mapped instead of copied: its pages are the ones the
// system already holds for the file, while a copy writes every page of a
// fresh block (for a tool started once per file, each fresh page costs more
// than the reading of the lines on it). Anything else (a pipe, an empty
// file, a system that refuses the mapping) is read into memory.
#pragma once
#include <cstddef>
#include <ios>
#include <streambuf>
#include <string>
#include <string_view>

// A read-only stream buffer over text kept elsewhere: the get area is the
// whole text, so readers take lines from it in place, and the offset of the
// next character is its distance from the start, as a string buffer's is.
class TextViewBuffer : public std::streambuf {
public:
    // Reads the text from its start; the text must outlive the reading.
    void View(std::string_view text);

protected:
    pos_type seekoff(off_type offset, std::ios::seekdir direction, std::ios::openmode which) override;
    pos_type seekpos(pos_type position, std::ios::openmode which) override;
};

// How a regular file's text is taken: mapped, or copied into memory. A
// program whose memory is one block it has touched already (the assembler
// driver) copies: that costs it less than setting up the mapping's pages and
// taking them down again.
enum class FileTextMode { kMapped, kCopied };

class FileText {
public:
    FileText() = default;
    ~FileText() { Release(); }
    FileText(const FileText&) = delete;
    FileText& operator=(const FileText&) = delete;

    // False when the file cannot be opened for reading; the text is then empty.
    bool Open(const std::string& path, FileTextMode mode = FileTextMode::kMapped);
    std::string_view Text() const { return text_; }

private:
    void Release();

    std::string_view text_;
    void* mapped_ = nullptr;
    std::size_t mappedSize_ = 0;
    std::string copy_;  // the text when it was not mapped
};
