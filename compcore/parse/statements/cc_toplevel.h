// The entry of parsing: the board macros of a BIOS compile, then every
// top-level item until the source ends (the parser's own directives, "#asm"
// blocks, declarations and function definitions), with pending library
// modules linked between items, and the closing steps at the end. Also the
// assembly of "#asm" blocks, which statements inside functions share.
#pragma once
#include <cstdint>

#include "cc_board.h"
#include "cc_vocab.h"
#include "cc_macro.h"
#include "cc_memclass.h"
#include "cc_parseglue.h"
#include "cc_parsestate.h"
#include "cc_parseutil.h"
#include "cc_report.h"
#include "cc_scan.h"
#include "envsettings.h"
#include "message_ids.h"

struct TopLevelLinks {
    ParseState& state;
    ParseUtilities& util;
    MemoryClasses& classes;
    MessageReporter& reporter;
    ScanState& scan;
    ParseSources& sources;
    MacroDefinitions& macros;
    ParseEmission& emission;
    StatementAssembler& assembler;
    LaterParsing& later;
    // The switches, and the loader rates and project options the macros read.
    const EnvironmentOwner& environment;
    BoardInfoSource& board;
    // The jump at the end of the BIOS into the program, recorded by the
    // CompileProgram pragma.
    const JumpFixup& biosEndJump;
};

class TopLevelCompiler {
public:
    explicit TopLevelCompiler(const TopLevelLinks& links) : links_(links) {}

    void CompileTopLevel();
    // Assembles the lines of a block up to "#endasm", or with singleLine only
    // the rest of the current line; debug gives each statement its restart
    // byte and line-table entry.
    void AssembleBlock(bool debug, bool singleLine);
    // A word or character among "#asm" options that is no option: 524
    // naming it; it is consumed.
    void ReportBadAsmOption();

private:
    void Begin();
    void PrepareItemAttributes();
    // False when the item leaves straight for the loop test.
    bool CompileItem();
    // Compiles items, linking library bodies between them, until the line
    // sources have no more lines.
    void CompileUntilEndOfSource();
    bool CompileDirective();
    void CompileDeclarationOrSkip();
    void LinkEarly();
    bool Precompile();
    void CompileAsmBlock(uint16_t line, uint16_t column);
    void ReadAsmOptions(bool& xmem);
    void BeginCommonArea();
    void EndCommonArea();
    void SetStepDefault(bool on);
    void Finish();
    void LinkWhatTheChainsCall();
    bool AtLineEnd() const;

    TopLevelLinks links_;
};
