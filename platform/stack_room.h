// How much of the calling thread's stack is still free. Code that recurses
// as deep as a user's text nests (the compiler's expression levels) asks it
// to stop with a message while the stack still has room for that message,
// instead of running off the stack's end.
#pragma once
#include <cstddef>

namespace vl {

// Bytes between the caller's frame and the low end of the calling thread's
// stack (stacks grow downward here); the largest size when the system does
// not tell where the stack ends.
std::size_t StackLeft();

}  // namespace vl
