#include "cc_textview.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <istream>
#include <sstream>
#include <string>

#include "temp_folder.h"

namespace {

// Reading and seeking answer as a string buffer over the same text does,
// including the seeks it refuses.
TEST(TextViewBufferTest, SeeksAndReadsAsAStringBuffer) {
    struct Seek {
        std::streamoff offset;
        std::ios::seekdir direction;
    };
    for (const std::string text : {"ab\ncd\n", "x", ""}) {
        SCOPED_TRACE(testing::Message() << '"' << text << '"');
        TextViewBuffer view;
        view.View(text);
        std::stringbuf copy(text, std::ios::in);
        for (const Seek& seek : {Seek{0, std::ios::cur}, Seek{2, std::ios::beg}, Seek{1, std::ios::cur},
                                 Seek{-1, std::ios::end}, Seek{0, std::ios::end}, Seek{1, std::ios::end},
                                 Seek{-7, std::ios::cur}, Seek{-1, std::ios::beg}, Seek{0, std::ios::beg}}) {
            SCOPED_TRACE(testing::Message() << seek.offset << " from " << seek.direction);
            EXPECT_EQ(view.pubseekoff(seek.offset, seek.direction, std::ios::in),
                      copy.pubseekoff(seek.offset, seek.direction, std::ios::in));
            EXPECT_EQ(view.sgetc(), copy.sgetc());
        }
        EXPECT_EQ(view.pubseekoff(0, std::ios::cur, std::ios::out), std::streampos(std::streamoff(-1)));
        EXPECT_EQ(view.pubseekpos(1, std::ios::in), copy.pubseekpos(1, std::ios::in));
        std::istream viewed(&view);
        std::istream copied(&copy);
        std::string a, b;
        std::getline(viewed, a);
        std::getline(copied, b);
        EXPECT_EQ(a, b);
        EXPECT_EQ(viewed.rdstate(), copied.rdstate());
    }
}

// Read whole, whatever its size; a folder reads as empty; a missing file
// says why.
TEST(FileTextTest, ReadsWhatTheFileHolds) {
    TempFolder folder;
    struct Case {
        std::string path;
        bool opens;
        std::string text;
    };
    const std::string lines = "ld a,1\nL1: jr L1\n";
    // Larger than one read takes at a time on some systems.
    std::string large;
    for (int i = 0; large.size() < 300000; ++i) large += "        ld a," + std::to_string(i % 256) + "\n";
    for (const Case& c : {Case{folder.AddFile("lines.asm", lines), true, lines},
                          Case{folder.AddFile("empty.asm"), true, ""},
                          Case{folder.AddFile("nul.asm", std::string("a\0b", 3)), true, std::string("a\0b", 3)},
                          Case{folder.AddFile("large.asm", large), true, large},
                          Case{folder.Path(), true, ""},
                          Case{folder.Path() + "missing.asm", false, ""}}) {
        SCOPED_TRACE(c.path);
        FileText file;
        EXPECT_EQ(file.Open(c.path), c.opens);
        EXPECT_EQ(file.Text(), c.text);
        EXPECT_EQ(file.Problem(), c.opens ? "" : "No such file or directory");
    }

    // Opening another file lets the first go.
    FileText file;
    ASSERT_TRUE(file.Open(folder.AddFile("first.asm", "first\n")));
    ASSERT_TRUE(file.Open(folder.AddFile("second.asm", "second\n")));
    EXPECT_EQ(file.Text(), "second\n");
}

// Another program shortening the file after it was opened takes nothing
// from the text read (a mapped file would stop the reader with a signal
// where its pages end).
TEST(FileTextTest, AFileShortenedAfterItWasOpenedLeavesTheTextWhole) {
    TempFolder folder;
    std::string text;
    while (text.size() < 64 * 1024) text += "        ld a,(ix+3)\n";
    const std::string path = folder.AddFile("cut.asm", text);
    FileText file;
    ASSERT_TRUE(file.Open(path));
    ASSERT_EQ(truncate(path.c_str(), 10), 0);
    EXPECT_EQ(std::string(file.Text()), text);
}

}  // namespace
