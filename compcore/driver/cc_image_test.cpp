// Reading listing records back, the CRC step, the segment list and the Intel
// HEX writer (checked by reading its output back).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cc_crc.h"
#include "cc_dlseg.h"
#include "cc_hex.h"
#include "cc_romread.h"
#include "temp_folder.h"
#include "image_fixture.h"

namespace {
namespace image_test {

using image_fixture::Counting;

// A stream over a text, as the image writer's listing stream.
struct TextStream {
    std::FILE* file;
    // The temporary file is binary, so CR LF pairs reach the reader unchanged; the rewind lets
    // reading begin at the first byte and is also required between writing and reading one stream.
    explicit TextStream(const std::string& text) : file(std::tmpfile()) {
        std::fwrite(text.data(), 1, text.size(), file);
        std::rewind(file);
    }
    ~TextStream() { std::fclose(file); }
};

// Lays out one record as the reader expects it: a 16-character header such as "12:e000[ 11] -> "
// for 17 bytes (the count is hexadecimal), then two digits and a blank per byte, 16 bytes to a
// line.
std::string Record(unsigned page, unsigned logical, const std::vector<uint8_t>& bytes,
                   const char* lineEnd = "\r\n") {
    char header[32];
    std::snprintf(header, sizeof header, "%02x:%04x[%3zx] -> ", page, logical, bytes.size());
    std::string text = header;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        char byte[4];
        std::snprintf(byte, sizeof byte, "%02x ", bytes[i]);
        text += byte;
        // Continuation lines are indented by the header's 16 characters. The second condition
        // keeps a record of exactly 16 or 512 bytes from ending in an empty continuation line.
        if (i % 16 == 15 && i + 1 != bytes.size()) text += std::string(lineEnd) + std::string(16, ' ');
    }
    return text + lineEnd;
}

TEST(ReadListingRecord, RecordsReadBackAndTheTrailerIsSkipped) {
    for (const char* lineEnd : {"\r\n", "\n"}) {
        auto first = Counting(17, 0xF0);
        auto second = Counting(400);
        TextStream listing(Record(0x12, 0xe000, first, lineEnd) + "*0000version=vlw" + lineEnd +
                           Record(0, 0x4000, second, lineEnd) + "*0200ivec_base" + lineEnd +
                           "*0000library=vlw" + lineEnd);
        ListingRecord record;
        ASSERT_EQ(ReadListingRecord(listing.file, record), ListingRead::Record);
        EXPECT_EQ(record.page, 0x12);
        EXPECT_EQ(record.logical, 0xe000);
        ASSERT_EQ(record.count, 17);
        EXPECT_EQ(std::vector<uint8_t>(record.bytes, record.bytes + 17), first);
        unsigned sum = 0;
        for (uint8_t b : first) sum += b;
        EXPECT_EQ(record.sum, sum & 0xFFFF);
        ASSERT_EQ(ReadListingRecord(listing.file, record), ListingRead::Record);
        EXPECT_EQ(record.count, 400);
        EXPECT_EQ(std::vector<uint8_t>(record.bytes, record.bytes + 400), second);
        EXPECT_EQ(ReadListingRecord(listing.file, record), ListingRead::End);
        EXPECT_EQ(ReadListingRecord(listing.file, record), ListingRead::End);
    }
}

TEST(ReadListingRecord, MalformedListings) {
    std::string full = Record(0, 0x100, Counting(20));
    // The header still promises 0x14 bytes, so the text falls short of its own count; the cases
    // built on it vary what follows the gap.
    std::string cut = full.substr(0, full.size() - 6) + "\r\n";  // the last two bytes lost
    const std::string cases[] = {
        "00;0100[  1] -> 01 \r\n",                      // bad header
        "\r\n",                                           // empty line where a header belongs
        Record(0, 0x100, Counting(513)),                  // more than 512 bytes
        cut,                                              // the file ends inside the record
        cut + Record(0, 0x200, Counting(3)),              // the next header comes too early
        cut + "*0200ivec_base\r\n",                       // the trailer comes too early
        "00:0100[  2] -> 01 02 03 \r\n",                  // more bytes than counted
        "00:0100[  2] -> 01 xy \r\n",                     // not a byte
    };
    for (const std::string& text : cases) {
        TextStream listing(text);
        ListingRecord record;
        EXPECT_EQ(ReadListingRecord(listing.file, record), ListingRead::Malformed) << text;
    }
}

// Pairs with the 513-byte case above: 512, or 0x200, is the largest count accepted.
TEST(ReadListingRecord, FiveHundredTwelveBytesAreAllowed) {
    TextStream listing(Record(0, 0, Counting(512)));
    ListingRecord record;
    EXPECT_EQ(ReadListingRecord(listing.file, record), ListingRead::Record);
    EXPECT_EQ(record.count, 512);
}

// 0x31C3 is the well-known check value of CRC-16/XMODEM for the digits 1 to 9: polynomial 0x1021,
// start value 0, no reflection and no final inversion.
TEST(Crc16Step, XmodemCheckValue) {
    uint16_t crc = 0;
    for (char c : std::string("123456789")) crc = Crc16Step(static_cast<uint8_t>(c), 0x1021, crc);
    EXPECT_EQ(crc, 0x31C3);
}

// The table form must agree with the bit-by-bit step for every byte from
// every kind of running value, and give the same check value.
TEST(Crc16Step, TableStepAgreesWithBitStep) {
    // Being constexpr, the table is computed while compiling, so the test stops building if
    // MakeCrc16Table can no longer run at compile time.
    constexpr Crc16Table table = MakeCrc16Table(0x1021);
    for (uint16_t crc : {0x0000, 0x0001, 0x8000, 0x1234, 0xFFFF, 0xA5C3}) {
        for (int byte = 0; byte < 256; ++byte) {
            const auto b = static_cast<uint8_t>(byte);
            ASSERT_EQ(Crc16TableStep(table, b, crc), Crc16Step(b, 0x1021, crc)) << crc << " " << byte;
        }
    }
    uint16_t crc = 0;
    for (char c : std::string("123456789")) crc = Crc16TableStep(table, static_cast<uint8_t>(c), crc);
    EXPECT_EQ(crc, 0x31C3);
}

// Turns start and length into first and last address, both inclusive: {0x100, 0x10} reads as 0x100
// to 0x10F.
std::vector<std::pair<uint32_t, uint32_t>> Ranges(const DLSegList& list) {
    std::vector<std::pair<uint32_t, uint32_t>> ranges;
    for (const DLSegment& s : list) ranges.push_back({s.start, s.start + s.length - 1});
    return ranges;
}

TEST(DLSegList, JoinsNeighboursAndKeepsTheDocumentedOverlaps) {
    using R = std::vector<std::pair<uint32_t, uint32_t>>;
    struct Case {
        std::vector<DLSegment> added;
        R expected;
    };
    // Each segment is a start and a length. 0x100 with length 0x10 ends at 0x10F; adding 0x111
    // leaves only 0x110 free and still joins, while 0x112 leaves two bytes and stays apart. A
    // later segment that strictly contains an earlier one is kept beside it, and one from 0x108 to
    // 0x127 bridges its neighbours into 0x100 to 0x12F. The expected ranges are in address order,
    // whatever the order of adding.
    const Case cases[] = {
        {{{0x100, 0x10}, {0x111, 0xF}}, R{{0x100, 0x11F}}},              // one byte apart
        {{{0x100, 0x10}, {0x110, 0x10}}, R{{0x100, 0x11F}}},             // abutting
        {{{0x100, 0x10}, {0x112, 0xE}}, R{{0x100, 0x10F}, {0x112, 0x11F}}},
        {{{0x100, 0x10}, {0x50, 0x1B0}}, R{{0x50, 0x1FF}, {0x100, 0x10F}}},  // strictly contains
        {{{0x300, 0x10}, {0x100, 0x10}, {0x200, 0x10}}, R{{0x100, 0x10F}, {0x200, 0x20F}, {0x300, 0x30F}}},
        {{{0x100, 0x10}, {0x120, 0x10}, {0x108, 0x20}}, R{{0x100, 0x12F}}},  // joins forward
        {{{0x100, 0x10}, {0xF0, 0x10}}, R{{0xF0, 0x10F}}},               // ends right before
    };
    for (const Case& c : cases) {
        DLSegList list;
        for (const DLSegment& s : c.added) list.Add(s);
        EXPECT_EQ(Ranges(list), c.expected);
        EXPECT_EQ(list.Count(), c.expected.size());
    }
    DLSegList list;
    list.Add({0x100, 0x10});
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

// Reads a HEX text back into the image it describes; checks every record's
// form and checksum on the way.
std::vector<uint8_t> ImageFromHex(const std::string& text) {
    std::vector<uint8_t> image;
    // Holds from one type 2 record to the next; a data record's place is segment * 16 + offset, so
    // segment 0800 puts offset 0 at 0x8000.
    uint32_t segment = 0;
    bool ended = false;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find("\r\n", at);
        // The ASSERT macros need a function returning void, so the checks here are EXPECT ones,
        // and a failed one does not stop the walk.
        EXPECT_NE(end, std::string::npos);
        std::string line = text.substr(at, end - at);
        at = end + 2;
        EXPECT_FALSE(ended);
        EXPECT_EQ(line[0], ':');
        std::vector<uint8_t> fields;
        for (std::size_t i = 1; i + 1 < line.size(); i += 2) {
            EXPECT_TRUE(std::isxdigit(line[i]) && !std::islower(line[i]));
            fields.push_back(static_cast<uint8_t>(std::stoi(line.substr(i, 2), nullptr, 16)));
        }
        // The last byte is the checksum that brings the record's sum to 0 modulo 256: 02 + 00 + 00
        // + 02 + 00 + 00 + FC is 0x100.
        uint8_t sum = 0;
        for (uint8_t f : fields) sum = static_cast<uint8_t>(sum + f);
        EXPECT_EQ(sum, 0) << line;
        // Five bytes surround the data: length, two of offset, type and checksum.
        EXPECT_EQ(fields[0] + 5u, fields.size());
        uint32_t offset = fields[1] << 8 | fields[2];
        switch (fields[3]) {
            case 0:
                // The image grows only as far as the records reach, so comparing it with the
                // original also catches a lost tail.
                if (image.size() < segment * 16 + offset + fields[0]) image.resize(segment * 16 + offset + fields[0]);
                std::memcpy(image.data() + segment * 16 + offset, &fields[4], fields[0]);
                break;
            case 1: ended = true; break;
            case 2: segment = fields[4] << 8 | fields[5]; break;
            default: ADD_FAILURE() << line;
        }
    }
    EXPECT_TRUE(ended);
    return image;
}

std::string HexOf(const std::vector<uint8_t>& image, bool* ok = nullptr) {
    std::FILE* out = std::tmpfile();
    bool done = WriteIntelHex(image, out);
    if (ok) *ok = done;
    std::rewind(out);
    std::string text;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, out)) text.append(buffer, n);
    std::fclose(out);
    return text;
}

TEST(WriteIntelHex, RecordsAsTheFormatWantsThem) {
    EXPECT_EQ(HexOf({}), ":00000001FF\r\n");
    EXPECT_EQ(HexOf(std::vector<uint8_t>(32, 0)),
              ":020000020000FC\r\n:20000000" + std::string(64, '0') + "E0\r\n:00000001FF\r\n");
    std::string seventy = HexOf(Counting(70));
    // 70 bytes split as 32, 32 and 6, so records start at 0000, 0020 and 0040; the last holds 0x40
    // to 0x45.
    EXPECT_NE(seventy.find("\r\n:20002000"), std::string::npos);
    EXPECT_NE(seventy.find("\r\n:06004000404142434445"), std::string::npos);
    std::string forty = HexOf(std::vector<uint8_t>(40 * 1024, 0xAB));
    std::size_t second = forty.find(":020000020800F4\r\n");
    ASSERT_NE(second, std::string::npos);
    EXPECT_EQ(forty.compare(second + 17, 9, ":20000000"), 0);
    EXPECT_EQ(forty.find(":020000020000FC"), 0u);
}

TEST(WriteIntelHex, ReadsBackAsTheImage) {
    // The sizes cover a single short record, several records in one window, one byte past a full
    // record in the second window, and seven windows (200 KB at 32 KB each).
    std::vector<std::vector<uint8_t>> images = {Counting(1), Counting(70), Counting(0x8000 + 33, 7),
                                                Counting(200 * 1024, 3)};
    for (const auto& image : images) {
        bool ok = false;
        EXPECT_EQ(ImageFromHex(HexOf(image, &ok)), image);
        EXPECT_TRUE(ok);
    }
}

TEST(WriteIntelHex, FailuresAreReported) {
    bool ok = true;
    HexOf(std::vector<uint8_t>(1024 * 1024, 1), &ok);
    EXPECT_TRUE(ok);  // exactly 1 MB still fits
    HexOf(std::vector<uint8_t>(1024 * 1024 + 1, 1), &ok);
    EXPECT_FALSE(ok);

    // Writes to this Linux device fail for want of space. Ten bytes make so short a HEX file that
    // it normally sits in the stream's buffer, so the error appears only if WriteIntelHex flushes
    // before it answers.
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    EXPECT_FALSE(WriteIntelHex(Counting(10), full));
    std::fclose(full);
}

}  // namespace image_test
}  // namespace
