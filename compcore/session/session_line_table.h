// The link room's statement line table behind the compile driver's seam.
// The driver has already made a source's start 1-based; whatever is still
// pending when the table is written belongs to the finished compile and is
// committed first.
#pragma once
#include "cc_compiler.h"
#include "line_table.h"

class SessionLineTable final : public CompileLineTable {
public:
    explicit SessionLineTable(LineTable& table) : table_(table) {}

    void LineTableReset() override { table_.LineTableReset(); }
    void LineTableBeginSource(const std::string& file, int line, int column, uint32_t address) override;
    void LineTableEndSource(int line, int column, uint32_t address) override;
    void LineTableAddStatement(const std::string& file, uint16_t line, uint16_t column, uint32_t address) override {
        table_.LineTableAddStatement(file.c_str(), line, column, address);
    }
    void LineTableWrite(std::ostream& out) override;
    std::size_t LineTableCount() override { return table_.LineTableRecordCount(); }
    void CutLineTable(std::size_t count) override { table_.LineTableCutRecords(count); }
    void LineTableSnapshot() override { table_.LineTableSnapshot(); }
    void LineTableRollback() override { table_.LineTableRollback(); }

private:
    LineTable& table_;
};
