/*
 * Evaluates a C integer constant expression straight from its text, computing values while parsing
 * instead of building a tree. Conditional handles ?:, Binary climbs the operator precedences, and
 * Unary takes prefixes, parentheses and literals, going back to Conditional inside parentheses.
 * They share one cursor, a nesting count and a failure flag that stays down once dropped, so a
 * failure deep inside unwinds through every level and the result is reported as not constant with
 * value 0.
 */
#include "cc_ifexpr.h"

#include <cstring>

namespace {

// Precedence climbing over C's binary operators; values wrap at 32 bits.
class ConstantParser {
public:
    explicit ConstantParser(const char* text) : p_(text) {}

    // Text left after the expression is no failure: the caller must look at end to tell whether
    // the whole line was used. After a failure end is merely where the cursor stood.
    IntegerConstantResult Run() {
        IntegerConstantResult result;
        uint32_t value = Conditional();
        result.constant = ok_;
        result.value = ok_ ? static_cast<int32_t>(value) : 0;
        result.end = p_;
        return result;
    }

private:
    // Deep enough for any expression a person writes; bounds the recursion.
    static constexpr int kMaxNesting = 200;

    struct Operator {
        const char* text;
        int precedence;
    };

    void SkipBlanks() {
        while (*p_ == ' ' || *p_ == '\t' || *p_ == '\f') ++p_;
    }
    // The false becomes 0 in the parsing methods, so they can fail and return in one statement;
    // callers must check ok_ to tell it from a real 0.
    bool Fail() {
        ok_ = false;
        return false;
    }
    // Blanks stay skipped even when the token does not match, which is why end lies past blanks
    // that follow the expression.
    bool Accept(const char* token) {
        SkipBlanks();
        std::size_t n = std::strlen(token);
        if (std::strncmp(p_, token, n) != 0) return false;
        p_ += n;
        return true;
    }

    // Every recursion passes through Unary or Conditional; both count the nesting.
    uint32_t Nested(uint32_t (ConstantParser::*parse)()) {
        // A parenthesis costs two levels, one in Conditional and one in Unary, so 99 nested pairs
        // still pass and 100 fail. Refusing when ok_ is down also stops further parsing after an
        // error.
        if (!ok_ || depth_ >= kMaxNesting) return Fail();
        ++depth_;
        uint32_t value = (this->*parse)();
        --depth_;
        return value;
    }

    uint32_t Conditional() { return Nested(&ConstantParser::ConditionalOperand); }

    uint32_t ConditionalOperand() {
        uint32_t condition = Binary(1);
        if (ok_ && Accept("?")) {
            uint32_t whenTrue = Conditional();
            if (!Accept(":")) Fail();
            // Parsing the last arm as a whole Conditional groups to the right: 0 ? 2 : 1 ? 4 : 5
            // gives 4. Both arms are always parsed, as the cursor must get past the one not
            // chosen.
            uint32_t whenFalse = Conditional();
            condition = condition ? whenTrue : whenFalse;
        }
        return condition;
    }

    // The binary operator at the cursor with at least the precedence, or none.
    const Operator* PeekOperator(int minimum) {
        // The first match wins, so "<<" and "<=" must stand before "<", and likewise for ">".
        static constexpr Operator kOperators[] = {
            {"||", 1}, {"&&", 2}, {"==", 6}, {"!=", 6}, {"<<", 8}, {">>", 8}, {"<=", 7}, {">=", 7},
            {"|", 3},  {"^", 4},  {"&", 5},  {"<", 7},  {">", 7},  {"+", 9},  {"-", 9},  {"*", 10},
            {"/", 10}, {"%", 10},
        };
        SkipBlanks();
        for (const Operator& op : kOperators) {
            std::size_t n = std::strlen(op.text);
            if (std::strncmp(p_, op.text, n) != 0) continue;
            // "|" and "&" must not take the first half of "||" and "&&".
            if (n == 1 && (op.text[0] == '|' || op.text[0] == '&') && p_[1] == op.text[0]) continue;
            // An operator that binds too loosely stays unread for an outer Binary call to take.
            return op.precedence >= minimum ? &op : nullptr;
        }
        return nullptr;
    }

    uint32_t Binary(int minimum) {
        uint32_t left = Unary();
        while (ok_) {
            const Operator* op = PeekOperator(minimum);
            if (!op) break;
            p_ += std::strlen(op->text);
            // Asking for one precedence higher makes equal operators group to the left: in 8 - 3 -
            // 2 the right side is only 3, and the loop then takes 2 from 5. It also bounds this
            // recursion, which Nested does not count, by the highest precedence.
            uint32_t right = Binary(op->precedence + 1);
            if (!ok_) break;
            left = Apply(op->text, left, right);
        }
        return left;
    }

    // Sums and products use the unsigned values, where wrapping is defined; ordering, right shift
    // and division need the signed views. For one-character operators op[1] is the terminating
    // NUL.
    uint32_t Apply(const char* op, uint32_t a, uint32_t b) {
        const auto sa = static_cast<int32_t>(a), sb = static_cast<int32_t>(b);
        switch (op[0]) {
            case '|': return op[1] ? (a || b) : (a | b);
            case '&': return op[1] ? (a && b) : (a & b);
            case '^': return a ^ b;
            case '=': return a == b;
            case '!': return a != b;
            case '<':
                // The mask keeps the count within 0 to 31, since shifting by 32 or more is
                // undefined in C++; 1 << 33 gives 2.
                if (op[1] == '<') return a << (b & 31);
                return op[1] == '=' ? sa <= sb : sa < sb;
            case '>':
                if (op[1] == '>') return static_cast<uint32_t>(sa >> (b & 31));
                return op[1] == '=' ? sa >= sb : sa > sb;
            case '+': return a + b;
            case '-': return a - b;
            case '*': return a * b;
            default: break;
        }
        // '/' and '%': no division by zero, and INT32_MIN / -1 wraps.
        if (b == 0) return Fail();
        if (sb == -1) return op[0] == '/' ? 0u - a : 0u;
        return static_cast<uint32_t>(op[0] == '/' ? sa / sb : sa % sb);
    }

    uint32_t Unary() { return Nested(&ConstantParser::UnaryOperand); }

    uint32_t UnaryOperand() {
        SkipBlanks();
        switch (*p_) {
            case '-': ++p_; return 0u - Unary();
            case '+': ++p_; return Unary();
            case '~': ++p_; return ~Unary();
            case '!': ++p_; return !Unary();
            case '(': {
                ++p_;
                uint32_t value = Conditional();
                if (!Accept(")")) Fail();
                return value;
            }
            case '\'': return CharacterConstant();
            default: break;
        }
        if (*p_ >= '0' && *p_ <= '9') return Number();
        return Fail();
    }

    static int DigitValue(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        // Above every base in use, so it ends any run of digits.
        return 99;
    }

    uint32_t Digits(unsigned base, int maxDigits = 64) {
        uint32_t value = 0;
        for (int n = 0; n < maxDigits && DigitValue(*p_) < static_cast<int>(base); ++n, ++p_)
            value = value * base + static_cast<uint32_t>(DigitValue(*p_));
        return value;
    }

    uint32_t Number() {
        uint32_t value;
        if (p_[0] == '0' && (p_[1] == 'x' || p_[1] == 'X')) {
            p_ += 2;
            value = Digits(16);
        } else if (p_[0] == '0') {
            value = Digits(8);
        } else {
            value = Digits(10);
        }
        while (*p_ == 'u' || *p_ == 'U' || *p_ == 'l' || *p_ == 'L') ++p_;
        // A literal must not run into further letters or digits: in 09x the octal scan stops at 9,
        // which fails here.
        if (DigitValue(*p_) < 99 || *p_ == '_' || (*p_ >= 'g' && *p_ <= 'z') || (*p_ >= 'G' && *p_ <= 'Z'))
            return Fail();
        return value;
    }

    uint32_t CharacterConstant() {
        ++p_;
        uint32_t value;
        if (*p_ == '\\') {
            ++p_;
            value = Escape();
        } else if (*p_ && *p_ != '\'') {
            value = static_cast<unsigned char>(*p_++);
        } else {
            return Fail();
        }
        if (*p_ != '\'') return Fail();
        ++p_;
        return value;
    }

    uint32_t Escape() {
        const char c = *p_;
        if (c == 'x' || c == 'X') {
            ++p_;
            // At most two hex digits belong to the escape, or three octal ones below; '\777' is
            // 511, cut to 255.
            return Digits(16, 2) & 0xFF;
        }
        if (c >= '0' && c <= '7') return Digits(8, 3) & 0xFF;
        // Keeps the cursor from stepping over the end of the text.
        if (!c) return Fail();
        ++p_;
        switch (c) {
            case 'n': return '\n';
            case 't': return '\t';
            case 'r': return '\r';
            case 'b': return '\b';
            case 'f': return '\f';
            case 'v': return '\v';
            case 'a': return '\a';
            default: return static_cast<unsigned char>(c);
        }
    }

    const char* p_;
    bool ok_ = true;
    int depth_ = 0;
};

}  // namespace

IntegerConstantResult EvaluateIntegerConstant(const char* text) { return ConstantParser(text).Run(); }
