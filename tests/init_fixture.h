// Top-level declarations compiled item by item over the declaration rig
// (the real expression compiler, literal pool, fixups and caches):
// initialiser bytes land in the root code cache (the constants destination)
// from its origin 0x4000 on; root variables are handed out downwards from
// 0xC000.
//
//   InitRig r;
//   r.CompileText({"const int a[5] = {1, 2};"});
//   r.w.CodeHex()                 -> "01 00 02 00 00 00 00 00 00 00"
//   r.Symbol("a")->Values()[0], r.w.Count(492), r.MessageText()
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "decl_fixture.h"

struct InitRig : DeclRig {
    // Each line's declarations, item by item as the top level reads them:
    // the item's string literals are placed after it. At the end the
    // names still unresolved are reported, unless `close` is false.
    void CompileText(const std::vector<std::string>& lines, bool close = true) {
        expr.Load(lines);
        for (int guard = 0; guard < 1000; ++guard) {
            util.SkipBlanks();
            if (!scan.ScanCursor || *scan.ScanCursor == '\0') break;
            if (*scan.ScanCursor == '#' && directive) {
                directive();
                continue;
            }
            if (!decl.CompileDeclarations(true)) break;
            w.stubs.FlushPendingStubsAndStrings();
        }
        if (close) w.CloseScopes();
    }
    const symbol* Symbol(const char* name) const { return symbols.PeekSymbol(symbols.global, name); }
    // Every diagnostic, one a line.
    std::string MessageText() const {
        std::string text;
        for (const std::string& m : w.Messages()) text += m + "\n";
        return text;
    }

    RealEmitWorld& w = expr.w;
    TextFeed& feed = expr.feed;
    LiteralReader& literals = expr.literals;
    std::function<void()> directive;  // a line that starts with '#'
};
