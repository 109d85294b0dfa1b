// Directive values for tests of the rooms below the parser, which has the
// expression compiler: a number at the cursor as C writes it (an optional
// sign, decimal, octal or hexadecimal), which moves the cursor past it;
// anything else is error 427 with the value 0.
//
//   PreprocessOnlyFrontEnd run{settings, NumberEvaluator::Factory()};
#pragma once
#include <cstdlib>
#include <functional>
#include <memory>

#include "cc_frontend.h"
#include "cc_pp.h"
#include "cc_report.h"
#include "cc_scan.h"
#include "resources.h"

class NumberEvaluator final : public DirectiveExpressionEvaluator {
public:
    NumberEvaluator(ScanState& scan, MessageReporter& reporter) : scan_(scan), reporter_(reporter) {}

    int32_t EvaluateConstantExpression() override {
        char* start = scan_.ScanCursor;
        while (*start == ' ' || *start == '\t') ++start;
        char* end = start;
        const long long value = std::strtoll(start, &end, 0);
        if (end == start) {
            reporter_.ReportError("%s", GetResourceString(kMsgConstantExpected));
            return 0;
        }
        scan_.MoveCursor(end);
        return static_cast<int32_t>(value);
    }

    static DirectiveEvaluatorFactory Factory() {
        return [](CompilerFrontEnd& frontEnd) {
            return std::make_unique<NumberEvaluator>(frontEnd.scan, frontEnd.reporter);
        };
    }

private:
    ScanState& scan_;
    MessageReporter& reporter_;
};
