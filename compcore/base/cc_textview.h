// A file's text read into memory, and a stream over it.
//
// The text is copied, never mapped: a mapped file that another program
// shortens while it is read would stop the reader with a signal where its
// pages end. A regular file is read in one block of the size it has when
// opened; one that became shorter while it was read is refused.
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

class FileText {
public:
    FileText() = default;
    ~FileText() { Release(); }
    FileText(const FileText&) = delete;
    FileText& operator=(const FileText&) = delete;

    // False when the file cannot be opened or read, or became shorter while
    // it was read; the text is then empty and Problem() says why.
    bool Open(const std::string& path);
    std::string_view Text() const { return text_; }
    const std::string& Problem() const { return problem_; }

private:
    void Release();

    bool Fail(std::string problem);

    std::string_view text_;
    std::string copy_;
    std::string problem_;
};
