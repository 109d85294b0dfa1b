// A suite of cases over run-time routines called directly on a processor's
// model: one program whose main calls every routine of the list (so that
// each is in the image), compiled once for the suite, and one model that
// every call runs on (the routines keep no state between calls).
//   struct IntRoutines {
//       static constexpr const char* kFile = "routines.c";
//       static constexpr auto& kNames = kRoutineNames;
//       static constexpr long kStepLimit = 200'000;
//       static constexpr ExecCpu kCpu = ExecCpu::Z180;
//   };
//   class Routines : public RoutineSuite<IntRoutines> {};
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "exec_harness.h"

template <class List>
class RoutineSuite : public testing::Test {
protected:
    static constexpr ExecCpu kCpu = List::kCpu;
    using Model = std::conditional_t<kCpu == ExecCpu::Tarvex, TarvexModel, Z180Model>;

    static void SetUpTestSuite() {
        std::string text = "main()\n{\n#asm\n\tjp routines_end\n";
        for (const char* name : List::kNames) text += std::string("\tcall ") + name + "\n";
        text += "routines_end:\n#endasm\n}\n";
        harness_ = new ExecHarness(kCpu);
        program_ = new CompiledProgram(harness_->CompileText(List::kFile, text));
    }
    static void TearDownTestSuite() {
        model_.reset();
        delete program_;
        delete harness_;
    }
    void SetUp() override { ASSERT_TRUE(program_->compiled) << program_->diagnostics; }

    RoutineResult Call(const std::string& name, const RoutineCall& call) {
        const std::optional<uint16_t> address = program_->Symbol(name);
        EXPECT_TRUE(address.has_value()) << name;
        if (!model_) {
            if constexpr (kCpu == ExecCpu::Tarvex)
                model_ = harness_->LoadTarvex(*program_);
            else
                model_ = harness_->Load(*program_);
        }
        RoutineResult result = CallRoutine(*model_, address.value_or(0), call, List::kStepLimit);
        EXPECT_TRUE(result.returned) << name;
        return result;
    }
    static uint32_t BcDe(const RoutineResult& r) { return static_cast<uint32_t>(r.bc) << 16 | r.de; }
    static bool ZeroFlag(const RoutineResult& r) { return (r.af & Z180Model::kZero) != 0; }  // the same bit on both

    static inline ExecHarness* harness_ = nullptr;
    static inline CompiledProgram* program_ = nullptr;
    static inline std::unique_ptr<Model> model_;
};

// Names the typed suites' instances by their processor.
struct RoutineCpuName {
    template <class List>
    static std::string GetName(int) {
        return List::kCpu == ExecCpu::Tarvex ? "Tarvex" : "Z180";
    }
};
