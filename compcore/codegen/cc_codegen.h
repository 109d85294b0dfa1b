// What the parser takes from code generation, in one place, so that what the
// two share is read here at once. Beside it, three headers are included only
// where they are used: the frame (the function emission of statements), the
// function chains' start-up table (costatements) and the emission over the
// compiler's caches (the parser's wiring).
#pragma once

// Operand records and what every step asks of them.
#include "cc_object.h"   // object: the operand record; type codes, declarator levels
#include "cc_operand.h"  // OperandQueries: sizes, type codes, names, places of an operand

// Moving operands and converting their types.
#include "cc_bitops.h"    // the bit built-ins and the bit operations of operand moves
#include "cc_convert.h"   // TypeConverter: conversions between the eight type classes
#include "cc_loadst.h"    // OperandMover: loads, stores, the pending primary operand
#include "cc_move.h"      // MoveObject: one move of an operand record
#include "cc_templ.h"     // operand items and opcode templates of initialised data
#include "cc_unary.h"     // negation, complement and not of a loaded value

// Operators.
#include "cc_exprhand.h"        // ExpressionHandling: one binary operator on two operands
#include "cc_opcode_target.h"   // TargetOperatorCode: an operator's code for each processor

// Jumps and calls.
#include "cc_calls.h"      // ControlTransfers: jumps, calls, conditional jumps, switch tables

// Code generation's state and what it takes from the rest of the compiler.
#include "cc_cglinks.h"  // CodeGenLinks: output, emission services, parser services, switches
#include "cc_cgstate.h"  // CodeGenState: reset before each compilation
