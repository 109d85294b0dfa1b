/*
 * Assembles the compilers for function definitions and the statements in their bodies around one
 * shared statement compiler. Each kind of statement has a parsing part and mostly a code part that
 * emits for it; the parsing part is built with a reference to the statement compiler and then
 * connected back to it. Definitions draw on frames, statements and exit code, and all parts share
 * the parse state and function record from the links. Reset prepares the parts that carry state
 * between compilations.
 */
#include "cc_functions.h"

#include "cc_parseglue.h"

// The statement compiler gets this object as both its expression and its source interface.
// Cofunctions reach costatements through costateLink, and cofunctionCode is passed twice because
// it fills two roles there. The function exit takes cofunctions as well as code, and returns take
// that same exit, so a change to exit code reaches return statements and the end of a definition
// alike.
FunctionCompilers::FunctionCompilers(const FunctionCompilerLinks& links)
    : links_(links),
      pool(links.compilers.prototypes),
      frames({links.symbols, links.reporter, links.function, links.parse, links.compilers.types, links.settings,
              links.storage, links.map},
             pool),
      statements({.scan = links.scan, .util = links.util, .parse = links.parse, .function = links.function,
                  .emission = links.retry, .expressions = *this, .sources = *this}),
      controlCode(links.emission, links.compilers.codegenLinks.emission, links.fixups, links.compilers.expressions,
                  links.marks, links.compilers.CodeTrialLinks()),
      control({links.scan, links.util, links.reporter, links.parse, links.function, statements, controlCode,
               links.compilers.readingRecall}),
      switchCode(links.emission, links.compilers.expressions, links.compilers.mover, links.compilers.converter,
                 links.compilers.transfers),
      switches({links.scan, links.util, links.reporter, links.parse, statements, controlCode, switchCode,
                links.compilers.constants}),
      costateCode(links.emission, links.compilers.emissionServices, links.fixups, links.compilers.mover,
                  links.compilers.expressions),
      costate({links.scan, links.cursor, links.util, links.reporter, links.parse, links.function, links.symbols,
               links.tags, statements, costateCode}),
      code({links.emission, links.fixups, links.directories, links.stubs, links.compilers.codegenLinks,
            links.compilers.mover, links.symbols, links.parse, links.function, links.chains, links.marks,
            links.diagnostics}),
      costateLink(costate),
      cofunctionCode({links.emission, links.fixups, links.compilers.mover, links.compilers.converter,
                      links.compilers.expressions, links.chains, links.environment}),
      cofunctions({links.scan, links.util, links.reporter, links.symbols, links.parse, links.function, statements,
                   costateLink, cofunctionCode, cofunctionCode}),
      exit(links.function, links.parse, links.util, code, cofunctions),
      returnCode(links.compilers.expressions, links.compilers.mover, links.compilers.converter,
                 links.compilers.transfers, links.compilers.codegen, links.function, links.settings),
      returns({links.util, links.reporter, links.parse, links.function, returnCode, exit}),
      labelCode(links.emission, links.compilers.codegenLinks.emission, links.fixups),
      labels({links.scan, links.cursor, links.util, links.reporter, links.symbols, links.parse, links.function,
              links.compilers.readingRecall, labelCode}),
      asmStatements(links.scan, links.util, links.reporter, links.parse, links.sources, links.topLevel, code),
      definitions({links.scan, links.cursor, links.util, links.reporter, links.symbols, links.tags, links.parse,
                   links.function, links.compilers.declarations, frames, statements, exit, code, links.records,
                   links.environment, links.watch, cofunctions}) {
    // The parts refer to each other, so the links back are made here, after all members exist. A
    // statement compiler that is built but not connected would never be reached from the shared
    // one.
    statements.ConnectAsm(asmStatements);
    control.ConnectTo(statements);
    returns.ConnectTo(statements);
    labels.ConnectTo(statements);
    switches.ConnectTo(statements);
    costate.ConnectTo(statements);
    cofunctions.ConnectTo(statements);
}

// Only the pool, the definitions and the cofunctions are reset here; the connections made in the
// constructor stay valid. The expression side belongs to links.compilers and is not reset by this
// call.
void FunctionCompilers::Reset(int prototypeEntries, bool forBios) {
    pool.SetUp(prototypeEntries, forBios);
    definitions.Reset();
    cofunctions.Reset();
}

void FunctionCompilers::ReportUnclosedBlocks() { links_.sources.ReportUnclosedBlocks(); }
