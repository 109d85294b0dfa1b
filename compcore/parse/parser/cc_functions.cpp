/*
 * Builds the statement, control-flow, costatement, cofunction, return, label, assembly and
 * function-definition compilers as members of one object and joins them. Most take references to
 * the owner's services and to members built before them. The statement compiler is needed by
 * several of the others and must also reach them, so the links back to it are made in the
 * constructor body, once both ends exist. Reset then prepares the parts that carry state from one
 * compilation to the next and must run before each of them.
 */
#include "cc_functions.h"

#include "cc_parseglue.h"

// The initializers follow the declaration order in the class, and that order matters: exit takes
// code and cofunctions, returns takes exit, and definitions takes frames, statements, exit, code
// and cofunctions, so each stands after what it uses. pool is only a reference to the prototypes
// in the parser's compilers, not a second pool. statements gets this object twice, as its
// expression compiler and as its sources, and must not call either while it is being built. The
// links are references, so the objects behind them must outlive this one.
FunctionCompilers::FunctionCompilers(const FunctionCompilerLinks& links)
    : links_(links),
      pool(links.compilers.prototypes),
      frames({.symbols = links.symbols, .reporter = links.reporter, .function = links.function, .parse = links.parse,
              .types = links.compilers.types, .settings = links.settings, .storage = links.storage, .map = links.map},
             pool),
      statements({.scan = links.scan, .util = links.util, .parse = links.parse, .function = links.function,
                  .emission = links.retry, .expressions = *this, .sources = *this}),
      controlCode(links.emission, links.compilers.codegenLinks.emission, links.fixups, links.compilers.expressions,
                  links.marks, links.compilers.CodeTrialLinks()),
      control({.scan = links.scan, .util = links.util, .reporter = links.reporter, .parse = links.parse,
               .function = links.function, .statements = statements, .emission = controlCode,
               .reading = links.compilers.readingRecall}),
      switchCode(links.emission, links.compilers.expressions, links.compilers.mover, links.compilers.converter,
                 links.compilers.transfers),
      switches({.scan = links.scan, .util = links.util, .reporter = links.reporter, .parse = links.parse,
                .statements = statements, .jumps = controlCode, .emission = switchCode,
                .constants = links.compilers.constants}),
      costateCode(links.emission, links.compilers.emissionServices, links.fixups, links.compilers.mover,
                  links.compilers.expressions),
      costate({.scan = links.scan, .cursor = links.cursor, .util = links.util, .reporter = links.reporter,
               .parse = links.parse, .function = links.function, .symbols = links.symbols, .tags = links.tags,
               .statements = statements, .emission = costateCode}),
      code({.emission = links.emission, .fixups = links.fixups, .directories = links.directories,
            .stubs = links.stubs, .codegen = links.compilers.codegenLinks, .mover = links.compilers.mover,
            .symbols = links.symbols, .parse = links.parse, .function = links.function, .chains = links.chains,
            .marks = links.marks, .diagnostics = links.diagnostics}),
      costateLink(costate),
      cofunctionCode({.emission = links.emission, .fixups = links.fixups, .mover = links.compilers.mover,
                      .converter = links.compilers.converter, .expressions = links.compilers.expressions,
                      .chains = links.chains, .environment = links.environment}),
      cofunctions({.scan = links.scan, .util = links.util, .reporter = links.reporter, .symbols = links.symbols,
                   .parse = links.parse, .function = links.function, .statements = statements,
                   .costates = costateLink, .emission = cofunctionCode, .slice = cofunctionCode}),
      exit(links.function, links.parse, links.util, code, cofunctions),
      returnCode(links.compilers.expressions, links.compilers.mover, links.compilers.converter,
                 links.compilers.transfers, links.compilers.codegen, links.function, links.settings),
      returns({.util = links.util, .reporter = links.reporter, .parse = links.parse, .function = links.function,
               .code = returnCode, .exit = exit}),
      labelCode(links.emission, links.compilers.codegenLinks.emission, links.fixups),
      labels({.scan = links.scan, .cursor = links.cursor, .util = links.util, .reporter = links.reporter,
              .symbols = links.symbols, .parse = links.parse, .function = links.function,
              .reading = links.compilers.readingRecall, .emission = labelCode}),
      asmStatements(links.scan, links.util, links.reporter, links.parse, links.sources, links.topLevel, code),
      definitions({.scan = links.scan, .cursor = links.cursor, .util = links.util, .reporter = links.reporter,
                   .symbols = links.symbols, .tags = links.tags, .parse = links.parse, .function = links.function,
                   .declarations = links.compilers.declarations, .frames = frames, .statements = statements,
                   .exit = exit, .code = code, .records = links.records, .environment = links.environment,
                   .watch = links.watch, .cofunctions = cofunctions}) {
    // asmStatements needs code, which is built long after statements, so it cannot be passed to
    // the constructor of statements.
    statements.ConnectAsm(asmStatements);
    // Connecting has to wait until here because statements is built before all six of these.
    // control, switches, costate and cofunctions already hold statements through their links;
    // returns and labels are given it only now.
    control.ConnectTo(statements);
    returns.ConnectTo(statements);
    labels.ConnectTo(statements);
    switches.ConnectTo(statements);
    costate.ConnectTo(statements);
    cofunctions.ConnectTo(statements);
}

// Both arguments concern the prototype pool alone; definitions and cofunctions are reset in the
// same way for a BIOS and for a program. The connections made in the constructor stay as they are.
void FunctionCompilers::Reset(int prototypeEntries, bool forBios) {
    // This is the pool that the parser's compilers use, so setting it up here also changes what
    // they see when compiling calls.
    pool.SetUp(prototypeEntries, forBios);
    definitions.Reset();
    cofunctions.Reset();
}

// statements reaches this through the StatementSources interface, and the call is passed on to the
// owner's sources.
void FunctionCompilers::ReportUnclosedBlocks() { links_.sources.ReportUnclosedBlocks(); }
