/*
 * Joins expression, call, declaration and text expression compilers over one set of code
 * generation parts, and answers their questions about the current function. Operands pass through
 * the mover, the converter and the operators, while declarations use the same converter and
 * emission services. The parts hold references to one another and to this object, so they work
 * only as a group. Reset returns their state to the start of a compilation.
 */
#include "cc_parser.h"

#include "cc_assigntypes.h"
#include "cc_parseutil.h"
#include "cc_stubs.h"

// expressions and textExpressions take each other, so one of them is bound before it is built, and
// the constructors may store such references but not call through them. Both receive the same
// CallLinks list; a change to one list belongs in the other too, or calls would compile
// differently on the two paths.
ParserCompilers::ParserCompilers(const ParserCompilerLinks& links)
    : links_(links),
      readingRecall(links.reading),
      emissionServices(links.emission, links.fixups, links.stubs, transfers),
      codegenLinks{codegen,        links.output, emissionServices, *this, links.switches, links.reporter,
                   links.diagnostics, links.bios,   links.tags,       links.routines},
      mover(codegenLinks),
      types(codegenLinks),
      converter(mover, links.checks),
      operatorCode(mover, converter),
      operators{mover, converter, operatorCode},
      transferServices(links.emission, links.directories, links.stubs.conditions),
      transfers(codegenLinks, transferServices, *this),
      literals({links.scan, links.cursor, links.blocks, links.reporter, links.util, links.stubs}),
      typeNames(links.symbols),
      expressions({links.scan, links.cursor, links.blocks, links.reporter, links.symbols, links.util, literals, mover,
                   transfers, operators, TrialLinks{links.emission, links.fixups, codegen, links.records, links.parse},
                   links.context, &typeNames, typeNameReader, links.waits,
                   CallLinks{calls, cofunctionCalls, readingRecall, *this, prototypeSource, links.cofunctionSteps}, textExpressions},
                  expressionState),
      declarations({links.scan, links.cursor, links.util, links.reporter, links.symbols, links.tags, types, constants,
                    links.parse, links.function, links.declarationServices, links.storage, links.recorder,
                    emissionServices, converter, initializers},
                   declarationState),
      textExpressions({links.cursor, links.blocks, links.reporter, links.symbols, links.util, literals, types,
                       emissionServices, links.switches, expressions, typeNameReader, links.context,
                       CallLinks{calls, cofunctionCalls, readingRecall, *this, prototypeSource, links.cofunctionSteps}}) {
    // Closes the circle between mover and converter, since the converter's constructor already
    // needed the mover.
    mover.AttachConverter(&converter);
}

void ParserCompilers::Reset() {
    codegen.Reset();
    literals.Reset();
    // Literal sharing follows the settings as they stand now, not as they stood at construction.
    literals.SetLiteralSharing(links_.settings.StringLiteralOptimization);
    expressionState.Reset();
    calls.Reset();
    cofunctionCalls.ForgetBlock();
    declarationState.Reset();
}

// The :: is needed to reach the free function, since the member's own name hides it here.
std::string ParserCompilers::FormatTypeText(const object& operand) { return ::FormatTypeText(operand); }

std::string ParserCompilers::MakeUniqueLabel(const char* base) { return links_.util.MakeUniqueLabel(base); }

bool ParserCompilers::FunctionHasIxFrame() {
    return (links_.parse.FunctionAttributes.second & kCodeUseIx) != 0;
}

// Any nonzero instance count in the attributes marks the function as a cofunction.
bool ParserCompilers::InCofunction() { return CofunctionInstanceCount(links_.parse.FunctionAttributes) != 0; }

bool ParserCompilers::CompiledForSize() { return (links_.parse.FunctionAttributes.second & kCodeForSize) != 0; }

void ParserCompilers::ReportExpectedCharacter(char expected) { links_.util.ReportExpectedCharacter(expected); }

// Tests the first attribute word, unlike the IX and size flags above, which sit in the second.
bool ParserCompilers::FunctionInXmem() { return (links_.parse.FunctionAttributes.first & kCodeXmem) != 0; }
