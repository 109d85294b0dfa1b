/*
 * Makes enciphered libraries in a temporary folder and checks that they are recognised by their
 * framing and read back as the plain text. WriteEncryptedCopy supplies the stored file, and the
 * tests then cut or change its bytes at computed offsets, read it with large and small buffers, or
 * seek in it. Reading from a recorded line start must give the same lines as reading from the
 * beginning.
 */
#include "cc_crypt.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cc_settings.h"
#include "enciphered_library.h"
#include "temp_folder.h"

namespace {

const std::string kPlainLibrary =
    "/*** BeginHeader twice */\r\n"
    "int twice(int value);\r\n"
    "/*** EndHeader */\r\n"
    "int twice(int value)\r\n"
    "{\r\n"
    "\treturn value + value;\r\n"
    "}";  // the last line has no line end

class EncryptedFiles : public ::testing::Test {
protected:
    // Writes the plain library and its enciphered copy; answers the copy's path.
    std::string WriteEncryptedCopy(const std::string& plain = kPlainLibrary) {
        const std::string plainPath = folder.AddFile("lib/Twice.c", plain);
        return WriteEncipheredCopy(plainPath, key, "lib", "Twice library, enciphered");
    }

    // Every line the reader gives, with a buffer of the given size.
    std::vector<std::string> ReadLines(TMVEncrypt& reader, int size) {
        std::vector<std::string> lines;
        // The size includes the terminator, so a piece holds at most size - 1 characters.
        std::vector<char> buffer(size);
        while (reader.ReadLine(buffer.data(), size)) lines.emplace_back(buffer.data());
        return lines;
    }

    TempFolder folder;
    // The same key writes and reads; the test of a wrong key appends a character to it.
    std::string key = FrontEndSettings{}.LibraryKey;
};

TEST_F(EncryptedFiles, RecognitionByFraming) {
    const std::string encrypted = ReadWholeFile(WriteEncryptedCopy());
    // The first NUL belongs to the header, so this is also the offset of the cipher block.
    const std::size_t headerLength = encrypted.find('\0') + 1;
    std::string badCheck = encrypted;
    // Flips one bit in the last check byte. Version and nonce stay intact, so only the comparison
    // of the check can refuse the file.
    badCheck[headerLength + kCipherBlockSize - 1] ^= 0x01;
    struct Case {
        const char* what;
        std::string content;
        bool expected;
    };
    // The two cut files fix the smallest size: one enciphered byte must follow the block. The last
    // two cases fix the header limit. 4100 filler characters push the first NUL out of the
    // searched bytes, while 4099 - headerLength of them put it at offset 4098, which makes a
    // header of 4099 bytes.
    const Case cases[] = {
        {"written by the writer", encrypted, true},
        {"plain C source", kPlainLibrary, false},
        {"empty", "", false},
        {"header, NUL and exactly the block", encrypted.substr(0, headerLength + kCipherBlockSize), false},
        {"header, NUL, block and one byte", encrypted.substr(0, headerLength + kCipherBlockSize + 1), true},
        {"block fails its check", badCheck, false},
        {"no NUL within the header limit", std::string(kEncryptedHeaderLimit, 'h') + encrypted, false},
        {"NUL as the last byte the limit allows", std::string(kEncryptedHeaderLimit - 1 - headerLength, 'h') +
                                                       encrypted, true},
    };
    for (const Case& c : cases) {
        const std::string path = folder.AddFile("case.lib", c.content);
        EXPECT_EQ(isEncryptedFile(path.c_str()), c.expected) << c.what;
        // The reader must come to the same answer as the free function, since it opens a file only
        // when the framing holds.
        EXPECT_EQ(TMVEncrypt(path.c_str(), key).IsEncrypted(), c.expected) << c.what;
    }
    EXPECT_FALSE(isEncryptedFile((folder.Path() + "missing.lib").c_str()));
}

TEST_F(EncryptedFiles, WrittenCopyReadsBackAsThePlainLines) {
    const std::string path = WriteEncryptedCopy();
    const std::string stored = ReadWholeFile(path);
    EXPECT_EQ(stored.rfind("Twice library, enciphered\r\n", 0), 0u);
    // The 1 is the NUL after the header; the text itself keeps its length when enciphered.
    EXPECT_EQ(stored.size(), std::string("Twice library, enciphered\r\n").size() + 1 + kCipherBlockSize +
                                 kPlainLibrary.size());
    EXPECT_EQ(stored.find("twice(int value)"), std::string::npos) << "the text is not readable as stored";

    TMVEncrypt reader(path.c_str(), key);
    ASSERT_TRUE(reader.IsEncrypted());
    const std::vector<std::string> expected = {"/*** BeginHeader twice */\r\n", "int twice(int value);\r\n",
                                               "/*** EndHeader */\r\n",         "int twice(int value)\r\n",
                                               "{\r\n",                         "\treturn value + value;\r\n",
                                               "}"};
    // The closing brace has no line end and must still come back as a line of its own before
    // ReadLine answers null.
    EXPECT_EQ(ReadLines(reader, 512), expected);
}

TEST_F(EncryptedFiles, AnotherKeyDoesNotGiveThePlainText) {
    const std::string path = WriteEncryptedCopy();
    TMVEncrypt reader(path.c_str(), key + "x");
    char line[512];
    // A wrong key is not refused: the file opens and a line comes back, only with other bytes.
    ASSERT_NE(reader.ReadLine(line, sizeof line), nullptr);
    EXPECT_STRNE(line, "/*** BeginHeader twice */\r\n");
}

TEST_F(EncryptedFiles, SmallBufferContinuesTheLineOnTheNextCall) {
    const std::string path = WriteEncryptedCopy();
    TMVEncrypt reader(path.c_str(), key);
    // Ten bytes hold nine characters. The first line has 27 bytes and comes in three pieces of
    // nine, the third ending at its line feed, so the fourth piece starts the next line.
    std::vector<std::string> lines = ReadLines(reader, 10);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "/*** Begi");
    EXPECT_EQ(lines[1], "nHeader t");
    EXPECT_EQ(lines[2], "wice */\r\n");
    EXPECT_EQ(lines[3], "int twice");
    std::string joined;
    for (const std::string& piece : lines) joined += piece;
    // Nothing may be lost or repeated where one piece ends and the next begins.
    EXPECT_EQ(joined, kPlainLibrary);
}

TEST_F(EncryptedFiles, ReadingAfterASeekEqualsReadingFromTheStart) {
    // Long enough that the span starts in a later keystream block.
    std::string plain;
    for (int i = 0; i < 40; ++i) plain += "int value" + std::to_string(i) + ";\r\n";
    const std::string path = WriteEncryptedCopy(plain);

    TMVEncrypt fromStart(path.c_str(), key);
    std::vector<long> lineStarts;
    std::vector<std::string> lines;
    char line[512];
    // The position before a read is the start of its line, so it is taken again after every line
    // for the next one.
    for (long start = fromStart.Position(); fromStart.ReadLine(line, sizeof line); start = fromStart.Position()) {
        lineStarts.push_back(start);
        lines.emplace_back(line);
    }
    ASSERT_EQ(lines.size(), 40u);

    TMVEncrypt seeking(path.c_str(), key);
    for (std::size_t first : {std::size_t{23}, std::size_t{7}, std::size_t{39}}) {
        seeking.SetPosition(lineStarts[first]);
        for (std::size_t i = first; i < first + 2 && i < lines.size(); ++i) {
            ASSERT_NE(seeking.ReadLine(line, sizeof line), nullptr);
            EXPECT_EQ(line, lines[i]) << "line " << i;
        }
    }
}

TEST_F(EncryptedFiles, PlainFileOpensNothing) {
    const std::string path = folder.AddFile("plain.lib", kPlainLibrary);
    TMVEncrypt reader(path.c_str(), key);
    char line[64];
    EXPECT_FALSE(reader.IsEncrypted());
    // The reader does not fall back to the plain text; it answers null and leaves the file to its
    // caller.
    EXPECT_EQ(reader.ReadLine(line, sizeof line), nullptr);
}

}  // namespace
