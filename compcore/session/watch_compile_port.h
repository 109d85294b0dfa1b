// The session's compiler as the debugger's watch expressions use it: the
// function the program stopped in is found in the program symbol map, the
// compiler compiles the expression in that function's scope, and the watch
// code cache is placed, moved and flushed here. Where flushed code goes (the
// board's memory) and when a compile counts as running are the debugger's.
//
//   WatchCompilePort& port = session.WatchCompile();
//   ADDR24 scope; bool usedMain;
//   port.Compile("counter", programCounter, "main.c", boardImage, scope, usedMain);
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "cc_addr24.h"

class Compiler;
class EmitCache;
class ImageSink;
struct DeclarationAttributes;

class WatchCompilePort {
public:
    explicit WatchCompilePort(Compiler& compiler) : compiler_(compiler) {}

    // Where the next watch's code goes.
    ADDR24 CodeAddress();
    // Compiles the expression in the scope of the function holding the
    // program counter (main's when none holds it or there is no program
    // counter: `usedMain` says so), the source read from `executionFile`;
    // the code flushed goes to `output`. `scope` is the host function's code
    // start. The compile's result word; xWatch 5064 when not even main can
    // host it.
    int Compile(const std::string& text, std::optional<ADDR24> programCounter, const std::string& executionFile,
                ImageSink& output, ADDR24& scope, bool& usedMain);
    void MoveCode(ADDR24 address);
    // Back to the start of the watch code region (the window's when none).
    void ResetCode();
    void Flush(ImageSink& output);
    // The code start of the function holding the address, 0 when none does.
    ADDR24 FunctionScopeAt(ADDR24 address);
    // The name of a global tag ("" for a function's own, gone with its end).
    std::string TagNameOf(int typeCode);

private:
    uint16_t RunFlagsOf(const DeclarationAttributes& attributes) const;
    EmitCache& WatchCode();

    Compiler& compiler_;
};
