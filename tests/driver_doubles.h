// Stand-ins shared by the tests that compile through the driver: no board,
// no progress box, the fixture set's folder, and a compile's diagnostics as
// one text for failure messages.
#pragma once

#include <cstdlib>
#include <string>

#include "cc_compiler.h"
#include "progress.h"

using NoBoard = NoBoardInfo;
using NoProgress = vl::SilentProgressText;

inline std::string FixtureDirectory() {
    const char* data = std::getenv("VLW_TEST_DATA");
    return std::string(data ? data : "tests/data") + "/target";
}

inline std::string DiagnosticMessages(const Diagnostics& diagnostics) {
    std::string text;
    for (const sError* e = diagnostics.list.head.get(); e; e = e->next.get()) text += e->message + "\n";
    return text;
}

inline std::string DiagnosticMessages(const Compiler& compiler) {
    return DiagnosticMessages(compiler.frontEnd.diagnostics);
}
