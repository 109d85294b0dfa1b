// vlwrom: makes the image files from a listing file, as the compile driver
// does after a compilation: the binary image ("BIN", "BPF" or "BDL") beside
// the listing with its HEX copy ("HEX", or "HDL" for "BDL"). The board
// flash needs no erase; the BIOS is not included. It prints the scan's
// results and the segment list. A test aid over the real image writer.
//
//   vlwrom LISTING --kind bin|bpf|bdl [--no-zero-pad] [--tcp]
//
// No download package: its header holds the memory layout of the compile
// that made the image, which a listing does not record; --dlp is refused
// with a word on where a package comes from (vlwcc --files, romc = 3).
//
// The image and its HEX copy take their places together, only when both
// were written.
//
// Exit status: the image writer's result (0 on success, 1 to 6 for the step
// that failed; 1 also, with a message naming the file, when a file could not
// be written or put in place), 8 for a bad argument, 9 when the results could
// not be written to standard output; 2 also, with a message naming the file,
// for a LISTING that is not a readable regular file, is larger than any
// board image's listing (22 MB; refused before it is read), is empty or
// ends before its trailer.
#include <cstdio>
#include <fstream>
#include <string>

#include "cc_dlseg.h"
#include "cc_file.h"
#include "cc_romimage.h"
#include "cc_status.h"
#include "fileaccess.h"
#include "pending_file.h"
#include "tool_input.h"
#include "tool_output.h"

namespace {

constexpr int kBadArgument = 8;
constexpr int kBadListing = 2;
constexpr int kFilesNotWritten = 1;
constexpr int kOutputNotWritten = 9;

int Usage(const char* problem) {
    std::fprintf(stderr, "vlwrom: %s\nusage: vlwrom LISTING --kind bin|bpf|bdl [--no-zero-pad] [--tcp]\n",
                 problem);
    return kBadArgument;
}

int PackageRefused() {
    std::fprintf(stderr,
                 "vlwrom: --dlp: a download package holds the memory layout of its compile, which a listing does "
                 "not record; compile with vlwcc --files and romc = 3 in vlw.cfg to make one\n");
    return kBadArgument;
}

// A listing ends with its trailer of "*" lines; an empty one, or one cut
// short before its trailer, would make empty or partial images.
const char* ListingProblem(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string line, last;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) last = line;
    }
    if (last.empty()) return "is empty";
    if (last[0] != '*') return "ends before its trailer (cut short?)";
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    vl::LetWritesPastTheSizeLimitFail();
    std::string listing, kind;
    bool zeroPad = true, tcp = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--kind") {
            if (++i == argc) return Usage("missing kind");
            kind = argv[i];
            if (kind != "bin" && kind != "bpf" && kind != "bdl") return Usage("unknown kind");
        } else if (argument == "--no-zero-pad") {
            zeroPad = false;
        } else if (argument == "--tcp") {
            tcp = true;
        } else if (argument == "--dlp") {
            return PackageRefused();
        } else if (argument.empty() || argument[0] == '-' || !listing.empty()) {
            return Usage("bad argument");
        } else {
            listing = argument;
        }
    }
    if (listing.empty()) return Usage("no listing");
    if (kind.empty()) return Usage("--kind is required");
    if (tool::RefuseInput("vlwrom", listing, tool::kLargestListing, "no listing of a board image is"))
        return kBadListing;
    if (const char* problem = ListingProblem(listing)) {
        std::fprintf(stderr, "vlwrom: %s: %s\n", listing.c_str(), problem);
        return kBadListing;
    }
    std::string listingExtension = SplitPath(listing).extension;
    if (listingExtension.empty()) return Usage("the listing needs an extension");
    listingExtension.erase(0, 1);

    RomOutputValues context;
    context.includeBios = false;
    ImageOutputValues inputs;
    inputs.zeroPadBinFile = zeroPad;
    inputs.useTcp = tcp;
    FlashBlockMap flash;
    vl::ConsoleMessageBoxes boxes;
    CompileStatus status{boxes};
    RomImageWriter writer({.context = context, .inputs = inputs, .flashBlocks = flash, .status = status});
    DLSegList segments;
    uint16_t lowKb = 0;
    const std::string imageExtension = kind == "bin" ? "BIN" : kind == "bpf" ? "BPF" : "BDL";
    const std::string hexExtension = kind == "bdl" ? "HDL" : "HEX";
    // The image and its HEX copy take their places together.
    vl::PendingFileSet files;
    int result = writer.WriteRomOutputFiles(listing, true, true, listingExtension, hexExtension, imageExtension,
                                            &segments, lowKb, files);
    std::printf("result %d\nlow KB %u\nhigh KB %u\nspan %d\nlowest %05X\nimage base %05X\n", result, lowKb,
                writer.HighKb(), writer.Span(), writer.LowestAddress(), writer.ImageBase());
    std::printf("segments %u\n", segments.Count());
    for (const DLSegment& segment : segments)
        std::printf("  %05X-%05X (%u bytes)\n", segment.start, segment.End() - 1, segment.length);
    if (result == 0 && !files.Commit()) result = kFilesNotWritten;
    if (!files.FailedPath().empty())
        std::fprintf(stderr, "vlwrom: cannot write %s: %s\n", files.FailedPath().c_str(), files.Failure().c_str());
    return tool::FinishStandardOutput("vlwrom") ? result : kOutputNotWritten;
}
