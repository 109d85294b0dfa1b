#include "session_line_table.h"

void SessionLineTable::LineTableBeginSource(const std::string& file, int line, int column, uint32_t address) {
    table_.LineTableBeginSource(file.c_str(), static_cast<uint16_t>(line), static_cast<uint16_t>(column), address);
}

void SessionLineTable::LineTableEndSource(int line, int column, uint32_t address) {
    table_.LineTableEndSource(static_cast<uint16_t>(line), static_cast<uint16_t>(column), address);
}

void SessionLineTable::LineTableWrite(std::ostream& out) {
    table_.LineTableSnapshot();
    table_.LineTableWrite(out);
}
