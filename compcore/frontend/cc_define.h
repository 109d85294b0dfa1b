// #define: turns the rest of a #define line into a stored macro. Parameters
// are resolved here: the stored body refers to parameter n as a
// ParameterMark (ESC, n in decimal, ESC), so an invocation substitutes by
// number without looking names up.
#pragma once
#include <cstddef>
#include <string>

#include "cc_macro.h"
#include "cc_ppline.h"
#include "message_ids.h"

inline constexpr int kMaxMacroParameters = 32;
inline constexpr char kParameterMarkByte = 27;

// The mark of parameter n in a stored body.
std::string ParameterMark(int n);
// When a ParameterMark starts at body[at]: its number and the index after it.
bool ReadParameterMark(const std::string& body, std::size_t at, int& number, std::size_t& end);

// Error 490 with the text, then the identifier at the scan cursor is skipped.
void ReportAndSkipName(PreprocessorScan& scan, PreprocessorReports& reports, const char* text);
// The word at the scan cursor (up to a blank, at most 32 characters), for
// message 490 when no name stands there.
std::string WordAtScanCursor(PreprocessorScan& scan);

// Parses the #define line at the scan cursor (after the keyword) and defines
// the macro in MacroTable; errors leave it undefined.
void ParseDefine(PreprocessorScan& scan, MacroDefinitions& macros, PreprocessorReports& reports);
