// The compiler follows nesting in a program's text (an expression inside
// parentheses, a chain of assignments or conditionals, a block inside a
// block, a structure defined inside another) by recursion, one set of frames
// a level. Where a level begins it checks that the stack still has the room
// that the work below one level may take; with less, the compile ends with a
// fatal error at the cursor (496 in an expression, 497 in a block, statement
// or structure definition) instead of running off the stack.
#pragma once
#include <cstddef>

#include "message_ids.h"

class MessageReporter;

// What a level may need below its check: a parse of the rest of the text by
// the generated expression parser (held to 1 MB of stack), the code
// generation of one operator, the message and the unwinding after it.
inline constexpr std::size_t kNestingStackReserve = 1536 * 1024;

// Ends the compilation with the fatal error `tooDeep` when less than the
// reserve is left.
void CheckNestingRoom(MessageReporter& reporter, MessageId tooDeep = kMsgExpressionTooDeep);
