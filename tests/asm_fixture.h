// The assembler on its own stand-ins, for tests: assembles text as the
// assembler driver (vlwasm) does, read from a file through the front end a
// line at a time, and answers the bytes written and the diagnostics as
// "E774" / "W3032".
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cc_asmstandin.h"
#include "hex_text.h"
#include "number_evaluator.h"
#include "temp_folder.h"

class AsmRun {
public:
    explicit AsmRun(int cpu, uint16_t origin = 0) : bench(NumberEvaluator::Factory(), cpu, origin) {}

    // Assembles the lines as a program of their own and answers every byte
    // written so far, "3E 05". The diagnostics are the program's.
    std::string Assemble(const std::string& text) {
        AssembleProgram(text, [](uint16_t, uint32_t, uint32_t) {});
        return hex_text::Row(bench.target.Bytes(bench.target.Origin(), bench.target.End()));
    }

    // The same, telling each source line with the addresses before and after it.
    template <typename LineDone>
    void AssembleProgram(const std::string& text, LineDone lineDone) {
        const std::string path = folder_.AddFile("program" + std::to_string(++programs_) + ".asm", text);
        if (!bench.neighbours.OpenProgram(path)) ADD_FAILURE() << "cannot read " << path;
        bench.AssembleProgram(lineDone);
    }

    // The diagnostics in order: E or W, then the message number.
    std::vector<std::string> Messages() const {
        std::vector<std::string> numbers;
        for (const sError* e : bench.DiagnosticEntries()) {
            const std::string& text = e->message;
            const std::size_t kind = text.find(e->kind == kDiagnosticError ? "error " : "warning ");
            const std::size_t start = text.find(' ', kind) + 1;
            numbers.push_back((e->kind == kDiagnosticError ? "E" : "W") +
                              text.substr(start, text.find(':', start) - start));
        }
        return numbers;
    }

    StandaloneAssembler bench;

private:
    TempFolder folder_;
    int programs_ = 0;
};
