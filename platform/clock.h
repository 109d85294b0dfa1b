// Millisecond clock. Only differences between two readings mean anything.
#pragma once
#include <cstdint>

uint32_t CurrentMilliseconds();
