// What every part of the parser takes from code generation, in one place, so
// that what the two share is read here at once. A few headers are included
// only by the one file that uses them: one move and the bit operations'
// applier (the parser's operand moves), the unary operators (the unary
// level), the frame (the function emission of statements), the function
// chains' start-up table (costatements), and the operators' codes and the
// emission over the compiler's caches (the parser's wiring).
#pragma once

// Operand records and what every step asks of them.
#include "cc_object.h"   // object: the operand record; type codes, declarator levels
#include "cc_operand.h"  // OperandQueries: sizes, type codes, names, places of an operand

// Moving operands and converting their types.
#include "cc_convert.h"   // TypeConverter: conversions between the eight type classes
#include "cc_loadst.h"    // OperandMover: loads, stores, the pending primary operand

// Operators.
#include "cc_exprhand.h"        // ExpressionHandling: one binary operator on two operands

// Jumps and calls.
#include "cc_calls.h"      // ControlTransfers: jumps, calls, conditional jumps, switch tables

// Code generation's state and what it takes from the rest of the compiler.
#include "cc_cglinks.h"  // CodeGenLinks: output, emission services, parser services, switches
#include "cc_cgstate.h"  // CodeGenState: reset before each compilation
