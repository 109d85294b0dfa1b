// The executable lock: while the environment runs it keeps its own program
// file open with a shared lock, so that nobody replaces it underneath. Every
// file write of the editor and the open-file dialog give it up for their
// duration and take it again.
#pragma once
#include <string>

namespace vl {

inline constexpr int kNoLock = -1;

// The process's one lock slot (kNoLock when nothing is held).
int& ExecutableLockSlot();

// The path of the running program (/proc/self/exe resolved).
std::string ProgramFilePath();

// Returns the descriptor in the slot when one is held. Otherwise opens the
// existing program file read-only (close-on-exec) with a shared lock and
// stores the descriptor in the slot. On failure the slot stays kNoLock and
// xFileOpen 5021 (no file name) is thrown.
int AcquireExecutableLock(int& slot, const std::string& programPath);
// Closes the descriptor in the slot, if one is held, and empties the slot.
void ReleaseExecutableLock(int& slot);

}  // namespace vl
