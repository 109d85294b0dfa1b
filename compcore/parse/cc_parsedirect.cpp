/*
 * Reads the operands of the kill, chain and precompile directives and passes each result to the
 * services that act on it. Chain directives collect all their names before they call a service, so
 * a missing name changes nothing. The kill and precompile lists act on each name as soon as it is
 * read, so names ahead of an error keep their effect.
 */
#include "cc_parsedirect.h"

#include "cc_convert.h"  // ReportCodeTrivialWarning
#include "cc_parseutil.h"
#include "resources.h"

void ParseTimeDirectives::SkipSpacesAndTabs() {
    while (links_.cursor.Peek() == ' ' || links_.cursor.Peek() == '\t') links_.cursor.Consume();
}

bool ParseTimeDirectives::ReadNameOnLine(char* buffer) { return ReadIdentifier(links_.cursor, buffer, false); }

// Names separated by commas. A name of kKillNameLimit characters or more is
// dropped unreported; a name followed by anything but a comma ends the list.
void ParseTimeDirectives::HandleKillDirective() {
    IdentifierScanner& cursor = links_.cursor;
    for (;;) {
        SkipSpacesAndTabs();
        std::string name;
        // The length test stops the loop at 32 characters, so 31 is the longest name that is
        // killed. A name of exactly 32 before a comma is dropped and the list goes on; with 40,
        // the 33rd character stands where a comma is needed, and the list ends.
        while (cursor.Peek() != 0 && cursor.Peek() != ' ' && cursor.Peek() != ',' &&
               name.size() < static_cast<std::size_t>(kKillNameLimit)) {
            name.push_back(static_cast<char>(cursor.Peek()));
            cursor.Consume();
        }
        // Blanks may stand between a name and its comma, as in "a , b"; unskipped, they would end
        // the list after a.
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
        ReportParseError(links_.reporter, kMsgChainBiosNotLoaded);
    char chain[kNameBufferSize];
    if (!ReadNameOnLine(chain)) {
        ReportParseError(links_.reporter, kMsgChainNameExpected);
        return;
    }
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
    links_.services.SetPrecompileFlag();
    for (;;) {
        SkipSpacesAndTabs();
        char name[kNameBufferSize];
        if (!ReadNameOnLine(name)) {
            // Also reached after a trailing comma: "a," precompiles a, then reports the missing
            // second name. The loop is left by break, not return, so the last reference is still
            // cleared below.
            ReportParseError(links_.reporter, kMsgPrecompileNameExpected);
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
    // An unknown name is reported and skipped alone; the caller goes on with the rest of the list.
    if (!entry) {
        ReportParseError(links_.reporter, kMsgPrecompileUnknown, name);
        return;
    }
    entry->defined = 1;
    // A memory class of 0 is left as it is; any other class is replaced by xmem.
    if (entry->memoryClass != 0) entry->memoryClass = kMemXmem;
    links_.services.RequestRoutine(name);
    links_.status.ShowCompileStatus(0, GetResourceString(kStrPrecompiling), name);
}
