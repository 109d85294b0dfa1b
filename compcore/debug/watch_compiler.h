// Watch expressions compiled by the compile session: the session's watch
// port compiles in the scope of the function the program stopped in, and
// the watch code goes straight to the board's memory as it is flushed.
//
//   DriverWatchCompiler compiler(session.WatchCompile(), requests, [&] { return run.ExecutionPoint().file; },
//                                marks.compilingWatch);
//   WatchEnvironment environment(requests, run, compiler, boxes);
#pragma once
#include <functional>
#include <string>

#include "cc_emitseams.h"
#include "target_requests.h"
#include "watch_compile_port.h"
#include "watches.h"

class DriverWatchCompiler final : public WatchCompiler {
public:
    // `executionFile` names the source of the execution point: the file a
    // watch compile reads when no editor lookup is set on the compiler.
    // `compiling` is set for as long as an expression is being compiled.
    DriverWatchCompiler(WatchCompilePort& port, TargetRequests& requests, std::function<std::string()> executionFile,
                        bool& compiling)
        : port_(port), board_(requests), executionFile_(std::move(executionFile)), compiling_(compiling) {}

    ADDR24 WatchCodeAddress() override { return port_.CodeAddress(); }
    int CompileWatchExpression(const std::string& text, std::optional<ADDR24> programCounter, ADDR24& scope,
                               bool& usedMain) override;
    void MoveWatchCodeCache(ADDR24 address) override { port_.MoveCode(address); }
    void ResetWatchCodeCache() override { port_.ResetCode(); }
    void FlushWatchCaches() override { port_.Flush(board_); }
    ADDR24 FunctionScopeAt(ADDR24 address) override { return port_.FunctionScopeAt(address); }
    std::string TagNameOf(int typeCode) override { return port_.TagNameOf(typeCode); }

private:
    // Flushed watch code and watch data, written to the board's memory.
    class BoardImage final : public ImageSink {
    public:
        explicit BoardImage(TargetRequests& requests) : requests_(requests) {}
        void EmitImageBytes(uint16_t count, ADDR24 address, const uint8_t* bytes) override {
            requests_.WriteTargetMemory(address, count, bytes);
        }

    private:
        TargetRequests& requests_;
    };

    WatchCompilePort& port_;
    BoardImage board_;
    std::function<std::string()> executionFile_;
    bool& compiling_;
};
