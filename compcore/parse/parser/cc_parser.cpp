/*
 * Builds the parser's compilers once and wires them together by reference, so that expressions,
 * declarations and the operands of sizeof share one code generation state. The object also passes
 * itself to those parts as their service interface. Their questions come back to the short methods
 * at the end, which read the current function's attributes or forward to the utilities and the
 * costatement services. Reset renews the states without rebuilding the wiring, so the references
 * stay valid from one compilation to the next.
 */
#include "cc_parser.h"

#include "cc_assigntypes.h"
#include "cc_parseutil.h"
#include "cc_stubs.h"

// Members are built in the order the header declares them, with links_ first because default
// initializers such as the decoder's read it. Some parts receive references to members built
// later: emissionServices gets transfers, mover gets converter, and expressions gets
// typeNameReader and textExpressions. A constructor here may store such a reference but must not
// call through it. Both expression compilers get the same calls and cofunctionCalls, so they work
// on one call state.
ParserCompilers::ParserCompilers(const ParserCompilerLinks& links)
    : links_(links),
      readingRecall(links.reading),
      emissionServices(links.emission, links.fixups, links.stubs, transfers),
      codegenLinks{.state = codegen, .output = links.output, .emission = emissionServices, .parsing = *this,
                   .switches = links.switches, .reporter = links.reporter, .diagnostics = links.diagnostics,
                   .bios = links.bios, .tags = links.tags, .symbols = links.routines},
      mover(codegenLinks, {.decoder = &decoder, .converter = &converter}),
      types(codegenLinks),
      converter(mover, links.checks),
      operatorCode(mover, converter),
      operators{.mover = mover, .converter = converter, .code = operatorCode},
      transferServices(links.emission, links.directories, links.stubs.conditions),
      transfers(codegenLinks, transferServices, *this),
      literals({.scan = links.scan, .cursor = links.cursor, .blocks = links.blocks, .reporter = links.reporter,
                .util = links.util, .pool = links.stubs, .parse = links.parse}),
      typeNames(links.symbols),
      expressions({.scan = links.scan, .cursor = links.cursor, .blocks = links.blocks, .reporter = links.reporter,
                   .symbols = links.symbols, .util = links.util, .literals = literals, .mover = mover,
                   .transfers = transfers, .operators = operators,
                   .trial = TrialLinks{.emission = links.emission, .fixups = links.fixups, .codegen = codegen,
                                       .records = links.records, .parse = links.parse},
                   .context = links.context, .typeNames = &typeNames, .typeNameReader = typeNameReader,
                   .waits = links.waits,
                   .calls = CallLinks{.state = calls, .cofunctions = cofunctionCalls, .reading = readingRecall,
                                      .environment = *this, .prototypes = prototypeSource,
                                      .cofunctionSteps = links.cofunctionSteps},
                   .sizeofOperands = textExpressions},
                  expressionState),
      declarations({.scan = links.scan, .cursor = links.cursor, .util = links.util, .reporter = links.reporter,
                    .symbols = links.symbols, .tags = links.tags, .types = types, .constants = constants,
                    .parse = links.parse, .function = links.function, .services = links.declarationServices,
                    .storage = links.storage, .recorder = links.recorder, .emission = emissionServices,
                    .converter = converter, .initializers = initializers},
                   declarationState),
      textExpressions({.cursor = links.cursor, .blocks = links.blocks, .reporter = links.reporter,
                       .symbols = links.symbols, .util = links.util, .literals = literals, .queries = types,
                       .emission = emissionServices, .switches = links.switches, .expressions = expressions,
                       .typeNames = typeNameReader, .context = links.context,
                       .calls = CallLinks{.state = calls, .cofunctions = cofunctionCalls, .reading = readingRecall,
                                          .environment = *this, .prototypes = prototypeSource,
                                          .cofunctionSteps = links.cofunctionSteps}}) {}

void ParserCompilers::Reset() {
    codegen.Reset();
    literals.Reset();
    // The settings are held by reference, so a changed option is picked up here and not in the
    // middle of a compilation.
    literals.SetLiteralSharing(links_.settings.StringLiteralOptimization);
    expressionState.Reset();
    calls.Reset();
    // Not a full reset like its neighbours, because this state outlives a compilation.
    cofunctionCalls.ForgetBlock();
    declarationState.Reset();
}

// The leading :: selects the free function; without it the method would call itself without end.
std::string ParserCompilers::FormatTypeText(const object& operand) { return ::FormatTypeText(operand); }

// Outside every costatement there is no data block, and nothing is loaded.
bool ParserCompilers::LoadCostateDataAddress() {
    if (!links_.costate.HasCostateContext()) return false;
    links_.costate.LoadCostateDataAddress();
    return true;
}

std::string ParserCompilers::MakeUniqueLabel(const char* base) { return links_.util.MakeUniqueLabel(base); }

bool ParserCompilers::FunctionHasIxFrame() {
    // These tests read the function's own attributes, not DefaultAttributes, which directives can
    // change.
    return (links_.parse.FunctionAttributes.second & kCodeUseIx) != 0;
}

// Any nonzero instance count means a cofunction, so 1 and 3 both give true.
bool ParserCompilers::InCofunction() { return CofunctionInstanceCount(links_.parse.FunctionAttributes) != 0; }

bool ParserCompilers::CompiledForSize() { return (links_.parse.FunctionAttributes.second & kCodeForSize) != 0; }

void ParserCompilers::ReportExpectedCharacter(char expected) { links_.util.ReportExpectedCharacter(expected); }

// Each mask belongs to one attribute byte: kCodeXmem to the first, kCodeUseIx and kCodeForSize to
// the second. A mask tested on the wrong byte still compiles but reads an unrelated bit.
bool ParserCompilers::FunctionInXmem() { return (links_.parse.FunctionAttributes.first & kCodeXmem) != 0; }
