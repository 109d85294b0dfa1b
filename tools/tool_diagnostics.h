// How the command-line drivers print a compile's diagnostics on standard
// error: "kind file:line:column: text", one entry a line.
#pragma once
#include <cstdio>
#include <cstring>
#include <string>

#include "cc_er.h"
#include "cc_file.h"
#include "resources.h"

namespace tool {

inline const char* KindName(int16_t kind) {
    switch (kind) {
        case kDiagnosticError: return "error";
        case kDiagnosticSeriousWarning: return "serious warning";
        case kDiagnosticTrivialWarning: return "trivial warning";
        default: return "note";
    }
}

// The entry's text without the file name and kind that the list composed in.
inline std::string EntryText(const sError& entry) {
    const MessageId format = entry.kind == kDiagnosticError ? kMsgErrorFormat : kMsgWarningFormat;
    const std::string prefix = FormatNumbered(format, FileNameOf(entry.file), "");
    if (entry.message.rfind(prefix, 0) == 0) return entry.message.substr(prefix.size());
    return entry.message;
}

// A message quoting bytes of a file that is no text (a name made of them,
// say) shows each byte that is not printable ASCII as \xNN, so that one
// entry stays one readable line.
inline std::string Printable(const std::string& text) {
    std::string shown;
    for (unsigned char c : text) {
        if (c >= 0x20 && c < 0x7F) {
            shown += static_cast<char>(c);
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", c);
            shown += escape;
        }
    }
    return shown;
}

// An entry made while no source was read carries the list's stand-in file
// name and no real position: it is printed without either.
inline void PrintDiagnostic(const sError& entry) {
    if (entry.file == GetResourceString(kMsgNoFileName)) {
        std::fprintf(stderr, "%s: %s\n", KindName(entry.kind), Printable(EntryText(entry)).c_str());
        return;
    }
    std::fprintf(stderr, "%s %s:%d:%d: %s\n", KindName(entry.kind), FileNameOf(entry.file).c_str(), entry.line,
                 entry.column, Printable(EntryText(entry)).c_str());
}

inline void PrintDiagnostics(const Diagnostics& diagnostics) {
    for (const sError* e = diagnostics.list.head.get(); e; e = e->next.get()) PrintDiagnostic(*e);
}

}  // namespace tool
