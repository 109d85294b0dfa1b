/*
 * Reads the operands of the text and parse-time directives and hands them to the library sources,
 * the reporter or the service interface. TextDirectives expands the line's macros and then reads a
 * string body; ParseTimeDirectives reads plain names through the identifier cursor and expands
 * nothing itself. Both work at the scanner's cursor, which must stand behind the keyword on entry
 * and ends up behind what was read.
 */
#include "cc_parsedirect.h"

#include "cc_codegen.h"
#include "cc_parseutil.h"
#include "error_sites.h"
#include "resources.h"
#include "xerr.h"

// ---- "#use" and the messages ----

void TextDirectives::SkipSpacesAndTabs() {
    ScanState& scan = links_.scan;
    while (*scan.ScanCursor == ' ' || *scan.ScanCursor == '\t') scan.ConsumeChar();
}

bool TextDirectives::TakeQuote() {
    if (*links_.scan.ScanCursor != '"') return false;
    links_.scan.ConsumeChar();
    return true;
}

// The place is taken on the keyword's last character and moved one column right: in a line "#use"
// the e is in column 4, so the result is 5. At the line's start there is no character to step back
// to.
std::pair<uint16_t, uint16_t> TextDirectives::PlaceAfterKeyword() {
    ScanState& scan = links_.scan;
    char* cursor = scan.ScanCursor;
    if (cursor == scan.LineStart) return {scan.CurrentLine(), scan.CurrentColumn()};
    scan.MoveCursor(cursor - 1);
    std::pair<uint16_t, uint16_t> place{scan.CurrentLine(), static_cast<uint16_t>(scan.CurrentColumn() + 1)};
    scan.MoveCursor(cursor);
    return place;
}

void TextDirectives::HandleUseDirective() {
    const auto [line, column] = PlaceAfterKeyword();
    links_.macros.ExpandLine();
    SkipSpacesAndTabs();
    char name[kUseNameSize];
    // TakeQuote runs while the arguments are evaluated, so the reader starts behind an opening
    // quote, and the terminator tells it which form of name to expect.
    links_.strings.ReadStringBody(name, sizeof name, TakeQuote() ? '"' : 0);
    // A bare "#use" and an empty pair of quotes both end here.
    if (name[0] == 0) {
        links_.reporter.ReportErrorAt(line, column, "%s", GetResourceString(kMsgUseWithoutName));
        return;
    }
    if (links_.driver.CompilingBios()) NoteBiosLibrary(name);
    // The library is used under the name as written; only the BIOS list holds it upper-cased.
    links_.sources.UseLibrary(name);
}

// The list holds each name once, upper-cased: the library lookup ignores case.
void TextDirectives::NoteBiosLibrary(const char* name) {
    std::string upper(name);
    for (char& c : upper) c = ToUpperAscii(c);
    std::vector<std::string>& list = links_.driver.BiosLibraryList();
    for (const std::string& known : list)
        if (known == upper) return;
    list.push_back(upper);
}

void TextDirectives::HandleMessageDirective(int kind) {
    ScanState& scan = links_.scan;
    links_.macros.ExpandLine();
    SkipSpacesAndTabs();
    char* start = scan.ScanCursor;
    // The result is not needed: unquoted text ends at a quote too, so a line with: the rest "of"
    // it, gives just "the rest ".
    TakeQuote();
    char text[kMessageTextSize];
    links_.strings.ReadStringBody(text, sizeof text, '"');
    char* end = scan.ScanCursor;
    // The cursor goes back to the start of the text so that the report is placed there, and
    // afterwards to its end for the caller.
    scan.MoveCursor(start);
    MessageReporter& reporter = links_.reporter;
    switch (kind) {
        case kMessageSeriousWarning: reporter.ReportSeriousWarning("%s", text); break;
        case kMessageTrivialWarning: reporter.ReportTrivialWarning("%s", text); break;
        default: reporter.ReportError("%s", text); break;
    }
    scan.MoveCursor(end);
    // Thrown last, when the text has already been reported as an error by the default case.
    if (kind == kMessageFatal) throw xCCErrOvflo(error_module::kParser, __LINE__);
}

namespace {

// A string-body reader of its own with the handlers over it.
class OwnedTextDirectives final : public TextDirectiveHandlers {
public:
    OwnedTextDirectives(CompilerFrontEnd& frontEnd, DirectiveDriver& driver)
        : bodies_({.scan = frontEnd.scan, .cursor = frontEnd.preprocessorScan, .blocks = frontEnd.blocks,
                   .reporter = frontEnd.reporter}),
          texts_({.scan = frontEnd.scan, .macros = frontEnd.preprocessorDirectives, .reporter = frontEnd.reporter,
                  .strings = bodies_, .sources = frontEnd.sources, .driver = driver}) {}
    void HandleUseDirective() override { texts_.HandleUseDirective(); }
    void HandleMessageDirective(int kind) override { texts_.HandleMessageDirective(kind); }

private:
    // Declared before texts_, which keeps a reference to it: it is built first and destroyed last.
    StringBodyReader bodies_;
    TextDirectives texts_;
};

}  // namespace

std::unique_ptr<TextDirectiveHandlers> MakeTextDirectives(CompilerFrontEnd& frontEnd, DirectiveDriver& driver) {
    return std::make_unique<OwnedTextDirectives>(frontEnd, driver);
}

// ---- the directives of the parse tables ----

void ParseTimeDirectives::SkipSpacesAndTabs() {
    while (links_.cursor.Peek() == ' ' || links_.cursor.Peek() == '\t') links_.cursor.Consume();
}

// The read skips blanks before the name, so the chain directives call it straight away; false
// keeps it from going on to the next line.
bool ParseTimeDirectives::ReadNameOnLine(char* buffer) { return ReadIdentifier(links_.cursor, buffer, false); }

// Names separated by commas. A name of kKillNameLimit characters or more is
// dropped unreported; a name followed by anything but a comma ends the list.
void ParseTimeDirectives::HandleKillDirective() {
    IdentifierScanner& cursor = links_.cursor;
    for (;;) {
        SkipSpacesAndTabs();
        std::string name;
        // The loop stops at 32 characters, so 31 is the longest name passed on. A name of 40
        // leaves its 33rd character at the cursor, which is no comma and ends the list; a name of
        // exactly 32 before a comma is dropped and the list goes on.
        while (cursor.Peek() != 0 && cursor.Peek() != ' ' && cursor.Peek() != ',' &&
               name.size() < static_cast<std::size_t>(kKillNameLimit)) {
            name.push_back(static_cast<char>(cursor.Peek()));
            cursor.Consume();
        }
        if (cursor.Peek() == ' ') SkipSpacesAndTabs();
        if (name.size() < static_cast<std::size_t>(kKillNameLimit)) links_.services.KillBiosSymbol(name.c_str());
        if (cursor.Peek() != ',') return;
        cursor.Consume();
    }
}

void ParseTimeDirectives::HandleFuncchainDirective() {
    DirectiveDriver& driver = links_.driver;
    // Reported, and still carried out.
    if (driver.CompilingBios() && !driver.CompileBiosFirst() && !links_.services.BiosLoaded())
        ReportParseError(links_.reporter, kMsgSegmentWithoutBios);
    char chain[kNameBufferSize];
    if (!ReadNameOnLine(chain)) {
        ReportParseError(links_.reporter, kMsgChainNameExpected);
        return;
    }
    // Both names are read before the service is called, so a missing function leaves the chain
    // untouched.
    char function[kNameBufferSize];
    if (!ReadNameOnLine(function)) {
        ReportParseError(links_.reporter, kMsgChainFunctionExpected);
        return;
    }
    links_.services.AddChainFunction(chain, function);
}

void ParseTimeDirectives::HandleMakechainDirective() {
    char chain[kNameBufferSize];
    if (!ReadNameOnLine(chain)) {
        ReportParseError(links_.reporter, kMsgChainNameExpected);
        return;
    }
    links_.services.DeclareFunctionChain(chain);
}

void ParseTimeDirectives::HandlePrecompileDirective() {
    if (!links_.driver.CompilingBios()) ReportCodeTrivialWarning(links_.reporter, kMsgPrecompileOutsideBios);
    // Set before the first name is handled, and even if no name follows.
    links_.services.SetPrecompileFlag();
    for (;;) {
        SkipSpacesAndTabs();
        char name[kNameBufferSize];
        if (!ReadNameOnLine(name)) {
            ReportParseError(links_.reporter, kMsgPrecompileNameExpected);
            // A break and not a return, so the last reference is cleared here too. A trailing
            // comma, as in "f,", leads here after f has been handled.
            break;
        }
        PrecompileName(name);
        SkipSpacesAndTabs();
        if (links_.cursor.Peek() != ',') break;
        links_.cursor.Consume();
    }
    links_.services.ClearLastReference();
}

void ParseTimeDirectives::PrecompileName(const char* name) {
    symbol* entry = links_.symbols.FindSymbol(links_.symbols.global, name);
    // An unknown name does not end the list: the caller goes on at the next comma.
    if (!entry) {
        ReportParseError(links_.reporter, kMsgPrecompileUnknown, name);
        return;
    }
    // A name whose body is still to be compiled is marked by its definition:
    // marked now, that definition would be taken for a second one.
    if (entry->address) entry->defined = 1;
    // Root is zero and stays root; the other placements become xmem.
    if (entry->memoryClass != 0) entry->memoryClass = kMemXmem;
    links_.services.RequestRoutine(name);
    links_.status.ShowCompileStatus(0, "%s", FormatNumbered(kMsgPrecompiling, name).c_str());
}
