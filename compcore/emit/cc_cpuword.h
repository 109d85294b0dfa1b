// The target CPU word: which processor code is made for. Emission, the
// assembler and the disassembler select their tables by it.
#pragma once
#include <cstdint>

enum TargetCpuWordValue : int32_t {
    kCpuZ180 = 0,
    kCpuTarvex = 1,
};
