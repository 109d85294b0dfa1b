// What the pieces of a compile and of the environment were handed where the
// program was put together: the parts each seam holds, for the test that
// checks every composition (vlwcc's, vlwd's) seam by seam.
#pragma once
#include "cc_asm.h"
#include "cc_compilerparts.h"
#include "cc_memmap.h"
#include "cc_parser.h"
#include "cc_stab.h"
#include "cc_status.h"
#include "debugger_windows.h"
#include "progress.h"

class CompositionProbe {
public:
    static ControlTransfer& Transfers(Assembler& assembler) { return assembler.links_.transfer; }
    static AsmParserServices& ParserServices(Assembler& assembler) { return assembler.links_.parser; }
    static CostateWaitServices& CallsCostate(ParserCompilers& compilers) { return compilers.links_.costate; }
    static SymbolEnvironment& Environment(SymbolTables& tables) { return tables.environment_; }
    static vl::ProgressText* Progress(const CompileStatus& status) { return status.progress_; }
    static const BoardLinkFlags& BoardFlags(const MemoryMapBuilder& builder) { return builder.board_; }
    static EditorLinesLookup& Editors(const CompileLineSources& sources) { return sources.parts_.editors; }
    // The table statements go to while the run flags stand as they are.
    static CompileLineTable& CurrentLines(WatchSilencedLineTable& table) { return table.Current(); }
    // The function lookup each debugger window is made with.
    static FunctionLookup& Lookup(vl::DebuggerWindows& windows) {
        return windows.Parts(windows.registerLook_).lookup;
    }
};
