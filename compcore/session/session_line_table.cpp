/*
 * Passes the line table calls of a compile on to a LineTable, adapting strings and number widths
 * on the way. The adapter owns nothing, so the table must outlive its use.
 */
#include "session_line_table.h"

#include "cc_compiler.h"
#include "line_table.h"

namespace {

class SessionLineTable final : public CompileLineTable {
public:
    // Only binds the reference. The session's parts make this adapter before the table itself is
    // constructed, so nothing here may call into the table.
    explicit SessionLineTable(LineTable& table) : table_(table) {}

    void LineTableReset() override { table_.LineTableReset(); }
    void LineTableBeginSource(const std::string& file, int line, int column, uint32_t address) override {
        table_.LineTableBeginSource(file.c_str(), static_cast<uint16_t>(line), static_cast<uint16_t>(column),
                                    address);
    }
    void LineTableEndSource(int line, int column, uint32_t address) override {
        table_.LineTableEndSource(static_cast<uint16_t>(line), static_cast<uint16_t>(column), address);
    }
    void LineTableAddStatement(const std::string& file, uint16_t line, uint16_t column, uint32_t address) override {
        table_.LineTableAddStatement(file.c_str(), line, column, address);
    }
    void LineTableWrite(std::ostream& out) override {
        table_.LineTableSnapshot();
        table_.LineTableWrite(out);
    }
    std::size_t LineTableCount() override { return table_.LineTableRecordCount(); }
    void CutLineTable(std::size_t count) override { table_.LineTableCutRecords(count); }
    void LineTableSnapshot() override { table_.LineTableSnapshot(); }
    void LineTableRollback() override { table_.LineTableRollback(); }

private:
    LineTable& table_;
};

}  // namespace

std::unique_ptr<CompileLineTable> MakeSessionLineTable(LineTable& table) {
    return std::make_unique<SessionLineTable>(table);
}
