// The compiler follows nesting in a program's text (an expression inside
// parentheses, a chain of assignments or conditionals) by recursion, one set
// of frames a level. Where a level begins it checks that the stack still has
// the room that the work below one level may take; with less, the compile
// ends with error 496 at the cursor instead of running off the stack.
#pragma once
#include <cstddef>

class MessageReporter;

// What a level may need below its check: a parse of the rest of the text by
// the generated expression parser (held to 1 MB of stack), the code
// generation of one operator, the message and the unwinding after it.
inline constexpr std::size_t kNestingStackReserve = 1536 * 1024;

// Ends the compilation (fatal error 496) when less than the reserve is left.
void CheckNestingRoom(MessageReporter& reporter);
