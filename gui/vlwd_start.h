// The program's entry: the whole life of the IDE, from the command line to
// the exit code.
#pragma once

// Makes the QApplication, starts the environment and runs it; returns the
// exit code (0 when start-up failed, 2 without a display).
int OwlMain(int argc, char** argv);

namespace vl {

// True when Qt has a platform to show windows on: a display, or a platform
// chosen by QT_QPA_PLATFORM or "-platform".
bool HasDisplay(int argc, char** argv);

}  // namespace vl
