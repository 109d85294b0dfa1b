/*
 * Builds a throwaway install tree, runs the compiler in it through the shell, and parses the files
 * it leaves into values a test can compare. An InstallCopy has to exist first, since RunVlwcc
 * takes its folders for the command line; the readers then work on paths or on whole file contents
 * held in strings. Most findings come back as return values, but ReadPackage records gtest
 * failures itself. The byte and CRC helpers do no bounds checks, so their callers compare sizes
 * first.
 */
#include "e2e_support.h"

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "cc_romread.h"

namespace fs = std::filesystem;

namespace {

// Makes one shell word of any text. A quote inside closes the string, adds an escaped quote and
// opens it again: it's becomes 'it'\''s'.
std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;  // the format writes upper-case digits only
}

}  // namespace

// The folder names are joined directly to Path(), which therefore has to end in a slash.
InstallCopy::InstallCopy() {
    program_ = folder_.Path() + "install/";
    config_ = folder_.Path() + "config/";
    work_ = folder_.Path() + "work/";
    fs::create_directories(program_);
    fs::create_directories(config_);
    fs::create_directories(work_);
    const fs::path tree = VLW_INSTALL_TREE;
    // Lib.dir is a single file and lands inside program_ under its own name, which works only
    // because that directory already exists.
    fs::copy(tree / "Lib.dir", program_);
    fs::copy(tree / "bios", program_ + "bios", fs::copy_options::recursive);
    fs::copy(tree / "lib", program_ + "lib", fs::copy_options::recursive);
}

std::string InstallCopy::AddWorkFile(const std::string& name, const std::string& text) {
    return folder_.AddFile("work/" + name, text);
}

ToolRun RunVlwcc(const InstallCopy& install, const std::vector<std::string>& arguments) {
    // Both capture files sit in the root, outside the working folder, and a second run in the same
    // copy overwrites them.
    const std::string out = install.Root() + "vlwcc.out", err = install.Root() + "vlwcc.err";
    std::string command = "cd " + Quoted(install.WorkDirectory()) +
                          " && VLW_PROGRAM_DIR=" + Quoted(install.ProgramDirectory()) +
                          " XDG_CONFIG_HOME=" + Quoted(install.ConfigDirectory()) + " " + Quoted(VLWCC_PATH);
    for (const std::string& argument : arguments) command += " " + Quoted(argument);
    command += " >" + Quoted(out) + " 2>" + Quoted(err);
    ToolRun run;
    const int raw = std::system(command.c_str());
    // An exit status is only meaningful if the shell ended normally; otherwise -1 stands for a run
    // without one.
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = ReadWholeFile(out);
    run.err = ReadWholeFile(err);
    return run;
}

// Searching backwards from position 0 can match only at the start of a line, so a diagnostic that
// mentions the prefix further along is kept.
std::vector<std::string> DiagnosticLines(const std::string& err) {
    std::vector<std::string> lines;
    std::istringstream in(err);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("vlwcc: ", 0) != 0) lines.push_back(line);
    return lines;
}

std::vector<std::string> HexProblems(const std::string& path) {
    std::vector<std::string> problems;
    std::istringstream in(ReadWholeFile(path));
    std::string line;
    bool ended = false;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        const std::string where = path + ":" + std::to_string(number);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The shortest record is a colon and five bytes of two digits, 11 characters; whole bytes
        // after the colon always make the length odd.
        if (line.size() < 11 || line[0] != ':' || line.size() % 2 == 0) {
            problems.push_back(where + ": not a record");
            continue;
        }
        unsigned sum = 0;
        bool digits = true;
        std::vector<uint8_t> fields;
        for (std::size_t i = 1; i + 1 < line.size(); i += 2) {
            const int high = HexDigit(line[i]), low = HexDigit(line[i + 1]);
            // The byte computed from a bad digit is meaningless, but the flag rejects the line
            // before its length or sum is judged.
            if (high < 0 || low < 0) digits = false;
            fields.push_back(static_cast<uint8_t>(high * 16 + low));
            sum += fields.back();
        }
        // Count, two address bytes, type and checksum make five bytes beside the data. In
        // ":00000001FF" the count is 0 and there are 5 fields.
        if (!digits || fields.size() != fields[0] + 5u) {
            problems.push_back(where + ": bad digits or length");
            continue;
        }
        // The checksum byte brings the sum to a multiple of 256: 0x01 + 0xFF = 0x100 passes.
        if ((sum & 0xFF) != 0) problems.push_back(where + ": checksum");
        if (fields[3] == 1) ended = true;
    }
    if (!ended) problems.push_back(path + ": no end record");
    return problems;
}

std::string ObjcopyHexToBinary(const std::string& hexPath, const std::string& outPath) {
    const std::string command = std::string(VLW_OBJCOPY) + " -I ihex -O binary " + Quoted(hexPath) + " " +
                                Quoted(outPath) + " 2>/dev/null";
    // An empty result can mean a failed command as well as an empty image.
    if (std::system(command.c_str()) != 0) return {};
    return ReadWholeFile(outPath);
}

ListingScan ScanListingFile(const std::string& path) {
    ListingScan scan;
    std::FILE* file = std::fopen(path.c_str(), "r");
    if (!file) {
        scan.malformed = true;
        return scan;
    }
    ListingRecord record;
    for (;;) {
        const ListingRead read = ReadListingRecord(file, record);
        if (read == ListingRead::End) break;
        if (read == ListingRead::Malformed) {
            // Records read before the bad one are kept, and the trailer is still collected below.
            scan.malformed = true;
            break;
        }
        ListedRecord listed;
        listed.page = record.page;
        listed.logical = record.logical;
        // The sum wraps at 1 MB: page 0xF8 with logical 0xE100 gives 0x106100, which becomes
        // 0x06100.
        listed.physical = (static_cast<uint32_t>(record.page) * 4096 + record.logical) & 0xFFFFF;
        listed.bytes.assign(record.bytes, record.bytes + record.count);
        scan.records.push_back(std::move(listed));
    }
    std::fclose(file);
    // The trailer needs a second pass over the file as text, independent of where the record
    // reader stopped.
    std::istringstream in(ReadWholeFile(path));
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() > 5 && line[0] == '*')
            scan.trailer[line.substr(5)] = static_cast<uint32_t>(std::stoul(line.substr(1, 4), nullptr, 16));
    }
    return scan;
}

// Feeds the byte in from the top bit. From crc 0, byte 0x01 becomes 0x0100, reaches 0x8000 after
// seven shifts, and the eighth yields 0x1021.
uint16_t Crc16(uint16_t crc, uint8_t byte) {
    crc ^= static_cast<uint16_t>(byte << 8);
    for (int bit = 0; bit < 8; ++bit)
        crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021) : static_cast<uint16_t>(crc << 1);
    return crc;
}

uint16_t CrcOf(const std::string& bytes, std::size_t from, std::size_t count) {
    uint16_t crc = 0;
    for (std::size_t i = 0; i < count; ++i) crc = Crc16(crc, static_cast<uint8_t>(bytes[from + i]));
    return crc;
}

uint16_t Little16(const std::string& bytes, std::size_t at) {
    // Without the casts to uint8_t, a signed char of 0x80 or more would spread its sign over the
    // upper bits.
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8);
}

uint32_t Little32(const std::string& bytes, std::size_t at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
    return value;
}

std::vector<PackageSegment> ReadPackage(const std::string& package, const std::string& image) {
    std::vector<PackageSegment> segments;
    if (package.size() < 128) {
        // ASSERT macros need a void function, so a fatal problem is recorded here and followed by
        // an explicit return.
        ADD_FAILURE() << "the package is shorter than its header";
        return segments;
    }
    EXPECT_EQ(Little16(package, 126), CrcOf(package, 0, 126)) << "header CRC";
    std::size_t at = 128;
    for (uint16_t s = 0; s < Little16(package, 32); ++s) {
        if (at + 16 > package.size()) {
            ADD_FAILURE() << "segment " << s << " is cut short";
            return segments;
        }
        const PackageSegment segment{Little32(package, at), Little32(package, at + 4)};
        EXPECT_EQ(Little32(package, at + 8), 0u) << "segment " << s;
        EXPECT_EQ(Little32(package, at + 12), 0u) << "segment " << s;
        at += 16;
        // A record is 16 header bytes, its data and a 2-byte CRC; with 0x100 data bytes, one
        // starting at 128 ends at 402.
        if (at + segment.length + 2 > package.size()) {
            ADD_FAILURE() << "segment " << s << " is cut short";
            return segments;
        }
        EXPECT_EQ(Little16(package, at + segment.length), CrcOf(package, at, segment.length)) << "segment " << s;
        EXPECT_LE(segment.start + segment.length, image.size()) << "segment " << s;
        // substr throws when its start is past the end, so the clamp turns a segment outside the
        // image into a failed comparison.
        EXPECT_EQ(package.substr(at, segment.length), image.substr(std::min<std::size_t>(segment.start, image.size()), segment.length))
            << "segment " << s;
        segments.push_back(segment);
        at += segment.length + 2;
    }
    EXPECT_EQ(at, package.size()) << "bytes after the last segment";
    return segments;
}
