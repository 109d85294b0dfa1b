/*
 * Hands the symbol tables' texts to the message reporter through "%s", so percent signs print
 * literally; status box texts become errors.
 */
#include "cc_asmsymbols.h"

void ReportingSymbolServices::VReportError(MessageId, const std::string& text) {
    reporter_.ReportError("%s", text.c_str());
}

void ReportingSymbolServices::VReportSeriousWarning(MessageId, const std::string& text) {
    reporter_.ReportSeriousWarning("%s", text.c_str());
}

void ReportingSymbolServices::VShowStatusBox(MessageId, const std::string& text) {
    reporter_.ReportError("%s", text.c_str());
}
