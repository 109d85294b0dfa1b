/*
 * Decides whether a value of one type may be stored into another, and words the message when it
 * may not. A type is a base type number plus a chain of eight four-bit declarator levels, the
 * outermost in the lowest bits. CompareAssignmentTypes yields a result code, and
 * ReportTypeMismatch turns that code into a warning or error, spelling both types with
 * BuildTypeText where the message names them.
 */
#include "cc_assigntypes.h"

#include <new>

#include "cc_codegen.h"
#include "cc_stab.h"

namespace {

constexpr int kChainLevels = 8;

// Level 0 is the lowest four bits: for the chain 0x21, index 0 gives 1 and index 1 gives 2.
uint32_t LevelAt(uint32_t chain, int index) { return (chain >> (4 * index)) & 0xF; }
// A const base type is marked on the chain's closing level, which is no
// declarator: only an array, pointer or function level is one.
bool HasDeclaratorLevel(uint32_t chain) { return (LevelAt(chain, 0) & kLevelKindMask) != kLevelNone; }
bool IsArrayOrPointer(uint32_t level) {
    const uint32_t kind = level & kLevelKindMask;
    return kind == kLevelArray || kind == kLevelPointer;
}

// Numbers from kTypeFirstTag up are all tags and give "struct"; negative numbers give "null" and
// never index the table.
const char* BaseTypeName(int32_t type) {
    static const char* const kNames[] = {
        "null",   "char",   "int",    "unsigned int", "long",    "unsigned long", "type 6",  "float",
        "type 8", "type 9", "type 10", "label",       "void",    "type 13",       "type 14", "type 15",
    };
    if (type >= kTypeFirstTag) return "struct";
    return type >= 0 && type < kTypeFirstTag ? kNames[type] : "null";
}

// Builds the declarator from the outermost level inwards, putting each new part in front. An array
// of pointers goes from "[]" to "*[]"; a function returning a pointer goes from "()" to "*()". The
// base type is added last.
std::string BuildTypeText(const object& operand) {
    std::string declarator;
    bool baseConst = false;
    uint32_t previous = kLevelNone;
    for (int i = 0; i < kChainLevels; ++i) {
        const uint32_t level = LevelAt(operand.typeChain, i);
        const uint32_t kind = level & kLevelKindMask;
        if (kind == kLevelNone) {
            // The closing level says whether the base type is const, so "const char*" carries its
            // const one level after the pointer.
            baseConst = (level & kLevelConst) != 0;
            break;
        }
        if (kind == kLevelArray) {
            declarator = "[]" + declarator;
        } else if (kind == kLevelPointer) {
            declarator = ((level & kLevelConst) ? "* const " : "*") + declarator;
        } else {
            // After a pointer the declarator needs its own parentheses: "*" becomes "(*)()".
            // Otherwise an empty declarator simply becomes "()".
            declarator = "(" + declarator + (previous == kLevelPointer ? ")()" : ")");
        }
        previous = kind;
    }
    std::string text = baseConst ? "const " : "";
    text += BaseTypeName(operand.type);
    if (operand.type >= kTypeFirstTag && operand.sym && operand.sym->name) {
        text += ' ';
        text += operand.sym->name;
    }
    return text + declarator;
}

}  // namespace

int CompareAssignmentTypes(int32_t leftType, int32_t rightType, uint32_t leftChain, uint32_t rightChain,
                           bool pointerChecks) {
    // Must come before the base types are compared, or storing a char* into a void* would be
    // reported as a pointer and integer mix.
    if (IsArrayOrPointer(LevelAt(leftChain, 0)) && IsArrayOrPointer(LevelAt(rightChain, 0))) {
        if (leftType == kTypeVoid || rightType == kTypeVoid || !pointerChecks) return kTypesCompatible;
    }
    // Void counts as a value only without a declarator; a void* passes this test.
    if ((!HasDeclaratorLevel(leftChain) && leftType == kTypeVoid) ||
        (!HasDeclaratorLevel(rightChain) && rightType == kTypeVoid))
        return kTypesVoidValue;
    if (leftType != rightType) {
        if (leftType >= kTypeFirstTag || rightType >= kTypeFirstTag) return kTypesStructMismatch;
        // Plain arithmetic types convert freely, such as char into long; a declarator on either
        // side makes it a mismatch.
        return HasDeclaratorLevel(leftChain) || HasDeclaratorLevel(rightChain) ? kTypesPointerInteger
                                                                                : kTypesCompatible;
    }
    if (leftChain == rightChain) return kTypesCompatible;
    for (int i = 0; i < kChainLevels; ++i) {
        const uint32_t left = LevelAt(leftChain, i);
        const uint32_t right = LevelAt(rightChain, i);
        const bool leftEnds = (left & kLevelKindMask) == kLevelNone;
        const bool rightEnds = (right & kLevelKindMask) == kLevelNone;
        if (leftEnds && rightEnds) return kTypesCompatible;
        // One chain is longer than the other: for int* and int**, level 0 agrees, but at level 1
        // the left ends while the right has a pointer.
        if (leftEnds != rightEnds) return kTypesChainMismatch;
        // Arrays and pointers match each other at any level, and const on them is ignored, so
        // int[] may be stored into int*.
        if (left != right && !(IsArrayOrPointer(left) && IsArrayOrPointer(right))) return kTypesChainMismatch;
    }
    return kTypesCompatible;
}

// Running out of memory gives an empty text instead of an exception.
std::string FormatTypeText(const object& operand) {
    try {
        return BuildTypeText(operand);
    } catch (const std::bad_alloc&) {
        return {};
    }
}

// A void value and a failed allocation are errors; the other mismatches are trivial warnings. A
// compatible result reports nothing.
void ReportTypeMismatch(MessageReporter& reporter, int code, const object& left, const object& right) {
    switch (code) {
        case kTypesStructMismatch:
            ReportCodeTrivialWarning(reporter, kMsgStructTypesDiffer);
            break;
        case kTypesChainMismatch:
        case kTypesPointerInteger: {
            // Both texts are complete before anything is reported, so a failed allocation leaves a
            // single internal error and no half-made warning.
            std::string leftText, rightText;
            try {
                leftText = BuildTypeText(left);
                rightText = BuildTypeText(right);
            } catch (const std::bad_alloc&) {
                ReportCodeError(reporter, kMsgInternal);
                return;
            }
            ReportCodeTrivialWarning(reporter, code == kTypesChainMismatch ? kMsgChainsDiffer : kMsgPointerAndInteger,
                                     leftText.c_str(), rightText.c_str());
            break;
        }
        case kTypesVoidValue:
            ReportCodeError(reporter, kMsgVoidAssigned);
            break;
        default:
            break;
    }
}
