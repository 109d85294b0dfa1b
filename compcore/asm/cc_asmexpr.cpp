// The assembler's operands: registers with the alternate mark, memory
// operands, conditions, and the expression evaluator with its forward
// references.
#include "cc_asmexpr.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "message_ids.h"

namespace {

// Codes for the doubled "<<" and ">>", set well above the character codes so that one switch in
// OperatorPrecedence and ReduceOperators can tell them from operators that stand for themselves.
enum : int { kShiftLeft = 1000, kShiftRight = 1001 };

// Arithmetic works on the low 24 bits, and the top byte is carried over from flagsFrom instead of
// being computed. For "-5" the sum 0 - 5 is cut to 0x00FFFFFB, so a negative result is not
// negative as an int32_t; Signed24 turns it back into -5.
int32_t Cut24(int32_t value, int32_t flagsFrom) {
    return static_cast<int32_t>((static_cast<uint32_t>(value) & 0xFFFFFF) |
                                (static_cast<uint32_t>(flagsFrom) & 0xFF000000u));
}

// The 24-bit number of a value, read as signed.
int32_t Signed24(int32_t value) {
    int32_t number = value & 0xFFFFFF;
    return (number & 0x800000) ? number - 0x1000000 : number;
}

// Members take their number from the value field, and they count as defined even when that number
// is 0.
bool IsMember(const symbol* entry) { return entry->kind == kKindLocalMember || entry->kind == kKindGlobalMember; }

}  // namespace

// The address counts the bytes already put into the record, prefixes included, so it must be taken
// after those are written. With one byte in the buffer and an offset of 1 the field lies at
// record.address + 2.
uint32_t AsmOperandEvaluator::FieldAddress(const Assemble& record, int offset) {
    return links_.emission.Addr24Add(record.address, *record.length + offset);
}

bool AsmOperandEvaluator::CheckByteRange(int32_t value, int32_t low, int32_t high) {
    // The value comes from the evaluator as a 24-bit pattern, so it has to be sign-extended first:
    // 0x00FFFFFE is compared as -2. The top byte plays no part in the check.
    const int32_t number = Signed24(value);
    if (number >= low && number <= high) return true;
    lexer_.ReportError(kMsgAsmOutOfRange);
    return false;
}

// On a mismatch the token is left in place, so the caller can still look at it or report it again.
bool AsmOperandEvaluator::Expect(int code, MessageId message) {
    if (Token().code != code) {
        lexer_.ReportError(message);
        return false;
    }
    lexer_.NextAsmToken();
    return true;
}

// Whether the token after the current one is ",", without moving on.
bool AsmOperandEvaluator::NextIsComma() { return lexer_.PeekQuietly() == ','; }

// ---- registers ----

int AsmOperandEvaluator::ParseRegisterAlternate(Assemble& record, bool allowed) {
    // The register token itself is not consumed. When a mark follows and is allowed, the tokenizer
    // ends on the apostrophe, and the one NextAsmToken in ParseRegister then steps past either
    // form.
    const int code = lexer_.LookupRegisterToken();
    // This stays set once one operand of the statement has allowed the alternate mark, while the
    // next two lines start afresh for every register.
    statement_.altdAccepted = statement_.altdAccepted || allowed;
    record.alternate = false;
    statement_.lastAltdIndex = -1;
    if (code < 0 || !allowed) return code;
    // Without a mark and an altd prefix there is nothing to judge.
    const bool apostrophe = lexer_.PeekQuietly() == kTokApostrophe;
    if (statement_.altdCount == 0 && !apostrophe) return code;
    if (apostrophe) lexer_.NextAsmToken();
    if (apostrophe || statement_.altdCount > 0) {
        // The index registers take the alternate mark only when the instruction's row carries
        // kRowAltdIndex; i, r and sp are refused whatever the row says.
        const bool indexRefused = (code == kRegIx || code == kRegIy) && !(statement_.row->flags & kRowAltdIndex);
        if (code == kRegI || code == kRegR || code == kRegSp || indexRefused) {
            if (apostrophe)
                lexer_.ReportError(kMsgAsmRegisterNotAllowed);
            else
                lexer_.ReportErrorAtNextToken(kMsgAsmRegisterNotAllowed);
        } else {
            record.alternate = true;
            if (apostrophe && statement_.Tarvex()) {
                // The index is noted before Put moves the length, so it names the prefix byte
                // itself and the byte can be found again. Field addresses worked out after this
                // point include that byte.
                statement_.lastAltdIndex = *record.length;
                record.Put(0x76);
                if (statement_.altdCount > 1) lexer_.ReportError(kMsgAsmPrefixes);
            }
        }
    }
    return code;
}

// A missing register is reported and its token stays current; otherwise the register and its
// accepted mark are both consumed.
int AsmOperandEvaluator::ParseRegister(Assemble& record, bool allowed) {
    const int code = ParseRegisterAlternate(record, allowed);
    if (code < 0) {
        lexer_.ReportError(kMsgAsmRegisterExpected);
        return code;
    }
    lexer_.NextAsmToken();
    return code;
}

// An 8-bit register, or (hl), (ix+d), (iy+d) as 12, 14, 15; -1 after an
// error. The displacement field lies displacementOffset bytes after the
// bytes already in the buffer.
int AsmOperandEvaluator::ParseRegisterOrIndirect(Assemble& record, int32_t& displacement, bool allowed,
                                                 int displacementOffset) {
    displacement = 0;
    if (Token().code != '(') {
        const int code = ParseRegister(record, allowed);
        if (code < 0) return -1;
        // Bare registers must be 8 bits wide, hence the upper bound. kRegHlIndirect is refused as
        // well, because the indirect form is returned below as the code of its pair.
        if (code > kRegA || code == kRegHlIndirect) {
            lexer_.ReportError(kMsgAsmRegisterNotAllowed);
            return -1;
        }
        return code;
    }
    lexer_.NextAsmToken();
    // No mark is allowed inside the parentheses, but the call still clears record.alternate and
    // lastAltdIndex, so nothing from an earlier register lingers.
    const int code = ParseRegister(record, false);
    if (code < 0) return -1;
    if (code != kRegHl && code != kRegIx && code != kRegIy) {
        lexer_.ReportError(kMsgAsmRegisterNotAllowed);
        return -1;
    }
    if (code != kRegHl) {
        // "(ix)" means a displacement of 0 and needs no evaluation. In "(ix-3)" the evaluator
        // starts at the sign and stops at the ")", giving 0x00FFFFFD, whose low byte 0xFD is -3.
        displacement = Token().code == ')' ? 0 : EvaluateDisplacement(FieldAddress(record, displacementOffset));
        if (!CheckByteRange(displacement, -128, 127)) displacement = 0;
    }
    if (!Expect(')', kMsgParenthesisNotClosed)) return -1;
    // Set only after the closing parenthesis was found, so a malformed operand does not mark the
    // statement.
    statement_.memoryOperand = true;
    return code;
}

int32_t AsmOperandEvaluator::EvaluateDisplacement(uint32_t field) {
    // The byte flag goes with the expression, so a forward name in it is queued as a one-byte
    // field at this address.
    return EvaluateOperand(field, kFixByte, 0, false, 0);
}

// ---- memory operands of "ld" and "ldp" ----

void AsmOperandEvaluator::SkipParenthesized() {
    // Starts just inside an open parenthesis and stops on the ")" that closes it without consuming
    // it; nested pairs are counted, so in "(a+(b))" the inner one is passed over.
    int depth = 0;
    // The end tokens stop the scan too, so an unclosed parenthesis cannot carry it past the
    // statement; the caller's Expect then reports it.
    while (Token().code != kTokEnd && Token().code != kTokDollar) {
        if (Token().code == '(') {
            ++depth;
        } else if (Token().code == ')') {
            if (depth == 0) return;
            --depth;
        }
        lexer_.NextAsmToken();
    }
}

// Only classifies the operand and saves where its expression starts. The value cannot be worked
// out yet, because the address of its field depends on the opcode bytes put before it;
// EvaluateMemoryValue comes back for it. The result is false only when no "(" stands here. A
// faulty operand still returns true, with valid cleared.
bool AsmOperandEvaluator::ParseMemoryOperand(MemoryOperand& operand) {
    if (Token().code != '(') return false;
    operand = MemoryOperand{};
    const int errorsBefore = lexer_.ErrorCount();
    const AsmTokenPosition atParenthesis = lexer_.Save();
    lexer_.NextAsmToken();
    const int code = lexer_.LookupRegisterToken();
    if (code == kRegBc || code == kRegDe) {
        operand.kind = MemoryKind::RegisterIndirect;
        operand.reg = code;
        lexer_.NextAsmToken();
    } else if (code == kRegHl || code == kRegIx || code == kRegIy || (code == kRegSp && statement_.Tarvex())) {
        // The pair hl without a displacement is plain indirection. With one it is an indexed
        // operand under Tarvex(); otherwise the leftover text fails the check for ")" below.
        operand.reg = code;
        lexer_.NextAsmToken();
        if (code == kRegHl && (Token().code == ')' || !statement_.Tarvex())) {
            operand.kind = MemoryKind::RegisterIndirect;
        } else {
            operand.kind = MemoryKind::Indexed;
            if (code == kRegSp && Token().code == '-') lexer_.ReportError(kMsgAsmSpMinus);
            operand.emptyDisplacement = Token().code == ')';
            // Saved after the register, so the later evaluation of "(ix+5)" reads "+5" and stops
            // at the ")" it did not open.
            operand.expression = lexer_.Save();
            SkipParenthesized();
        }
    } else if (code >= 0) {
        lexer_.ReportError(kMsgAsmRegisterNotAllowed);
        // Skipping the rest leaves the tokenizer on the ")", so a refused register does not also
        // bring a message about the parenthesis.
        SkipParenthesized();
    } else {
        operand.kind = MemoryKind::Address;
        // Saved at the "(" itself, unlike the indexed form: the evaluator then opens and closes
        // this pair as part of the expression.
        operand.expression = atParenthesis;
        SkipParenthesized();
    }
    if (Expect(')', kMsgParenthesisNotClosed)) operand.after = lexer_.Save();
    // Comparing error counts catches a report made on any path above, including one from a
    // function called on the way.
    operand.valid = lexer_.ErrorCount() == errorsBefore;
    return true;
}

int32_t AsmOperandEvaluator::EvaluateAt(const AsmTokenPosition& from, uint32_t field, uint16_t flags, uint8_t opcode) {
    // The tokenizer is moved and left where the expression ends. A caller that needs its earlier
    // place must save it first, or go to the operand's after position.
    lexer_.Restore(from);
    return EvaluateOperand(field, flags, opcode, false, 0);
}

int32_t AsmOperandEvaluator::EvaluateMemoryValue(const MemoryOperand& operand, uint32_t field, uint16_t flags,
                                                 uint8_t opcode) {
    // An empty displacement returns at once, so in this case the tokenizer does not move.
    if (operand.kind == MemoryKind::Indexed && operand.emptyDisplacement) return 0;
    return EvaluateAt(operand.expression, field, flags, opcode);
}

// The displacement of an indexed operand, checked against its range; the
// tokenizer is left where it stood.
int32_t AsmOperandEvaluator::EvaluateIndexDisplacement(const MemoryOperand& operand, uint32_t field, int32_t low,
                                                       int32_t high) {
    const AsmTokenPosition here = lexer_.Save();
    int32_t value = EvaluateMemoryValue(operand, field, kFixByte);
    lexer_.Restore(here);
    if (!CheckByteRange(value, low, high)) value = 0;
    return value;
}

// ---- conditions and numbers ----

// The set's condition names stand four characters apart ("*nz|", "*z| ").
// The number of the condition the current token names, or -1.
int AsmOperandEvaluator::ConditionNumber() const {
    // Names in the set have at most two letters. The limit also keeps the test for "|" below
    // within the four characters of one entry: 1 + 2 is its last place.
    if (Token().code != kTokIdentifier || std::strlen(Token().text) > 2) return -1;
    const char* name = Token().text;
    // The other spellings of two conditions.
    if (std::strcmp(name, "nv") == 0) name = "lz";
    if (std::strcmp(name, "NV") == 0) name = "LZ";
    if (std::strcmp(name, "v") == 0) name = "lo";
    if (std::strcmp(name, "V") == 0) name = "LO";
    const std::size_t length = std::strlen(name);
    // The steps of four need a string whose length is a multiple of four; with another length the
    // loop would jump over the terminating null.
    for (const char* entry = statement_.set->conditions; *entry; entry += 4) {
        // The test for "|" right after the name stops a prefix from matching: "n" does not match
        // "*nz|". Each condition fills two entries, eight characters, so a match at offset 12, the
        // upper case of the second condition, gives 12 / 8 = 1.
        if (entry[0] == '*' && std::strncmp(entry + 1, name, length) == 0 && entry[1 + length] == '|')
            return static_cast<int>(entry - statement_.set->conditions) / 8;  // lower and upper case side by side
    }
    return -1;
}

// On failure the token stays current, so the caller can go on from it.
int AsmOperandEvaluator::ParseCondition() {
    const int condition = ConditionNumber();
    if (condition < 0) {
        lexer_.ReportError(kMsgAsmBadCondition);
        return -1;
    }
    lexer_.NextAsmToken();
    return condition;
}

// Accepts one literal number and no expression: a name or a sign is reported, and -1 is returned
// without moving on.
int AsmOperandEvaluator::ParseNumber() {
    if (Token().code != kTokNumber) {
        lexer_.ReportError(kMsgAsmNumberExpected);
        return -1;
    }
    const int value = Token().value;
    lexer_.NextAsmToken();
    return value;
}

// ---- the evaluator ----

int AsmOperandEvaluator::OperatorPrecedence(int code) {
    // The order differs from C: "&" ranks with "*", and "|" and "^" rank with "+". So "1|2+1" is
    // (1|2)+1 = 4, while "1<<2+1" is 1<<3 = 8. A result of 0 means the token is no operator and
    // ends the expression.
    switch (code) {
        case '~': return 4;
        case '*':
        case '/':
        case '%':
        case '&': return 3;
        case '+':
        case '-':
        case '^':
        case '|': return 2;
        case kShiftLeft:
        case kShiftRight: return 1;
        default: return 0;
    }
}

bool AsmOperandEvaluator::PushValue(Evaluation& e, int32_t value, bool forward) {
    // A full stack is reported once per expression. The overflow mark is shared with PushOperator,
    // and it also keeps the evaluator from complaining about the operators left over.
    if (e.valueCount == kStackDepth) {
        if (!e.overflow) lexer_.ReportError(kMsgBadExpression);
        e.overflow = true;
        return false;
    }
    e.values[e.valueCount] = value;
    e.forward[e.valueCount++] = forward;
    return true;
}

bool AsmOperandEvaluator::PushOperator(Evaluation& e, int op, int precedence) {
    if (e.operatorCount == kStackDepth) {
        if (!e.overflow) lexer_.ReportError(kMsgBadExpression);
        e.overflow = true;
        return false;
    }
    e.operators[e.operatorCount] = op;
    e.precedences[e.operatorCount++] = precedence;
    return true;
}

// Applies pending operators of at least the precedence. A forward reference
// can only be patched when it is simply added: any other use of it marks the
// expression as unpatchable.
void AsmOperandEvaluator::ReduceOperators(Evaluation& e, int precedence) {
    // Testing with >= applies equal operators from left to right: in "10-4-3" the second "-" first
    // turns 10-4 into 6, and the end result is 3.
    while (e.operatorCount > 0 && e.precedences[e.operatorCount - 1] >= precedence && e.valueCount > 0) {
        const int op = e.operators[e.operatorCount - 1];
        if (op == '~') {
            --e.operatorCount;
            int32_t& top = e.values[e.valueCount - 1];
            top = Cut24(~top, top);
            // An inverted address cannot be made by adding to the field later, so the expression
            // is barred from patching.
            if (e.forward[e.valueCount - 1]) e.unpatchable = true;
            e.forward[e.valueCount - 1] = false;
            continue;
        }
        // A binary operator short of a value stays on the stack, where EvaluateOperand finds it at
        // the end and reports it.
        if (e.valueCount < 2) break;
        const int32_t right = e.values[e.valueCount - 1];
        const int32_t left = e.values[e.valueCount - 2];
        const bool rightForward = e.forward[e.valueCount - 1];
        const bool leftForward = e.forward[e.valueCount - 2];
        // Multiplication, division, remainder and shifts use these unsigned 24-bit forms. So -6/2
        // is 0xFFFFFA / 2 = 0x7FFFFD, not -3.
        const uint32_t ul = static_cast<uint32_t>(left) & 0xFFFFFF;
        const uint32_t ur = static_cast<uint32_t>(right) & 0xFFFFFF;
        --e.operatorCount;
        // Leaving here keeps the C++ division below from running with a zero divisor, which would
        // be undefined.
        if ((op == '/' || op == '%') && ur == 0) continue;  // dropped; both values stay
        int32_t result = 0;
        switch (op) {
            case '+': result = left + right; break;
            case '-': result = left - right; break;
            case '*': result = static_cast<int32_t>(ul * ur); break;
            case '&': result = left & right; break;
            case '|': result = left | right; break;
            case '^': result = left ^ right; break;
            case '/': result = static_cast<int32_t>(ul / ur); break;
            case '%': result = static_cast<int32_t>(ul % ur); break;
            // The count is masked because shifting a 32-bit number by 32 or more is undefined in
            // C++; a count of 33 shifts by 1.
            case kShiftLeft: result = static_cast<int32_t>(ul << (ur & 31)); break;
            case kShiftRight: result = static_cast<int32_t>(ul >> (ur & 31)); break;
            default: break;
        }
        // Adding to a forward name or subtracting from it only changes its addend, so "later+2"
        // and "later-2" remain patchable. In "2-later" the name is subtracted, which marks the
        // expression.
        bool forward = false;
        if (op == '+')
            forward = leftForward || rightForward;
        else if (op == '-' && !rightForward)
            forward = leftForward;
        else if (leftForward || rightForward)
            e.unpatchable = true;
        --e.valueCount;
        e.values[e.valueCount - 1] = Cut24(result, right);
        e.forward[e.valueCount - 1] = forward;
    }
}

// Reads tokens up to the first one that cannot continue the expression and leaves that one
// current. Values and operators wait on two stacks until precedence settles them. A forward name
// counts as 0, and a fixup for the field is queued at the end, so field must be the exact place
// where the caller writes the result.
int32_t AsmOperandEvaluator::EvaluateOperand(uint32_t field, uint16_t flags, uint8_t opcode, bool longCall,
                                             int32_t page) {
    // Filled in for a long call before any operand is read, but handed over only when a forward
    // name is queued.
    LcallFixup attachment;
    if (longCall) {
        uint16_t line = 0;
        uint16_t column = 0;
        lexer_.PositionOf(lexer_.StatementStart(), line, column);
        attachment.line = line;
        attachment.file = links_.driver.CurrentFileName();
        attachment.flag = 1;
        attachment.page = page;
    }
    // These members carry what one name tells the next within an expression, such as the struct
    // that gives a following member its meaning. They are cleared here so that nothing passes from
    // operand to operand; the nested call for base_addr clears them as well.
    structContext_ = 0;
    parenBase_ = 0;
    forwardQueued_ = false;
    lastSymbol_ = nullptr;
    firstName_.clear();

    Evaluation e;
    std::string forwardName;
    bool lastOperand = false;
    bool afterSign = false;
    bool ended = false;
    bool secondReported = false;
    if (Token().code == kTokNumber) {
        // A lone number, the most common operand, is its own value.
        const int32_t value = Token().value;
        lexer_.NextAsmToken();
        const int next = Token().code;
        // Only a token that closes an operand allows the short way out. In "5+1" the 5 becomes the
        // first value on the stack instead.
        if (next == ',' || next == ')' || next == kTokEnd || next == kTokDollar) return FinalValue(value, flags);
        PushValue(e, value, false);
        lastOperand = true;
    } else if (Token().code == '-') {
        // A leading minus is computed as 0 minus what follows, at the rank of subtraction: "-2*3"
        // is 0 - 6, and "-5+3" is (0-5)+3 = -2.
        PushValue(e, 0, false);
        PushOperator(e, '-', 2);
        afterSign = true;
        lexer_.NextAsmToken();
    } else if (Token().code == '+') {
        lexer_.NextAsmToken();
    }
    while (!ended) {
        const int code = Token().code;
        if (code == '[') {
            // A selector yields no value; it changes only the struct context, so lastOperand keeps
            // its state.
            ParseTypeSelector();
            continue;
        }
        if (code == '(') {
            if (lastOperand) {
                lexer_.ReportError(kMsgBadExpression);
                break;
            }
            // Parentheses are not stacked. Each level adds 5, more than the highest precedence of
            // 4, so operators inside outrank those outside. In "(1+2)*3" the "+" has rank 7 and
            // the "*" rank 3, so the sum is applied first and the result is 9.
            parenBase_ += 5;
            lexer_.NextAsmToken();
            continue;
        }
        if (code == ')') {
            // A ")" not opened in this expression belongs to the caller, as in "(ix+5)"; it ends
            // the expression and stays current.
            if (parenBase_ < 5) break;
            if (!lastOperand) lexer_.ReportError(kMsgBadExpression);
            parenBase_ -= 5;
            lexer_.NextAsmToken();
            continue;
        }
        const bool addressPart = code == kTokIdentifier && (std::strcmp(Token().text, "base_addr") == 0 ||
                                                            std::strcmp(Token().text, "logical_addr") == 0);
        if (code == kTokNumber || code == kTokApostrophe || (code == kTokIdentifier && !addressPart)) {
            if (lastOperand) {
                lexer_.ReportError(kMsgBadExpression);
                break;
            }
            int32_t value = 0;
            bool forward = false;
            if (code == kTokNumber) {
                value = Token().value;
                lexer_.NextAsmToken();
            } else if (code == kTokApostrophe) {
                // ReadCharConstant takes the tokens of the constant itself, so no NextAsmToken
                // follows as it does for the other operands.
                value = lexer_.ReadCharConstant();
            } else if (Token().text[0] == '@') {
                value = AtNameValue(field);
                lexer_.NextAsmToken();
            } else {
                const std::string name = Token().text;
                if (firstName_.empty()) firstName_ = name;
                LookupIdentifierValue(name.c_str(), value, forward);
                if (forward) {
                    // A fixup holds one name. A second undefined name, or the same one again, is
                    // reported once, counts as 0 and keeps anything from being queued below.
                    if (!forwardName.empty()) {
                        if (!secondReported) lexer_.ReportError(kMsgAsmSecondUndefined);
                        secondReported = true;
                        forward = false;
                    } else {
                        forwardName = name;
                    }
                }
                lexer_.NextAsmToken();
            }
            PushValue(e, value, forward);
            lastOperand = true;
            afterSign = false;
            continue;
        }
        if (code == kTokIdentifier) {  // base_addr or logical_addr: the rest of the expression
            const bool baseAddress = std::strcmp(Token().text, "base_addr") == 0;
            lexer_.NextAsmToken();
            // The nested call sets parenBase_ to 0, so the depth is put back afterwards for the
            // closing check of this expression.
            const int savedBase = parenBase_;
            const int32_t value =
                baseAddress ? EvaluateOperand(field, static_cast<uint16_t>((flags & ~kFixByte) | kFixPageByte), opcode,
                                              false, 0)
                            : EvaluateOperand(field, static_cast<uint16_t>(flags | kFixRemap), opcode, false, 0);
            parenBase_ = savedBase;
            // The nested call has already remapped the address, and base_addr keeps bits 16 to 23
            // of it: 0x123456 gives 0x12. The value is pushed as known, because a forward name
            // inside was already dealt with by that call.
            PushValue(e, baseAddress ? (value >> 16) & 0xFF : value, false);
            lastOperand = true;
            break;
        }
        int op = code;
        if (code == '<' || code == '>') {
            // The tokenizer delivers a single character, so the second one is taken here; a lone
            // "<" or ">" is an error.
            if (!lexer_.TakeRepeated(static_cast<char>(code))) {
                lexer_.ReportError(kMsgAsmSingleShift);
                break;
            }
            op = code == '<' ? kShiftLeft : kShiftRight;
        }
        const int precedence = OperatorPrecedence(op);
        if (precedence == 0) {
            if (!lastOperand) lexer_.ReportError(kMsgBadExpression);
            break;
        }
        if (!lastOperand) {
            // A sign where an operand should stand is again 0 minus the operand. In "4*-2" the
            // inner subtraction gives 0xFFFFFE, and multiplying by 4 and cutting to 24 bits gives
            // 0xFFFFF8, which is -8.
            if (op == '+' || op == '-') {
                if (afterSign) lexer_.ReportError(kMsgBadExpression);
                if (op == '-') {
                    PushValue(e, 0, false);
                    PushOperator(e, '-', parenBase_ + 2);
                }
                afterSign = true;
            } else if (op == '~') {
                PushOperator(e, '~', parenBase_ + 4);
            } else {
                lexer_.ReportError(kMsgBadExpression);
            }
            lexer_.NextAsmToken();
            continue;
        }
        if (op == '~') {
            lexer_.ReportError(kMsgBadExpression);
            lexer_.NextAsmToken();
            continue;
        }
        // Operators of equal or higher rank must be applied before the new one is pushed, or
        // "10-4-3" would come out as 10-(4-3).
        ReduceOperators(e, parenBase_ + precedence);
        PushOperator(e, op, parenBase_ + precedence);
        lastOperand = false;
        lexer_.NextAsmToken();
    }
    if (parenBase_ != 0) lexer_.ReportError(kMsgParenthesisNotClosed);
    ReduceOperators(e, 0);
    if (e.operatorCount > 0 && !e.overflow) lexer_.ReportError(kMsgBadExpression);
    const int32_t result = e.valueCount > 0 ? e.values[0] : 0;

    if (!forwardName.empty()) {
        // Patchable means that one value is left and it still carries the forward mark, so the
        // result is purely the amount to add to the name's address.
        const bool simplyAdded = !e.unpatchable && e.valueCount == 1 && e.forward[0];
        if (secondReported) {
            // Reported where the second name stood; nothing is queued.
        } else if (!simplyAdded || (flags & kFixNoPatch)) {
            lexer_.ReportError(kMsgAsmSecondUndefined);
        } else {
            // The result goes along as the addend: for "later-2" it is 0xFFFFFE, which the cast
            // turns into -2. Both scope flags are set, since an unknown name may turn out to be
            // either local or global.
            links_.fixups.ReferenceSymbol(forwardName.c_str(), field, static_cast<uint16_t>(flags | kFixLocal | kFixGlobal),
                                          static_cast<int16_t>(result), opcode, longCall ? &attachment : nullptr);
            forwardQueued_ = true;
        }
    }
    return FinalValue(result, flags);
}

int32_t AsmOperandEvaluator::FinalValue(int32_t result, uint16_t flags) {
    // These flags ask for a remapped address instead of the plain number. The short way out for a
    // lone number passes through here too, so "5" and "5+0" are treated alike.
    if (flags & (kFixPageWord | kFixPageByte | kFixLongAddress | kFixRemap)) {
        lexer_.NoteContextRead();
        return static_cast<int32_t>(links_.emission.RemapAddress(static_cast<uint32_t>(result)));
    }
    return result;
}

int32_t AsmOperandEvaluator::EvaluateOperand16(uint32_t field, uint16_t flags, uint8_t opcode) {
    // Cuts off the bank bits and the top byte, so a negative result such as 0xFFFFFE becomes
    // 0xFFFE.
    return EvaluateOperand(field, flags, opcode, false, 0) & 0xFFFF;
}

bool AsmOperandEvaluator::SymbolCounts(const symbol* entry) const {
    // An entry without a value or a 16-bit address is passed over, so the lookup goes on to the
    // next source. Members are exempt because the first member of a struct really has offset 0.
    return entry && (entry->value != 0 || IsMember(entry) || (entry->address & 0xFFFF) != 0);
}

int32_t AsmOperandEvaluator::SymbolValue(const symbol* entry) {
    // A name of struct type becomes the context for later names in the same expression, and the
    // entry is kept for "@LENGTH".
    if (entry->type >= TagTables::kFirstTagType) structContext_ = entry->type;
    lastSymbol_ = entry;
    const bool valueWord = (entry->kind == kKindAuto && entry->type != 11) || entry->kind == kKindLocalEnumConst ||
                           entry->kind == kKindGlobalEnumConst || IsMember(entry);
    return valueWord ? entry->value : static_cast<int32_t>(entry->address);
}

// Looks a name up in the order the assembler gives names their values;
// forward is set when nothing knows it yet.
bool AsmOperandEvaluator::LookupIdentifierValue(const char* name, int32_t& value, bool& forward) {
    lexer_.NoteContextRead();
    SymbolTables& symbols = links_.symbols;
    forward = false;
    // Tries the plain name first and, if that does not count and a struct is in context, the name
    // with the suffix of that struct. This lets "point+x" find x as a member of point's struct.
    auto inTable = [&](SymbolTable& table) -> symbol* {
        symbol* entry = symbols.LookupSymbol(name, false, table);
        if (!SymbolCounts(entry) && structContext_) {
            char member[kNameBufferSize];
            std::snprintf(member, sizeof member, "%s", name);
            symbols.AppendNameSuffix(member, structContext_);
            entry = symbols.LookupSymbol(member, true, table);
        }
        return SymbolCounts(entry) ? entry : nullptr;
    };
    if (symbol* entry = inTable(symbols.local)) {
        value = SymbolValue(entry);
        return true;
    }
    const int32_t bios = links_.driver.LookupBiosSymbol(name, 0);
    // Smaller values are not accepted at this stage. They are asked for again after the global
    // symbols and macros, so those win over a BIOS symbol below 0x100.
    if (bios >= 0x100) {
        value = bios;
        return true;
    }
    // The query flag makes this a question; an answer of 0 is taken as unknown. Global names are
    // asked for alone before local ones are included.
    uint32_t known = links_.fixups.ReferenceSymbol(name, 0, kFixQuery | kFixGlobal, 0, 0, nullptr);
    if (!known) known = links_.fixups.ReferenceSymbol(name, 0, kFixQuery | kFixGlobal | kFixLocal, 0, 0, nullptr);
    if (known) {
        value = static_cast<int32_t>(known);
        return true;
    }
    if (symbol* entry = inTable(symbols.global)) {
        value = SymbolValue(entry);
        return true;
    }
    if (ResolveMacroValue(name, value)) return true;
    value = links_.driver.LookupBiosSymbol(name, -1);
    if (value == -1) value = links_.driver.LookupBiosSymbol((std::string("IOP_") + name).c_str(), -1);
    if (value != -1) return true;
    const int tag = links_.tags.FindTag(name);
    if (tag != TagTables::kNoTag) {
        // A struct tag counts as 0 and sets the context, so a tag plus a member name gives the
        // offset of that member.
        structContext_ = tag;
        value = 0;
        return true;
    }
    // With 0 in place of the unknown name, the arithmetic leaves exactly the addend for the fixup.
    value = 0;
    forward = true;
    return false;
}

// "[name]": the struct type of the named symbol becomes the context of the
// member names that follow.
void AsmOperandEvaluator::ParseTypeSelector() {
    SymbolTables& symbols = links_.symbols;
    // Several selectors may follow one another; each later name may then be a member of the struct
    // that the one before it selected.
    while (Token().code == '[') {
        lexer_.NextAsmToken();
        symbol* entry = nullptr;
        if (Token().code == kTokIdentifier) {
            const char* name = Token().text;
            auto find = [&](SymbolTable& table) -> symbol* {
                symbol* found = symbols.LookupSymbol(name, false, table);
                if (!found && structContext_) {
                    char member[kNameBufferSize];
                    std::snprintf(member, sizeof member, "%s", name);
                    symbols.AppendNameSuffix(member, structContext_);
                    found = symbols.LookupSymbol(member, true, table);
                }
                return found;
            };
            // Both lookups must come before NextAsmToken, because name points into the current
            // token.
            entry = find(symbols.local);
            if (!entry) entry = find(symbols.global);
            lexer_.NextAsmToken();
        }
        if (entry && SymbolCounts(entry) && entry->type >= TagTables::kFirstTagType)
            structContext_ = entry->type;
        else
            lexer_.ReportError(kMsgAsmNoStructName);
        if (!Expect(']', kMsgAsmBracketExpected)) return;
    }
}

int32_t AsmOperandEvaluator::AtNameValue(uint32_t field) {
    lexer_.NoteContextRead();
    std::string name = Token().text + 1;
    // The names are matched in either case. The cast to unsigned char is needed because toupper is
    // undefined for negative characters.
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (name == "SP") return links_.parser.StackOffset();
    // This is the address of the operand's field, not of the instruction: with one opcode byte at
    // 0x6000, "@PC" gives 0x6001.
    if (name == "PC") return static_cast<int32_t>(field & 0xFFFF);
    if (name == "RETVAL") return links_.parser.ReturnValueOffset();
    if (name == "LENGTH") {
        // The length depends on what stood earlier in the same expression: the struct in context
        // first, then the last symbol read, and 0 if there was neither.
        if (structContext_) return links_.tags.GetTagSize(structContext_);
        if (lastSymbol_) return links_.parser.ComputeTypeSize(*lastSymbol_);
        return 0;
    }
    lexer_.ReportError(kMsgAsmBadAtName);
    return 0;
}

bool AsmOperandEvaluator::ResolveMacroValue(const char* name, int32_t& value) {
    lexer_.NoteContextRead();
    const char* text = links_.macros.GetMacroText(name);
    if (!text) return false;
    char* end = nullptr;
    const long number = std::strtol(text, &end, 0);
    // The text counts as a number only when the digits reach its end or a blank. Base 0 follows
    // the C prefixes, so "0x40" is 64 and "010" is 8. Other text is tried as a BIOS symbol, with
    // and without the "IOP_" prefix.
    if (end != text && (!*end || links_.scan.IsBlank(*end))) {
        value = static_cast<int32_t>(number);
    } else {
        value = links_.driver.LookupBiosSymbol(text, -1);
        if (value == -1) {
            std::string prefixed = std::string("IOP_") + text;
            // Macro text can be longer than a name, so the prefixed form is cut to the length
            // limit for names.
            if (prefixed.size() > static_cast<std::size_t>(kMaxNameLength)) prefixed.resize(kMaxNameLength);
            value = links_.driver.LookupBiosSymbol(prefixed.c_str(), -1);
        }
    }
    // Here -1 doubles as the sign for no value, so the caller goes on to its next source.
    return value != -1;
}
