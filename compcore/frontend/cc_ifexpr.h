// The value of the constant expression of an #if or #elif line. The
// preprocessor asks for it through DirectiveExpressionEvaluator; the
// expression compiler answers it in the full compiler. Until then a small
// evaluator of integer constant expressions stands in: C's operators on
// 32-bit values, integer and character constants. An identifier is no
// constant (the dialect has no `defined`; macros were expanded before).
#pragma once
#include <cstdint>

// Evaluates the constant expression at the scan cursor (the expanded rest of
// the directive line) and answers its 32-bit value.
class DirectiveExpressionEvaluator {
public:
    virtual ~DirectiveExpressionEvaluator() = default;
    virtual int32_t EvaluateConstantExpression() = 0;
};

struct IntegerConstantResult {
    bool constant = false;  // false: not a constant expression (or division by 0)
    int32_t value = 0;
    const char* end = nullptr;  // where the expression ended
};

// Evaluates the integer constant expression at the start of the text (after
// blanks), up to the first character that cannot continue it.
IntegerConstantResult EvaluateIntegerConstant(const char* text);
