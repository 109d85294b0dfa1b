// The symbol tables' reports through the message reporter, and the source
// position each declaration is made at. How large a declared object is, is
// the owner's answer: the compiler measures it; a table that only names what
// the assembler or a directive value reads measures nothing.
#pragma once
#include <cstdint>
#include <string>

#include "cc_er.h"
#include "cc_report.h"
#include "cc_scan.h"
#include "cc_stab.h"

class ReportingSymbolServices : public SymbolReporter, public SymbolEnvironment {
public:
    ReportingSymbolServices(MessageReporter& reporter, const ScanState& scan, const Diagnostics& diagnostics)
        : reporter_(reporter), scan_(scan), diagnostics_(diagnostics) {}
    uint16_t CurrentLine() const override { return scan_.CurrentLine(); }
    uint16_t CurrentColumn() const override { return scan_.CurrentColumn(); }
    const filenm_rec* CurrentCompiledFile() const override { return diagnostics_.CurrentCompiledFile(); }

protected:
    void VReportError(MessageId number, const std::string& text) override;
    void VReportSeriousWarning(MessageId number, const std::string& text) override;
    void VShowStatusBox(MessageId number, const std::string& text) override;

private:
    MessageReporter& reporter_;
    const ScanState& scan_;
    const Diagnostics& diagnostics_;
};
