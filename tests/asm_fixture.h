// The assembler on its own stand-ins, for tests: assembles text and answers
// the bytes written and the diagnostics as "E774" / "W3032".
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "cc_asmstandin.h"
#include "hex_text.h"
#include "number_evaluator.h"

class AsmRun {
public:
    explicit AsmRun(int cpu, uint16_t origin = 0) : bench(NumberEvaluator::Factory(), cpu, origin) {}

    // Assembles the lines and answers every byte written so far, "3E 05".
    std::string Assemble(const std::string& text, bool debug = false) {
        bench.AssembleText(text, debug);
        return hex_text::Row(bench.target.Bytes(bench.target.Origin(), bench.target.End()));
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
};
