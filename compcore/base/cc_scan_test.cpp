/*
 * Checks name reading at two levels: ReadIdentifier, driven through a fake scanner that holds its
 * lines in memory, and ScanState's ScanIdentifier, which works on plain pointers. The fake keeps a
 * line index and a byte offset, and counts Consume calls but not Skip calls, so a test can tell
 * name bytes from skipped blanks. After a read, Rest and line show where the cursor stopped.
 */
#include "cc_scan.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "compcore/support/char_classes.h"

namespace {

const char_classes::Table kClasses = char_classes::WithLeadByte();

// Lines of text under a cursor, counting what is consumed.
class TextScanner : public IdentifierScanner {
public:
    explicit TextScanner(std::vector<std::string> lines) : lines_(std::move(lines)) {}

    // Past the end of the line this gives 0, which SkipBlanks takes for the line end; a zero byte
    // inside a line would look the same.
    unsigned char Peek(std::size_t ahead) const override {
        const std::string& text = lines_[line_];
        return pos_ + ahead < text.size() ? static_cast<unsigned char>(text[pos_ + ahead]) : 0;
    }
    void Skip() override { ++pos_; }
    void Consume() override {
        ++consumed;
        ++pos_;
    }
    void SkipBlanks() override {
        for (;;) {
            while (kClasses[Peek(0)] & kClassBlank) ++pos_;
            // Stops at a nonblank byte or at the end of the last line; otherwise the loop goes on
            // with the next line, so wholly blank lines are passed over too.
            if (Peek(0) != 0 || line_ + 1 >= lines_.size()) return;
            ++line_;
            pos_ = 0;
        }
    }
    uint32_t ClassOf(unsigned char c) const override { return kClasses[c]; }

    std::string Rest() const { return lines_[line_].substr(pos_); }
    std::size_t line() const { return line_; }
    int consumed = 0;

private:
    std::vector<std::string> lines_;
    std::size_t line_ = 0;
    std::size_t pos_ = 0;
};

TEST(ReadIdentifierTest, KeepsTheFirst32BytesAndConsumesTheRest) {
    std::string name40 = "abcdefghijklmnopqrstuvwxyz_0123456789ABC";
    ASSERT_EQ(name40.size(), 40u);
    TextScanner scanner({name40 + "+1"});
    char buffer[kNameBufferSize];
    ASSERT_TRUE(ReadIdentifier(scanner, buffer, false));
    EXPECT_EQ(std::string(buffer), name40.substr(0, 32));
    EXPECT_EQ(scanner.Rest(), "+1");
    EXPECT_EQ(scanner.consumed, 40);
}

TEST(ReadIdentifierTest, BlanksBeforeTheName) {
    char buffer[kNameBufferSize];
    TextScanner onLine({"  \tname("});
    ASSERT_TRUE(ReadIdentifier(onLine, buffer, false));
    EXPECT_STREQ(buffer, "name");
    EXPECT_EQ(onLine.consumed, 4);  // blanks are skipped, not consumed as text

    TextScanner acrossLines({"   ", "  next"});
    ASSERT_TRUE(ReadIdentifier(acrossLines, buffer, true));
    EXPECT_STREQ(buffer, "next");
    EXPECT_EQ(acrossLines.line(), 1u);

    TextScanner stopsAtLineEnd({"   ", "next"});
    EXPECT_FALSE(ReadIdentifier(stopsAtLineEnd, buffer, false));
    EXPECT_EQ(stopsAtLineEnd.line(), 0u);
}

// The blanks are skipped even though the read fails, while the buffer keeps its old text.
TEST(ReadIdentifierTest, NoNameAtTheCursor) {
    char buffer[kNameBufferSize] = "old";
    TextScanner scanner({"  9lives"});
    EXPECT_FALSE(ReadIdentifier(scanner, buffer, false));
    EXPECT_EQ(scanner.Rest(), "9lives");
    EXPECT_EQ(scanner.consumed, 0);
    EXPECT_STREQ(buffer, "old");
}

// 31 bytes and a two-byte character make 33, one over the limit, so neither half of the pair is
// stored. All 31 + 2 + 2 bytes are still consumed.
TEST(ReadIdentifierTest, DoubleByteCharacterIsNotSplitAtTheLimit) {
    std::string name(31, 'a');
    name += static_cast<char>(char_classes::kLeadByte);
    name += static_cast<char>(char_classes::kSecondLetter);
    name += "bc";
    TextScanner scanner({name + ";"});
    char buffer[kNameBufferSize];
    ASSERT_TRUE(ReadIdentifier(scanner, buffer, false));
    EXPECT_EQ(std::string(buffer), std::string(31, 'a'));  // nothing stored after the refused pair
    EXPECT_EQ(scanner.Rest(), ";");
    EXPECT_EQ(scanner.consumed, 35);
}

}  // namespace

namespace {

TEST(ScanIdentifierTest, FindsTheEndWithoutMovingAndStopsAtTheLimit) {
    ScanState scan;
    const char* text = "  x_1++";
    EXPECT_EQ(scan.ScanIdentifier(text), text + 5);
    EXPECT_EQ(scan.ScanIdentifier(" 1x"), nullptr);
    EXPECT_EQ(scan.ScanIdentifier(""), nullptr);
    // The limit counts from the start of the text, so the blank takes one place and the result
    // lies after 30 of the 40 letters.
    const std::string longName = " " + std::string(40, 'n');
    EXPECT_EQ(scan.ScanIdentifier(longName.c_str()), longName.c_str() + 31);
}

}  // namespace
