/*
 * Evaluates directive expressions with a full set of the parser's compilers whose code goes to the
 * null cache. The constructor wires them to this object, which answers many of their interfaces
 * itself, and sets the tables up once. Each evaluation then selects the null cache and hands over
 * to the directive expression compiler.
 */
#include "cc_dirvalue.h"

// Members are built in the order the class declares them, not in the order of this list. emission_
// comes before image_, which needs emission_.window, so emission_ may bind image_ while it is
// being constructed but must not use it yet. compilers_ is declared last because its links refer
// to nearly all the others.
DirectiveValueCompiler::DirectiveValueCompiler(CompilerFrontEnd& frontEnd)
    : frontEnd_(frontEnd),
      symbolServices_(frontEnd.reporter, frontEnd.scan, frontEnd.diagnostics),
      symbols_(symbolServices_, symbolServices_, CharClassMasks(frontEnd.scan.CharClassTable)),
      emission_({.reporter = frontEnd.reporter, .scan = frontEnd.scan, .image = image_, .target = image_,
                 .lines = *this, .opcodeHook = opcodeHook_, .retry = retry_, .padding = padding_, .memory = memory_}),
      fixups_(emission_, directories_, frontEnd.diagnostics, frontEnd.reporter, *this),
      util_({.scan = frontEnd.scan, .cursor = frontEnd.preprocessorScan, .blocks = frontEnd.blocks,
             .reporter = frontEnd.reporter, .diagnostics = frontEnd.diagnostics, .state = parseState_, .marks = *this,
             .line = expandedLine_}),
      compilers_({.scan = frontEnd.scan, .cursor = frontEnd.preprocessorScan, .blocks = frontEnd.blocks,
                  .reporter = frontEnd.reporter, .diagnostics = frontEnd.diagnostics, .symbols = symbols_,
                  .tags = tags_, .routines = routines_, .emission = emission_, .fixups = fixups_,
                  .directories = directories_, .stubs = stubs_, .output = *this, .switches = *this, .bios = *this,
                  .checks = checks_, .settings = frontEnd.settings, .parse = parseState_, .util = util_,
                  .function = function_, .records = *this, .context = *this, .declarationServices = *this,
                  .storage = *this, .recorder = *this, .waits = *this, .costate = *this,
                  .reading = ReadingParts{.scan = frontEnd.scan, .reader = frontEnd.reader,
                                          .sources = frontEnd.sources, .conditions = frontEnd.conditions,
                                          .blocks = frontEnd.blocks, .expander = frontEnd.expander,
                                          .services = frontEnd.Services()},
                  .cofunctionSteps = noCofunctionSteps_}) {
    symbols_.SetUp(SymbolTables::kDefaultSymbols, true);
    tags_.AllocateTagTables();
    parseState_.SetUpTables();
    fixups_.InitFixupTables();
    fixups_.FixupsEnabled = 0;  // nothing is placed, so nothing is patched
    compilers_.Reset();
    SelectNullCache();
}

// The second slot is copied from the first, so the code cache must be set before the constants
// destination.
void DirectiveValueCompiler::SelectNullCache() {
    CacheSlots& slots = emission_.slots;
    slots.CurrentCodeCache = &emission_.NullCacheObject();
    slots.ConstantsDestination = slots.CurrentCodeCache;
}

int32_t DirectiveValueCompiler::EvaluateConstantExpression() {
    // Selected again on each call, so that a value does not depend on where the slots pointed
    // after the previous one.
    SelectNullCache();
    return compilers_.directiveExpressions.EvaluateConstantExpression();
}

// The caller owns the evaluator, which keeps a reference to frontEnd, so the front end must
// outlive it.
std::unique_ptr<DirectiveExpressionEvaluator> MakeDirectiveValueCompiler(CompilerFrontEnd& frontEnd) {
    return std::make_unique<DirectiveValueCompiler>(frontEnd);
}
