// The parts behind a compile session's façade, for tests that check what a
// compile left inside the compiler (image bytes, the window, caches, macros)
// or set up a state no compile reaches in a test's time. Product code reads
// a compile through the session's own members only.
//
//   Compiler& compiler = CompileSessionProbe::CompilerOf(app.Session());
//
// The environment's test programs reach the compiler's own headers through
// here and the rigs under tests/ only: a file under gui/ includes no driver
// header, a test's no more than the product's.
#pragma once
#include "compile_session.h"
#include "compile_session_parts.h"

class CompileSessionProbe {
public:
    static Compiler& CompilerOf(CompileSession& session) { return session.parts_->compiler; }
    static CompileDriver& DriverOf(CompileSession& session) { return session.parts_->driver; }
    // Where a download streams the image (the loader copies it into place).
    static constexpr uint32_t kDownloadSecondHalf = ProgramDownload::kSecondHalf;
};
