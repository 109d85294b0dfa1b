/*
 * Wires the code generation parts into one expression compiler and answers the questions those
 * parts ask back about the current function. Operand moves feed conversion, conversion feeds the
 * operators, and the expression compiler drives them all. The object passes itself in as their
 * parsing services, so the answers come from the live parse state at the time of the call.
 */
#include "cc_exprset.h"

#include "cc_assigntypes.h"
#include "cc_parseutil.h"
#include "cc_stubs.h"

ExpressionCompilers::ExpressionCompilers(const ExpressionCompilerLinks& links)
    : links_(links),
      emissionServices(links.emission, links.fixups, links.stubs, transfers),
      codegenLinks{codegen,        links.output, emissionServices, *this, links.switches, links.reporter,
                   links.diagnostics, links.bios,   links.tags,       links.routines},
      mover(codegenLinks),
      types(codegenLinks),
      converter(mover, links.demotion),
      operatorCode(mover, converter),
      operators{mover, converter, operatorCode},
      transferServices(links.emission, links.directories, links.stubs.conditions),
      transfers(codegenLinks, transferServices, *this),
      literals({links.scan, links.cursor, links.blocks, links.reporter, links.util, links.stubs}),
      typeNames(links.symbols),
      expressions({links.scan, links.cursor, links.blocks, links.reporter, links.symbols, links.util, literals, mover,
                   transfers, operators, TrialLinks{links.emission, links.fixups, codegen, links.records, links.parse},
                   links.context, &typeNames},
                  expressionState) {
    // The converter is built on the mover and the mover needs the converter too, so this second
    // link can only be made once both exist.
    mover.AttachConverter(&converter);
}

void ExpressionCompilers::Reset() {
    codegen.Reset();
    literals.Reset();
    // Read from the settings on every Reset, so a changed option takes effect with the next
    // compilation.
    literals.SetLiteralSharing(links_.settings.StringLiteralOptimization);
    expressionState.Reset();
}

// The leading :: picks the free function; without it the member would call itself without end.
std::string ExpressionCompilers::FormatTypeText(const object& operand) { return ::FormatTypeText(operand); }

std::string ExpressionCompilers::MakeUniqueLabel(const char* base) { return links_.util.MakeUniqueLabel(base); }

bool ExpressionCompilers::FunctionHasIxFrame() {
    // The attributes are two words: this flag and kCodeForSize are tested in second, kCodeXmem in
    // first. A mask applied to the wrong word would test an unrelated bit.
    return (links_.parse.FunctionAttributes.second & kCodeUseIx) != 0;
}

bool ExpressionCompilers::InCofunction() { return CofunctionInstanceCount(links_.parse.FunctionAttributes) != 0; }

bool ExpressionCompilers::CompiledForSize() { return (links_.parse.FunctionAttributes.second & kCodeForSize) != 0; }

void ExpressionCompilers::ReportExpectedCharacter(char expected) { links_.util.ReportExpectedCharacter(expected); }

bool ExpressionCompilers::FunctionInXmem() { return (links_.parse.FunctionAttributes.first & kCodeXmem) != 0; }
