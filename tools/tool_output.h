// How the command-line drivers end their standard output: a run whose
// results could not all be written there (a full disk, a closed file) says
// so on standard error, so that its caller never takes a cut result for a
// whole one.
#pragma once
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tool {

// Flushes standard output; false, after "tool: the standard output could
// not be written", when that or any earlier write to it failed.
inline bool FinishStandardOutput(const char* tool) {
    errno = 0;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
    if (errno != 0)
        std::fprintf(stderr, "%s: the standard output could not be written: %s\n", tool, std::strerror(errno));
    else
        std::fprintf(stderr, "%s: the standard output could not be written\n", tool);
    return false;
}

}  // namespace tool
