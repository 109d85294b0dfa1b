/*
 * Computes the value of a directive's constant expression by running the regular expression
 * compiler over private symbol, tag, parse and fixup tables, while scanning and reporting stay
 * with the front end. Both cache slots point at one null cache, so the code an evaluation
 * generates goes there. The constructor sets up the tables, and each evaluation selects the null
 * cache again before it compiles.
 */
#include "cc_dirvalue.h"

DirectiveValueCompiler::DirectiveValueCompiler(CompilerFrontEnd& frontEnd)
    : frontEnd_(frontEnd),
      symbolServices_(frontEnd.reporter, frontEnd.scan, frontEnd.diagnostics),
      symbols_(symbolServices_, symbolServices_, CharClassMasks(frontEnd.scan.CharClassTable)),
      emission_({frontEnd.reporter, frontEnd.scan, image_, image_, *this, opcodeHook_, retry_, padding_, memory_}),
      fixups_(emission_, directories_, frontEnd.diagnostics, frontEnd.reporter, *this),
      util_({frontEnd.scan, frontEnd.preprocessorScan, frontEnd.blocks, frontEnd.reporter, frontEnd.diagnostics,
             parseState_, *this, *this}),
      compilers_({frontEnd.scan, frontEnd.preprocessorScan, frontEnd.blocks, frontEnd.reporter, frontEnd.diagnostics,
                  symbols_, tags_, routines_, emission_, fixups_, directories_, stubs_, *this, *this, *this, checks_,
                  frontEnd.settings, parseState_, util_, function_, *this, *this, *this, *this, *this, *this,
                  ReadingParts{frontEnd.scan, frontEnd.reader, frontEnd.sources, frontEnd.conditions, frontEnd.blocks,
                               frontEnd.expander, frontEnd.Services()},
                  noCofunctionSteps_}) {
    // The tables must stand before compilers_.Reset() runs, because the compilers were built with
    // references to them.
    symbols_.SetUp(SymbolTables::kDefaultSymbols, true);
    tags_.AllocateTagTables();
    parseState_.SetUpTables();
    fixups_.InitFixupTables();
    fixups_.FixupsEnabled = 0;  // nothing is placed, so nothing is patched
    compilers_.Reset();
    SelectNullCache();
}

void DirectiveValueCompiler::SelectNullCache() {
    CacheSlots& slots = emission_.slots;
    slots.CurrentCodeCache = &emission_.NullCacheObject();
    // Reads the slot assigned just above, so this order keeps code and constants in the same null
    // cache.
    slots.ConstantsDestination = slots.CurrentCodeCache;
}

int32_t DirectiveValueCompiler::EvaluateConstantExpression() {
    // Selected per call, so the result does not depend on which cache an earlier compile left in
    // the slots.
    SelectNullCache();
    return compilers_.directiveExpressions.EvaluateConstantExpression();
}

// The caller owns the evaluator, which goes on reading through frontEnd, so frontEnd must outlive
// it.
std::unique_ptr<DirectiveExpressionEvaluator> MakeDirectiveValueCompiler(CompilerFrontEnd& frontEnd) {
    return std::make_unique<DirectiveValueCompiler>(frontEnd);
}
