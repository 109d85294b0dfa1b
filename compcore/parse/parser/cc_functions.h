// The function compilers wired together over the parser's compilers: the
// prototype pool and parameter frames, the statement loop with its assembly
// statements, costatements and cofunctions, the return exit and the
// function-definition compiler, with the code services they share. The owner
// supplies the statement retry, the map file and program symbol map, the
// settings and the seam of watch expressions; one object lives for the compiler's
// lifetime and Reset() starts each compilation.
#pragma once
#include <cstdint>

#include "cc_cofunc.h"
#include "cc_control.h"
#include "cc_costate.h"
#include "cc_funcdef.h"
#include "cc_funcemit.h"
#include "cc_label.h"
#include "cc_parser.h"
#include "cc_prototype.h"
#include "cc_return.h"
#include "cc_statement.h"
#include "cc_switch.h"

class ParseSources;
class TopLevelCompiler;

struct FunctionCompilerLinks {
    ParserCompilers& compilers;
    ScanState& scan;
    IdentifierScanner& cursor;
    ParseUtilities& util;
    MessageReporter& reporter;
    Diagnostics& diagnostics;
    SymbolTables& symbols;
    TagTables& tags;
    ParseState& parse;
    FunctionContext& function;
    EmissionContext& emission;
    FixupTables& fixups;
    AddressDirectories& directories;
    StubsAndLiterals& stubs;
    StatementEmission& retry;  // the statement retry over the code caches
    StatementMarkTarget& marks;
    ParseSources& sources;
    TopLevelCompiler& topLevel;  // its block assembler
    StaticStorage& storage;
    FunctionSettings& settings;
    LocalSymbolMap& map;
    FunctionRecords& records;
    DefinitionEnvironment& environment;
    ChainSegmentSink& chains;
    WatchDefinitions& watch;
};

class FunctionCompilers final : private ExpressionStatements, private StatementSources {
public:
    explicit FunctionCompilers(const FunctionCompilerLinks& links);
    FunctionCompilers(const FunctionCompilers&) = delete;
    FunctionCompilers& operator=(const FunctionCompilers&) = delete;

    // Each compilation: the prototype pool set up (emptied, with its size
    // from the settings, for a BIOS; as the BIOS left it for a program), the
    // bouncer routine not yet referenced.
    void Reset(int prototypeEntries, bool forBios);

private:
    void CompileExpressionStatement() override { links_.compilers.expressions.CompileExpressionStatement(); }
    void ReportUnclosedBlocks() override;

    FunctionCompilerLinks links_;

public:
    PrototypePool& pool;  // the parser's compilers keep it: calls read it too
    ParameterFrames frames;
    StatementCompiler statements;
    ControlCodeEmission controlCode;
    ControlStatements control;
    SwitchCodeEmission switchCode;
    SwitchStatements switches;
    CostateCodeEmission costateCode;
    CostatementCompiler costate;  // also the init chain's FuncblkInitTable
    FunctionEmission code;
    CostateCompilerLink costateLink;
    CofunctionCodeEmission cofunctionCode;
    CofunctionCompiler cofunctions;
    ReturnExit exit;
    ReturnValueEmission returnCode;
    ReturnStatement returns;
    LabelCodeEmission labelCode;
    LabelStatements labels;
    AsmStatementCompiler asmStatements;
    FunctionDefinitionCompiler definitions;
};
