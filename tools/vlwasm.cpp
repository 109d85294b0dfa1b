// vlwasm: assembles a file of assembly lines, as they stand between #asm and
// #endasm, for the Z180 or the Tarvex, into one root code region, and prints
// one row per source line: its address, its bytes (after every forward
// reference was resolved) and the line as written. A test aid over the real
// front end and the inline assembler.
//
//   vlwasm --cpu z180|tarvex [--org HEX] [--bin OUT] FILE
//
// --org   the region's origin (default 0), below the xmem window at E000
// --bin   writes the bytes from the origin to the last byte, raw
//
// Diagnostics go to standard error. Exit status: 0, or 1 after any error
// (usage and unreadable files included).
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cc_asmstandin.h"
#include "cc_dirvalue.h"
#include "cc_parsedirect.h"
#include "mvstring.h"
#include "resources.h"
#include "tool_diagnostics.h"
#include "tool_input.h"
#include "xerr.h"

using tool::WithoutDirectory;
using tool::PrintDiagnostic;

namespace {

struct Options {
    int cpu = -1;
    long origin = 0;
    std::string binary;
    std::string file;
};

int Usage(const char* problem) {
    std::fprintf(stderr, "vlwasm: %s\nusage: vlwasm --cpu z180|tarvex [--org HEX] [--bin OUT] FILE\n", problem);
    return 1;
}

bool ParseHex(const std::string& text, long& value) {
    if (text.empty() || text.size() > 8) return false;
    char* end = nullptr;
    value = std::strtol(text.c_str(), &end, 16);
    return *end == 0;
}

const char* ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--cpu" || argument == "--org" || argument == "--bin") {
            if (++i == argc) return "missing value";
            const std::string value = argv[i];
            if (argument == "--cpu") {
                if (value == "z180")
                    options.cpu = kCpuZ180;
                else if (value == "tarvex")
                    options.cpu = kCpuTarvex;
                else
                    return "unknown cpu";
            } else if (argument == "--org") {
                if (!ParseHex(value, options.origin)) return "bad origin";
                if (options.origin >= StandaloneAsmTarget::kWindowStart) return "origin at or above E000";
            } else {
                options.binary = value;
            }
        } else if (argument.empty() || argument[0] == '-' || !options.file.empty()) {
            return "bad argument";
        } else {
            options.file = argument;
        }
    }
    if (options.cpu < 0) return "--cpu is required";
    if (options.file.empty()) return "no file";
    return nullptr;
}

// The lines of the text as views into it, without their line ends.
std::vector<std::string_view> SourceLines(const std::string& text) {
    std::vector<std::string_view> lines;
    lines.reserve(text.size() / 16 + 1);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::size_t length = end - start;
        if (length && text[start + length - 1] == '\r') --length;
        lines.emplace_back(text.data() + start, length);
        start = end + 1;
    }
    return lines;
}

int AssembleFile(const Options& options) {
    if (tool::RefuseInput("vlwasm", options.file)) return 2;
    std::ifstream file(options.file, std::ios::binary | std::ios::ate);
    if (!file) return Usage(("cannot read " + options.file).c_str());
    std::string text(static_cast<std::size_t>(file.tellg()), '\0');
    file.seekg(0);
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    const std::vector<std::string_view> lines = SourceLines(text);

    StandaloneAssembler bench(MakeDirectiveValueCompiler, options.cpu, static_cast<uint16_t>(options.origin),
                              MakeTextDirectives);
    if (!bench.neighbours.OpenProgram(options.file)) return Usage(("cannot read " + options.file).c_str());
    bench.target.fileName = WithoutDirectory(options.file);

    // Where each source line's bytes begin and end.
    struct Span {
        uint32_t start = 0;
        uint32_t end = 0;
        bool seen = false;
    };
    std::vector<Span> spans(lines.size() + 1);
    int status = 0;
    try {
        bench.AssembleProgram([&](uint16_t line, uint32_t start, uint32_t end) {
            if (line >= 1 && line <= lines.size() && !spans[line].seen) spans[line] = {start, end, true};
            else if (line >= 1 && line <= lines.size()) spans[line].end = end;
        });
        bench.target.Finish();
    } catch (const xCCErrOvflo&) {
        // A fatal error ends the run; it is listed.
    } catch (const xErr& failure) {
        std::fprintf(stderr, "vlwasm: %s\n", failure.Text().c_str());
        status = 1;
    }
    if (bench.target.Overflowed()) {
        std::fprintf(stderr, "vlwasm: the code passes the end of the region at E000\n");
        status = 1;
    }

    // Lines the assembler never saw (comments, directives, blank lines)
    // stand at the address where the code goes on.
    uint32_t next = bench.target.End();
    for (std::size_t i = lines.size(); i >= 1; --i) {
        if (spans[i].seen)
            next = spans[i].start;
        else
            spans[i] = {next, next, false};
    }
    // The rows are put together in one text and written at once.
    static const char kHex[] = "0123456789ABCDEF";
    std::string listing;
    for (std::size_t i = 1; i <= lines.size(); ++i) {
        const uint32_t start = spans[i].start;
        const uint32_t count = spans[i].end > start ? spans[i].end - start : 0;
        const std::string_view line = lines[i - 1];
        const std::size_t at = listing.size();
        listing.resize(at + 4 + (count ? 1 + 3 * count : 0) + 1 + line.size() + 1);
        char* out = listing.data() + at;
        const uint32_t address = start & 0xFFFF;
        for (int shift = 12; shift >= 0; shift -= 4) *out++ = kHex[(address >> shift) & 0xF];
        if (count) *out++ = ' ';
        for (uint32_t a = start; a < start + count; ++a) {
            const uint8_t byte = bench.target.ByteAt(static_cast<uint16_t>(a));
            *out++ = ' ';
            *out++ = kHex[byte >> 4];
            *out++ = kHex[byte & 0xF];
        }
        *out++ = '\t';
        out = std::copy(line.begin(), line.end(), out);
        *out = '\n';
    }
    std::fwrite(listing.data(), 1, listing.size(), stdout);
    std::fflush(stdout);

    for (const sError* e : bench.DiagnosticEntries())
        PrintDiagnostic(*e);
    if (bench.frontEnd.diagnostics.GetDiagnosticStatus() & 2) status = 1;

    if (!options.binary.empty() && status == 0) {
        const std::vector<uint8_t> bytes = bench.target.Bytes(bench.target.Origin(), bench.target.End());
        if (!tool::WriteWholeFile(options.binary, std::string(bytes.begin(), bytes.end()))) {
            std::fprintf(stderr, "vlwasm: cannot write %s\n", options.binary.c_str());
            status = 1;
        }
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // The tables the assembler sets up at start are large blocks; taken from
    // the heap instead of mappings of their own, they are not mapped and
    // unmapped once per run (the tool is started once per file).
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    Options options;
    if (const char* problem = ParseOptions(argc, argv, options)) return Usage(problem);
    MVString::InitPool();
    const int status = AssembleFile(options);
    MVString::ShutdownPool();
    return status;
}
