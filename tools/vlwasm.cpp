// vlwasm: assembles a file of assembly lines, as they stand between #asm and
// #endasm, for the Z180 or the Tarvex, into one root code region, and prints
// one row per source line: its address, its bytes (after every forward
// reference was resolved) and the line as written. A test aid over the real
// front end and the inline assembler.
//
//   vlwasm --cpu z180|tarvex [--org HEX] [--bin OUT] FILE
//
// --org   the region's origin (default 0), below the xmem window at E000
// --bin   writes the bytes from the origin to the last byte, raw; a file is
//         replaced only once the new bytes are written whole, and a link to
//         it stays a link
//
// Diagnostics go to standard error. Exit status: 0; 1 after any error (usage
// included); 2 for a FILE that is not a readable regular file or became
// shorter while it was read; 3 when the listing could not be written.
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cc_asmstandin.h"
#include "cc_dirvalue.h"
#include "cc_parsedirect.h"
#include "fileaccess.h"
#include "mvstring.h"
#include "pending_file.h"
#include "resources.h"
#include "tool_diagnostics.h"
#include "tool_input.h"
#include "xerr.h"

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

// The number of lines of the text: every line end, and a last line without one.
std::size_t CountLines(std::string_view text) {
    std::size_t count = 0;
    for (const char* p = text.data(); const void* end = std::memchr(p, '\n', text.data() + text.size() - p);
         p = static_cast<const char*>(end) + 1)
        ++count;
    return count + (!text.empty() && text.back() != '\n' ? 1 : 0);
}

class LineWalk {
public:
    explicit LineWalk(std::string_view text) : text_(text) {}
    std::string_view Next() {
        const std::size_t end = std::min(text_.find('\n', start_), text_.size());
        std::size_t length = end - start_;
        if (length && text_[start_ + length - 1] == '\r') --length;
        const std::string_view line = text_.substr(start_, length);
        start_ = end + 1;
        return line;
    }

private:
    std::string_view text_;
    std::size_t start_ = 0;
};

// Text for standard output, gathered in a block that goes out in one write
// whenever it fills. The run's memory is touched already, so a larger block
// costs no page faults, only fewer system calls.
class BlockWriter {
public:
    static constexpr std::size_t kBlock = 1 << 16;

    BlockWriter() : block_(std::make_unique_for_overwrite<char[]>(kBlock)) {}
    ~BlockWriter() { Flush(); }
    BlockWriter(const BlockWriter&) = delete;
    BlockWriter& operator=(const BlockWriter&) = delete;

    // Room for `size` characters (at most a block), written at the pointer
    // returned and counted in by Commit.
    char* Room(std::size_t size) {
        if (size > kBlock - used_) Flush();
        return block_.get() + used_;
    }
    void Commit(const char* end) { used_ = static_cast<std::size_t>(end - block_.get()); }
    void Append(std::string_view text) {
        if (text.size() > kBlock) {
            Flush();
            WriteOut(text.data(), text.size());
            return;
        }
        char* out = Room(text.size());
        std::memcpy(out, text.data(), text.size());
        Commit(out + text.size());
    }
    void Flush() {
        WriteOut(block_.get(), used_);
        used_ = 0;
    }
    // Whether a write failed: the listing's rest is lost.
    bool Failed() const { return failed_; }

private:
    // Straight to the standard output's file, past stdio's own smaller
    // buffer; the listing is all that goes there. After a failed write
    // (a full disk) nothing more is tried.
    void WriteOut(const char* text, std::size_t size) {
        while (size > 0 && !failed_) {
            const ssize_t part = ::write(STDOUT_FILENO, text, size);
            if (part > 0) {
                text += part;
                size -= static_cast<std::size_t>(part);
            } else if (part == 0 || errno != EINTR) {
                failed_ = true;
            }
        }
    }

    std::unique_ptr<char[]> block_;
    std::size_t used_ = 0;
    bool failed_ = false;
};

// Where a source line's bytes begin and end. Code addresses stay below the
// window at E000, so 16 bits hold them (a listing of many lines then touches
// fewer fresh pages).
struct Span {
    uint16_t start = 0;
    uint16_t end = 0;
};

// The two hexadecimal digits of every byte.
constexpr std::array<std::array<char, 2>, 256> kHexDigits = [] {
    constexpr char kHex[] = "0123456789ABCDEF";
    std::array<std::array<char, 2>, 256> digits{};
    for (int byte = 0; byte < 256; ++byte) digits[byte] = {kHex[byte >> 4], kHex[byte & 0xF]};
    return digits;
}();

// " 3E 05": the bytes from `from` to `to`, each after a blank.
char* ByteText(char* out, const StandaloneAsmTarget& target, uint32_t from, uint32_t to) {
    for (uint32_t a = from; a < to; ++a) {
        out[0] = ' ';
        std::memcpy(out + 1, kHexDigits[target.ByteAt(static_cast<uint16_t>(a))].data(), 2);
        out += 3;
    }
    return out;
}

// One row a source line: its address (and a blank when bytes follow), its
// bytes, a tab and the line as written. False when it could not be written.
bool WriteListing(std::string_view text, const std::vector<Span>& spans, const StandaloneAsmTarget& target) {
    BlockWriter listing;
    LineWalk source(text);
    for (std::size_t i = 1; i < spans.size(); ++i) {
        const uint32_t start = spans[i].start;
        const uint32_t count = spans[i].end > start ? spans[i].end - start : 0;
        const std::string_view line = source.Next();
        char head[5];
        std::memcpy(head, kHexDigits[start >> 8].data(), 2);
        std::memcpy(head + 2, kHexDigits[start & 0xFF].data(), 2);
        head[4] = ' ';
        const std::size_t headLength = count ? 5 : 4;
        const std::size_t rowLength = headLength + 3 * std::size_t{count} + 1 + line.size() + 1;
        if (rowLength <= BlockWriter::kBlock) {
            char* out = listing.Room(rowLength);
            std::memcpy(out, head, 5);  // the blank is overwritten when no bytes follow
            out = ByteText(out + headLength, target, start, start + count);
            *out++ = '\t';
            std::memcpy(out, line.data(), line.size());
            out += line.size();
            *out++ = '\n';
            listing.Commit(out);
            continue;
        }
        // A row longer than the block goes out in pieces.
        listing.Append(std::string_view(head, headLength));
        constexpr uint32_t kBytesAtOnce = BlockWriter::kBlock / 3;
        for (uint32_t a = start; a < start + count; a += kBytesAtOnce) {
            const uint32_t to = std::min(start + count, a + kBytesAtOnce);
            listing.Commit(ByteText(listing.Room(3 * (to - a)), target, a, to));
        }
        listing.Append("\t");
        listing.Append(line);
        listing.Append("\n");
    }
    listing.Flush();
    return !listing.Failed();
}

// A device or a pipe takes the bytes as they come. Empty when they were
// written; else why not.
std::string WriteToDevice(const std::string& path, const std::vector<uint8_t>& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    std::string problem;
    for (std::size_t done = 0; problem.empty() && done < bytes.size();) {
        const ssize_t part = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (part > 0)
            done += static_cast<std::size_t>(part);
        else if (part == 0 || errno != EINTR)
            problem = part == 0 ? "nothing was taken" : std::strerror(errno);
    }
    if (::close(fd) != 0 && problem.empty()) problem = std::strerror(errno);
    return problem;
}

// A file (a new one or one that is there) is replaced only once the new
// bytes are written whole (pending_file.h): a run that cannot write all of
// them (a full disk) leaves the file as it was, and a link stays a link.
// Empty when the bytes were written; else why not.
std::string WriteBinary(const std::string& path, const std::vector<uint8_t>& bytes) {
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode))
        return WriteToDevice(path, bytes);
    vl::PendingOutputFile file;
    if (!file.Open(path)) return file.Problem();
    if (std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) {
        const std::string problem = std::strerror(errno);
        file.Discard();
        return problem;
    }
    return file.Commit() ? std::string() : file.Problem();
}

// The values of #if lines and of the directives that take a number come from
// the expression compiler, which takes longer to set up than a short file
// takes to assemble; it is made when a file first asks for a value.
class EvaluatorOnFirstUse final : public DirectiveExpressionEvaluator {
public:
    explicit EvaluatorOnFirstUse(CompilerFrontEnd& frontEnd) : frontEnd_(frontEnd) {}
    int32_t EvaluateConstantExpression() override {
        if (!compiler_) compiler_ = MakeDirectiveValueCompiler(frontEnd_);
        return compiler_->EvaluateConstantExpression();
    }

private:
    CompilerFrontEnd& frontEnd_;
    std::unique_ptr<DirectiveExpressionEvaluator> compiler_;
};

std::unique_ptr<DirectiveExpressionEvaluator> MakeEvaluatorOnFirstUse(CompilerFrontEnd& frontEnd) {
    return std::make_unique<EvaluatorOnFirstUse>(frontEnd);
}

int AssembleFile(const Options& options) {
    if (tool::RefuseInput("vlwasm", options.file)) return 2;
    // Never taken apart: the process ends when the outputs are written, and
    // its end frees everything at once (see main).
    StandaloneAssembler& bench = *new StandaloneAssembler(MakeEvaluatorOnFirstUse, options.cpu,
                                                          static_cast<uint16_t>(options.origin), MakeTextDirectives);
    if (!bench.neighbours.OpenProgram(options.file)) {
        std::fprintf(stderr, "vlwasm: %s: %s\n", options.file.c_str(), bench.neighbours.ProgramProblem().c_str());
        return 2;
    }
    bench.target.fileName = FileNameOf(options.file);
    // The text the assembler reads is the one listed.
    const std::string_view text = bench.neighbours.ProgramText();
    const std::size_t lineCount = CountLines(text);

    // Where each source line's bytes begin and end, and whether the assembler
    // saw the line.
    std::vector<Span> spans(lineCount + 1);
    std::vector<bool> seen(lineCount + 1);
    int status = 0;
    try {
        bench.AssembleProgram([&](uint16_t line, uint32_t start, uint32_t end) {
            if (line < 1 || line > lineCount) return;
            if (!seen[line]) {
                spans[line] = {static_cast<uint16_t>(start), static_cast<uint16_t>(end)};
                seen[line] = true;
            } else {
                spans[line].end = static_cast<uint16_t>(end);
            }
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
    uint16_t next = bench.target.End();
    for (std::size_t i = lineCount; i >= 1; --i) {
        if (seen[i])
            next = spans[i].start;
        else
            spans[i] = {next, next};
    }
    const bool listed = WriteListing(text, spans, bench.target);

    for (const sError* e : bench.DiagnosticEntries())
        PrintDiagnostic(*e);
    if (bench.frontEnd.diagnostics.GetDiagnosticStatus() & 2) status = 1;

    if (!options.binary.empty() && status == 0) {
        const std::vector<uint8_t> bytes = bench.target.Bytes(bench.target.Origin(), bench.target.End());
        const std::string problem = WriteBinary(options.binary, bytes);
        if (!problem.empty()) {
            std::fprintf(stderr, "vlwasm: cannot write %s: %s\n", options.binary.c_str(), problem.c_str());
            status = 1;
        }
    }
    if (!listed) {
        std::fprintf(stderr, "vlwasm: the listing could not be written\n");
        status = 3;
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    vl::LetWritesPastTheSizeLimitFail();
    // What the run's block (run_arena.cpp) cannot hold, and all of it in a
    // build without the block, comes from malloc: its large blocks are taken
    // from the heap instead of mappings of their own, which would be mapped
    // and unmapped once per run (the tool is started once per file).
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    Options options;
    if (const char* problem = ParseOptions(argc, argv, options)) return Usage(problem);
    MVString::InitPool();
    const int status = AssembleFile(options);
    // Taking apart the tables of a run piece by piece costs more than many
    // files take to assemble; the outputs are written and closed, so the
    // process ends here without it.
    std::fflush(nullptr);
    std::_Exit(status);
}
