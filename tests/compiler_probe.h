// Reads what the compiler keeps of its latest compile for itself: the input
// it was given (its main file, the editor of the request), and the parts it
// hands its pieces.
#pragma once
#include "cc_compiler.h"

class CompilerProbe {
public:
    static const CompileInput& Input(const Compiler& compiler) { return compiler.input_; }
    // The statement line table as the compile feeds it, the line sources,
    // and the run flags that decide which table a statement goes to.
    static WatchSilencedLineTable& StatementLines(Compiler& compiler) { return compiler.statementLines_; }
    static CompileLineSources& LineSources(Compiler& compiler) { return compiler.lineSources_; }
    static CompileRunFlags& RunFlags(Compiler& compiler) { return compiler.runFlags_; }
};
