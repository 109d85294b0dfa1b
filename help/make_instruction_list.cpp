// Writes the help page listing the instructions of both processors in
// alphabetical order, made from the assembler's own instruction tables, so
// the page always lists what the assembler accepts.
#include <cstdio>
#include <map>
#include <string>

#include "cc_asmtab.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_instruction_list <output.html>\n");
        return 2;
    }
    // mnemonic -> bit 1 Z180, bit 2 Tarvex
    std::map<std::string, int> processors;
    const struct {
        int cpu;
        int bit;
    } sets[] = {{kCpuZ180, 1}, {kCpuTarvex, 2}};
    for (const auto& set : sets) {
        const InstructionSet* table = InstructionSetFor(set.cpu);
        if (!table) return 1;
        for (int i = 0; i < table->rowCount; ++i) processors[table->rows[i].mnemonic] |= set.bit;
    }
    std::FILE* out = std::fopen(argv[1], "w");
    if (!out) return 1;
    std::fputs("<!DOCTYPE html>\n<html lang=\"en\">\n<head><meta charset=\"utf-8\">"
               "<title>Alphabetical List of Instructions - Velmora Help</title></head>\n<body>\n"
               "<h1>Alphabetical List of Instructions</h1>\n"
               "<p>The instructions the assembler accepts between #asm and #endasm, and which processor has "
               "each.</p>\n<table>\n<tr><th>Instruction</th><th>Z180</th><th>Tarvex</th></tr>\n",
               out);
    for (const auto& [mnemonic, bits] : processors)
        std::fprintf(out, "<tr><td><code>%s</code></td><td>%s</td><td>%s</td></tr>\n", mnemonic.c_str(),
                     bits & 1 ? "yes" : "", bits & 2 ? "yes" : "");
    std::fputs("</table>\n<p><a href=\"vlw.html\">Help contents</a></p>\n</body>\n</html>\n", out);
    return std::fclose(out) == 0 ? 0 : 1;
}
