// Constant folding: both operands are constants of the result type, and the
// operation is done at compile time in 32 bits (integers are never narrowed
// to their own width here) or in single precision.
#include <cstring>

#include "cc_exprhand.h"

namespace {

// None stands for any text whose first character is no known operator. The folders send it to
// their default case, which leaves the left record as it is.
enum class FoldOp { Add, Sub, Mul, Div, Rem, Shl, Shr, Eq, Ne, Lt, Le, Gt, Ge, Xor, Or, And, None };

// The first character selects; the second tells "<<" from "<" and "<=", and
// ">>" from ">" and ">=".
FoldOp Decode(const char* text) {
    // The second character is read only when the first is not the terminator, so an empty text
    // never reads past its end and decodes to None.
    const char second = text[0] ? text[1] : '\0';
    switch (text[0]) {
        case '+': return FoldOp::Add;
        case '-': return FoldOp::Sub;
        case '*': return FoldOp::Mul;
        case '/': return FoldOp::Div;
        case '%': return FoldOp::Rem;
        case '<': return second == '<' ? FoldOp::Shl : second == '=' ? FoldOp::Le : FoldOp::Lt;
        case '>': return second == '>' ? FoldOp::Shr : second == '=' ? FoldOp::Ge : FoldOp::Gt;
        // From here on the first character alone decides, so the second one of "==" and "!=" is
        // not looked at.
        case '=': return FoldOp::Eq;
        case '!': return FoldOp::Ne;
        case '^': return FoldOp::Xor;
        case '|': return FoldOp::Or;
        case '&': return FoldOp::And;
        default: return FoldOp::None;
    }
}

// Overwrites the left operand with 1 or 0, so the comparison must be worked out before the call,
// as it is when passed as an argument. With makeInt false the record keeps its operand type: == on
// two unsigned longs leaves an unsigned long here, while < leaves an int.
void SetTruth(object& left, bool truth, bool makeInt) {
    left.value = truth ? 1 : 0;
    if (makeInt) left.type = kTypeInt;
}

// The operations that do not depend on signedness; false for the others.
bool FoldCommon(FoldOp op, uint32_t l, uint32_t r, object& left) {
    // A shift by 32 or more is undefined in C++, so only the low five bits count: 33 shifts by 1
    // and makes 1 << 33 equal 2, and -1 shifts by 31.
    const uint32_t count = r & 31;
    uint32_t result;
    switch (op) {
        // Unsigned arithmetic wraps where signed overflow would be undefined: 0x7FFFFFFF + 1 gives
        // 0x80000000, and 65536 * 65536 gives 0.
        case FoldOp::Add: result = l + r; break;
        case FoldOp::Sub: result = l - r; break;
        case FoldOp::Mul: result = l * r; break;
        case FoldOp::Shl: result = l << count; break;
        case FoldOp::Xor: result = l ^ r; break;
        case FoldOp::Or: result = l | r; break;
        case FoldOp::And: result = l & r; break;
        // Equality returns at once, because SetTruth has already stored the answer and result is
        // never set on this path.
        case FoldOp::Eq: SetTruth(left, l == r, false); return true;
        case FoldOp::Ne: SetTruth(left, l != r, false); return true;
        default: return false;
    }
    left.value = static_cast<int32_t>(result);
    return true;
}

// A float constant keeps its bit pattern in the integer value field. Copying the bytes reads that
// pattern, where a cast would convert the number: 1.5f is held as 0x3FC00000.
float FloatOf(int32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

int32_t BitsOf(float value) {
    int32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

}  // namespace

// The left record is both operand and result. A zero divisor or an undecoded operator leaves it
// unchanged, so a caller sees the old value and not a made-up one.
void FoldSigned(const char* operatorText, object& left, const object& right, MessageReporter& reporter) {
    const FoldOp op = Decode(operatorText);
    const uint32_t l = static_cast<uint32_t>(left.value);
    const uint32_t r = static_cast<uint32_t>(right.value);
    if (FoldCommon(op, l, r, left)) return;
    // Still the original operand, since FoldCommon writes to the record only when it returns true.
    const int32_t sl = left.value;
    const int32_t sr = right.value;
    switch (op) {
        case FoldOp::Div:
        case FoldOp::Rem:
            if (sr == 0) {
                ReportCodeError(reporter, kMsgDivisionByZero);
                return;
            }
            // The one quotient that does not fit: INT32_MIN / -1 stays INT32_MIN, its remainder is 0.
            if (sr == -1) {
                // Negating in unsigned arithmetic cannot overflow: -9 gives 9, and 0x80000000
                // gives itself.
                left.value = op == FoldOp::Div ? static_cast<int32_t>(0u - l) : 0;
                return;
            }
            // C++ division truncates toward zero and the remainder takes the sign of the dividend:
            // -7 / 2 is -3 and -7 % 2 is -1.
            left.value = op == FoldOp::Div ? sl / sr : sl % sr;
            return;
        case FoldOp::Shr: {
            const uint32_t count = r & 31;
            // An arithmetic shift made of logical ones, so it does not depend on how the host
            // shifts negative numbers. For -8 >> 1, ~l is 7, shifted it is 3, and inverted again
            // it is -4.
            left.value = static_cast<int32_t>(sl < 0 ? ~(~l >> count) : l >> count);
            return;
        }
        case FoldOp::Lt: SetTruth(left, sl < sr, true); return;
        case FoldOp::Le: SetTruth(left, sl <= sr, true); return;
        case FoldOp::Gt: SetTruth(left, sl > sr, true); return;
        case FoldOp::Ge: SetTruth(left, sl >= sr, true); return;
        default: return;
    }
}

void FoldUnsigned(const char* operatorText, object& left, const object& right, MessageReporter& reporter) {
    const FoldOp op = Decode(operatorText);
    const uint32_t l = static_cast<uint32_t>(left.value);
    const uint32_t r = static_cast<uint32_t>(right.value);
    if (FoldCommon(op, l, r, left)) return;
    switch (op) {
        case FoldOp::Div:
        case FoldOp::Rem:
            if (r == 0) {
                ReportCodeError(reporter, kMsgDivisionByZero);
                return;
            }
            // A result above INT32_MAX is stored as the same 32 bits in the signed field, so
            // readers must cast it back to unsigned.
            left.value = static_cast<int32_t>(op == FoldOp::Div ? l / r : l % r);
            return;
        case FoldOp::Shr: left.value = static_cast<int32_t>(l >> (r & 31)); return;
        case FoldOp::Lt: SetTruth(left, l < r, true); return;
        case FoldOp::Le: SetTruth(left, l <= r, true); return;
        case FoldOp::Gt: SetTruth(left, l > r, true); return;
        case FoldOp::Ge: SetTruth(left, l >= r, true); return;
        default: return;
    }
}

// FoldCommon must not be used here, as it would add or compare the bit patterns as integers. Every
// comparison, == and != included, sets the type to int, because a 1 left in a float record would
// be read as float bits.
void FoldFloat(const char* operatorText, object& left, const object& right, MessageReporter& reporter) {
    const float l = FloatOf(left.value);
    const float r = FloatOf(right.value);
    switch (Decode(operatorText)) {
        case FoldOp::Add: left.value = BitsOf(l + r); return;
        case FoldOp::Sub: left.value = BitsOf(l - r); return;
        case FoldOp::Mul: left.value = BitsOf(l * r); return;
        case FoldOp::Div:
            // Negative zero compares equal to 0.0f, so both zeros are reported and neither yields
            // an infinity.
            if (r == 0.0f) {
                ReportCodeError(reporter, kMsgDivisionByZero);
                return;
            }
            left.value = BitsOf(l / r);
            return;
        case FoldOp::Eq: SetTruth(left, l == r, true); return;
        case FoldOp::Ne: SetTruth(left, l != r, true); return;
        case FoldOp::Lt: SetTruth(left, l < r, true); return;
        case FoldOp::Le: SetTruth(left, l <= r, true); return;
        case FoldOp::Gt: SetTruth(left, l > r, true); return;
        case FoldOp::Ge: SetTruth(left, l >= r, true); return;
        default: return;  // % << >> ^ | & leave a float as it is
    }
}

// Returns false with both records untouched unless both are constants. True means the operator has
// been dealt with, which includes the cases where an error was reported.
bool IMDExpressionHandling::FoldConstants(object& leftRecord, object& rightRecord, const char* operatorText) {
    if (leftRecord.location != kLocConstant || rightRecord.location != kLocConstant) return false;
    // Every operator but + and - computes a char result as an int, in code
    // and here alike: two char constants give the value two char variables
    // would.
    if (resultType == kTypeChar && operatorText[0] != '+' && operatorText[0] != '-') resultType = kTypeInt;
    // Both conversions come before the switch, which looks at the left type alone and relies on
    // the right operand having been brought to the same type.
    context_.converter.ConvertOperand(leftRecord, resultType, false, kConvertForOperators);
    context_.converter.ConvertOperand(rightRecord, resultType, false, kConvertForOperators);
    switch (leftRecord.type) {
        // Char goes the unsigned way and is not cut to 8 bits: 200 + 100 stays 300.
        case kTypeChar:
        case kTypeUnsigned:
        case kTypeUnsignedLong: FoldUnsigned(operatorText, leftRecord, rightRecord, Reporter()); break;
        case 0:
        case kTypeInt:
        case kTypeLong: FoldSigned(operatorText, leftRecord, rightRecord, Reporter()); break;
        case kTypeFloat: FoldFloat(operatorText, leftRecord, rightRecord, Reporter()); break;
        // The value is not folded here, yet the expression still ends as done below, so the error
        // is not followed by a second attempt through this handler.
        default: ReportCodeError(Reporter(), kMsgFoldInvalidType); break;
    }
    state = kStateDone;
    return true;
}
