// Whether a value may be stored into an operand of another type, and the C
// text of an operand's type for the messages that say which types met.
#pragma once
#include <cstdint>
#include <string>

#include "cc_codegen.h"
#include "message_ids.h"

class MessageReporter;

// Results of CompareAssignmentTypes.
enum : int {
    kTypesCompatible = 0,
    kTypesStructMismatch = 1,   // different structures, or a structure and another type
    kTypesChainMismatch = 2,    // one base type, different declarator chains
    kTypesVoidValue = 3,
    kTypesPointerInteger = 4,   // different base types, a pointer or array on one side
};

// With pointerChecks off (the tcptr option), two pointers or arrays always match.
int CompareAssignmentTypes(int32_t leftType, int32_t rightType, uint32_t leftChain, uint32_t rightChain,
                           bool pointerChecks);
// Reports the result of CompareAssignmentTypes for a store of right into left.
void ReportTypeMismatch(MessageReporter& reporter, int code, const object& left, const object& right);
// "int*", "char*[]", "int(*)()", "const char*", "struct name".
std::string FormatTypeText(const object& operand);
