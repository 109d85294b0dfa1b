#include "cc_textview.h"

#include <gtest/gtest.h>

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

// Mapped or copied, read into memory when it cannot be mapped, or not there
// at all.
TEST(FileTextTest, ReadsWhatTheFileHolds) {
    TempFolder folder;
    struct Case {
        std::string path;
        bool opens;
        std::string text;
    };
    const std::string lines = "ld a,1\nL1: jr L1\n";
    // Larger than one read of the copying path takes at a time on some systems.
    std::string large;
    for (int i = 0; large.size() < 300000; ++i) large += "        ld a," + std::to_string(i % 256) + "\n";
    for (const Case& c : {Case{folder.AddFile("lines.asm", lines), true, lines},
                          Case{folder.AddFile("empty.asm"), true, ""},
                          Case{folder.AddFile("nul.asm", std::string("a\0b", 3)), true, std::string("a\0b", 3)},
                          Case{folder.AddFile("large.asm", large), true, large},
                          Case{folder.Path(), true, ""},
                          Case{folder.Path() + "missing.asm", false, ""}}) {
        for (const FileTextMode mode : {FileTextMode::kMapped, FileTextMode::kCopied}) {
            SCOPED_TRACE(c.path + (mode == FileTextMode::kCopied ? " copied" : " mapped"));
            FileText file;
            EXPECT_EQ(file.Open(c.path, mode), c.opens);
            EXPECT_EQ(file.Text(), c.text);
        }
    }

    // Opening another file lets the first go.
    FileText file;
    ASSERT_TRUE(file.Open(folder.AddFile("first.asm", "first\n")));
    ASSERT_TRUE(file.Open(folder.AddFile("second.asm", "second\n")));
    EXPECT_EQ(file.Text(), "second\n");
}

}  // namespace
