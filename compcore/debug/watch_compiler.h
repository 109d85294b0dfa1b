// The watch compile over the real compiler: the function the program stopped
// in is found in the program symbol map, the compiler compiles the
// expression in its scope, and the watch code goes straight to the board's
// memory as it is flushed.
//
//   DriverWatchCompiler compiler(session.TheCompiler(), requests, [&] { return run.ExecutionPoint().file; });
//   WatchEnvironment environment(requests, compiler, boxes);
#pragma once
#include <functional>
#include <string>

#include "cc_emitseams.h"
#include "cc_vocab.h"
#include "target_requests.h"
#include "watches.h"

class Compiler;
class EmitCache;

class DriverWatchCompiler final : public WatchCompiler {
public:
    // `executionFile` names the source of the execution point: the file a
    // watch compile reads when no editor lookup is set on the compiler.
    DriverWatchCompiler(Compiler& compiler, TargetRequests& requests, std::function<std::string()> executionFile)
        : compiler_(compiler), board_(requests), executionFile_(std::move(executionFile)) {}

    ADDR24 WatchCodeAddress() override;
    int CompileWatchExpression(const std::string& text, ADDR24 programCounter, ADDR24& scope,
                               bool& usedMain) override;
    void MoveWatchCodeCache(ADDR24 address) override;
    void ResetWatchCodeCache() override;
    void FlushWatchCaches() override;
    ADDR24 FunctionScopeAt(ADDR24 address) override;
    std::string TagNameOf(int typeCode) override;
    // A watch expression is being compiled now.
    bool Compiling() const { return compiling_; }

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

    uint16_t RunFlagsOf(const DeclarationAttributes& attributes) const;
    EmitCache& WatchCode();

    Compiler& compiler_;
    BoardImage board_;
    std::function<std::string()> executionFile_;
    bool compiling_ = false;
};
