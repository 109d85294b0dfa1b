// The small program the parse tests compile statements in: "int x, c;" and
// a root function holding the statements (on the Tarvex, x lands at 0xDFFD
// and c at 0xDFFB), and the bytes of the statements they use most.
#pragma once

#include <string>

#include "compile_harness.h"

namespace statement_bytes {

inline constexpr const char* kLoadC = "2A FB DF";            // ld hl,(c)
inline constexpr const char* kTestC = "2A FB DF CC";         // ld hl,(c) and its truth test
inline constexpr const char* kLoadX = "2A FD DF";            // ld hl,(x)
inline constexpr const char* kTestX = "2A FD DF CC";         // ld hl,(x) and its truth test
inline constexpr const char* kStore1 = "21 01 00 22 FD DF";  // x = 1
inline constexpr const char* kStore2 = "21 02 00 22 FD DF";  // x = 2

}  // namespace statement_bytes

// The statements compiled as the body of "root void f(void)" after the
// declarations, without debug code.
inline CompileResult CompileBody(CompileHarness& harness, const std::string& body) {
    return harness.Compile("#nodebug\nint x, c;\nroot void f(void) { " + body + " }\n", TarvexOptions());
}
