// vlwpp: runs the compiler's front end over one file and prints what the
// parser would receive: every expanded logical line, one per line (without
// the expansion marks), then the diagnostics on standard error. A test aid
// over the real line sources, directive dispatch and macro expansion.
//
//   vlwpp [--bios] [--bare] [-D NAME[=VALUE]]... [--need NAME]... [--positions] FILE
//
// --bios       compile as the BIOS (the BIOS prologue and macros)
// --bare       no prologue: a plain file needs no libraries
// -D           defines a macro (value 1 when none is given), as a project does
// --need       a name the program leaves unresolved: the body of the library
//              module that defines it is read after the program
// --positions  prefixes each line with file:line:column of its first character
//
// Exit status: 0, or 1 when an error was listed; 2 when the run could not
// start; 3 when the lines could not be written.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "appglobals.h"
#include "cc_asmlex.h"
#include "cc_asmstandin.h"
#include "cc_dirvalue.h"
#include "cc_parsedirect.h"
#include "cc_frontend.h"
#include "cc_settings.h"
#include "fileaccess.h"
#include "mvstring.h"
#include "resources.h"
#include "tool_diagnostics.h"
#include "tool_input.h"
#include "xerr.h"

using tool::PrintDiagnostics;

namespace {

struct Options {
    bool bios = false;
    bool bare = false;
    bool positions = false;
    std::vector<std::pair<std::string, std::string>> defines;
    std::vector<std::string> needed;
    std::string file;
};

int Usage() {
    std::fprintf(stderr,
                 "usage: vlwpp [--bios] [--bare] [-D NAME[=VALUE]]... [--need NAME]... [--positions] FILE\n");
    return 2;
}

void AddDefine(Options& options, const std::string& definition) {
    std::size_t equals = definition.find('=');
    if (equals == std::string::npos)
        options.defines.emplace_back(definition, "1");
    else
        options.defines.emplace_back(definition.substr(0, equals), definition.substr(equals + 1));
}

bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "--bios") {
            options.bios = true;
        } else if (argument == "--bare") {
            options.bare = true;
        } else if (argument == "--positions") {
            options.positions = true;
        } else if (argument == "-D" || argument == "--need") {
            if (++i == argc) return false;
            if (argument == "-D")
                AddDefine(options, argv[i]);
            else
                options.needed.emplace_back(argv[i]);
        } else if (argument.rfind("-D", 0) == 0) {
            AddDefine(options, argument.substr(2));
        } else if (argument.empty() || argument[0] == '-' || !options.file.empty()) {
            return false;
        } else {
            options.file = argument;
        }
    }
    return !options.file.empty();
}

bool IsMarkAt(const char* p) {
    return p[0] == kMarkBytes[0] && p[1] == kMarkBytes[1] && p[2] == kMarkBytes[2] && p[3];
}

// The text at the scan cursor without expansion marks, prefixed with where
// its first character came from; nothing when no text is there.
// Whether the text starts with the directive word, a whole word.
bool StartsWithWord(const char* text, const char* word) {
    const std::size_t length = std::strlen(word);
    if (std::strncmp(text, word, length) != 0) return false;
    const unsigned char after = static_cast<unsigned char>(text[length]);
    return !(std::isalnum(after) || after == '_');
}

// The parser pairs "#asm" with "#endasm"; without a parser this tool does,
// so that a block left open is reported at the end. As the parser does, it
// reads the lines of the block as assembly text (a quote after a register
// name such as af', a semicolon starting a comment).
void TrackAsmBlock(CompilerFrontEnd& frontEnd, char* first) {
    char* text = first;
    while (*text == ' ' || *text == '\t') ++text;
    const int16_t type = StartsWithWord(text, "#asm") ? kBlockAsm : StartsWithWord(text, "#endasm") ? kBlockEndAsm : 0;
    if (type == 0) return;
    ScanState& scan = frontEnd.scan;
    char* cursor = scan.ScanCursor;
    scan.MoveCursor(text);
    frontEnd.blocks.TrackBlock(type, scan.CurrentLine(), scan.CurrentColumn());
    scan.MoveCursor(cursor);
    scan.SetSourceMode(type == kBlockAsm ? kSourceAsm : kSourceC);
}

// The assembler's tokenizer, which the reader asks whether a quote ends a
// register name; it is made once the front end it reports through exists.
class RegisterNameTokens final : public AsmTokenizer {
public:
    void Attach(CompilerFrontEnd& frontEnd) { lexer_.emplace(AsmLexerLinks{frontEnd.scan, frontEnd.reporter, parser_}); }
    void StartTokens(const char* text) override { lexer_->StartTokens(text); }
    int NextAsmToken() override { return lexer_->NextAsmToken(); }
    int LookupRegisterToken() override { return lexer_->LookupRegisterToken(); }

private:
    NoParserServices parser_;
    std::optional<AsmLexer> lexer_;
};

void PrintParserLine(CompilerFrontEnd& frontEnd, bool positions) {
    ScanState& scan = frontEnd.scan;
    char* first = scan.ScanCursor;
    while (IsMarkAt(first)) first += 4;
    if (!*first) return;
    TrackAsmBlock(frontEnd, first);
    std::string text;
    if (positions) {
        char* cursor = scan.ScanCursor;
        scan.MoveCursor(first);
        text = FileNameOf(frontEnd.CurrentFileName()) + ":" + std::to_string(scan.CurrentLine()) + ":" +
               std::to_string(scan.CurrentColumn()) + ": ";
        scan.MoveCursor(cursor);
    }
    // The runs between expansion marks, each copied whole.
    for (const char* p = first; *p;) {
        if (IsMarkAt(p)) {
            p += 4;
            continue;
        }
        const char* run = p++;
        while (*p && *p != kMarkBytes[0]) ++p;
        text.append(run, static_cast<std::size_t>(p - run));
    }
    text.push_back('\n');
    std::fwrite(text.data(), 1, text.size(), stdout);
}

int Preprocess(const Options& options) {
    FrontEndSettings settings;
    vl::ConsoleMessageBoxes boxes;
    RegisterNameTokens asmTokens;
    PreprocessOnlyFrontEnd run(settings, MakeDirectiveValueCompiler, boxes, nullptr, &asmTokens, MakeTextDirectives);
    PreprocessOnlyNeighbours& neighbours = run.neighbours;
    CompilerFrontEnd& frontEnd = run.frontEnd;
    asmTokens.Attach(frontEnd);
    neighbours.compilingBios = options.bios;
    for (const std::string& name : options.needed) neighbours.Need(name);
    if (tool::RefuseInput("vlwpp", options.file)) return 2;
    if (!neighbours.OpenProgram(options.file)) {
        std::fprintf(stderr, "vlwpp: %s: %s\n", options.file.c_str(), neighbours.ProgramProblem().c_str());
        return 2;
    }

    const std::string programDirectory = vl::FindProgramDirectory();
    try {
        if (frontEnd.ReadLibraryDirectory(programDirectory) != 0 && !options.bare) {
            std::fprintf(stderr,
                         "vlwpp: no library directory file %s in %s (set VLW_PROGRAM_DIR, or use --bare for a file "
                         "that needs no libraries)\n",
                         settings.DefaultLibDir.c_str(), programDirectory.c_str());
            return 2;
        }
    } catch (const xErr& failure) {
        // A library's own message (a broken module marker, say) is listed
        // with the library and its line; the stop itself says only why.
        PrintDiagnostics(frontEnd.diagnostics);
        std::fprintf(stderr, "vlwpp: the libraries cannot be read: %s\n", failure.Text().c_str());
        return frontEnd.diagnostics.list.head ? 1 : 2;
    }

    frontEnd.BeginCompilation(!options.bare);
    int status = 0;
    try {
        for (const auto& [name, value] : options.defines) frontEnd.DefineMacro(name.c_str(), value.c_str());
        for (;;) {
            // The program's end ends a block it left open, as it ends the
            // parser's: the library bodies after it are C text.
            if (frontEnd.scan.EndOfInput) frontEnd.scan.SetSourceMode(kSourceC);
            if (!frontEnd.NextParserLine()) break;
            PrintParserLine(frontEnd, options.positions);
        }
        // What the file left open (an "#asm" without "#endasm", a comment)
        // is reported as the compiler reports it at the end of the program.
        frontEnd.blocks.ReportUnclosedBlocks();
    } catch (const xCCErrOvflo&) {
        // A fatal error or a compiler limit ends the compilation; it is listed.
    } catch (const xErr& failure) {
        std::fprintf(stderr, "vlwpp: %s\n", failure.Text().c_str());
        status = 1;
    }
    frontEnd.EndCompilation();
    // A full disk shows when the lines still buffered are handed on, if not before.
    const bool listed = std::fflush(stdout) == 0 && !std::ferror(stdout);
    PrintDiagnostics(frontEnd.diagnostics);
    if (!listed) {
        std::fprintf(stderr, "vlwpp: the listing could not be written\n");
        return 3;
    }
    return (frontEnd.diagnostics.GetDiagnosticStatus() & 2) ? 1 : status;
}

}  // namespace

int main(int argc, char** argv) {
    vl::LetWritesPastTheSizeLimitFail();
    Options options;
    if (!ParseOptions(argc, argv, options)) return Usage();
    MVString::InitPool();
    int status = Preprocess(options);
    MVString::ShutdownPool();
    return status;
}
