#include "session_program.h"

#include "cc_compiler.h"

uint16_t SessionProgram::ProgramExitAddress() {
    const symbol* exit = compiler_.symbols.PeekSymbol(compiler_.symbols.global, ProgramSymbolMap::kExitSymbol);
    // A root address: its logical part is the address itself.
    return exit ? Addr24Offset(exit->address) : compiler_.programSymbols.ProgramExitAddress;
}

const std::vector<ADDR24>& SessionProgram::FunctionStartList() { return compiler_.FunctionStartList; }
