// The text form of the simulated program's script (see simboard.h).
#include <cstdlib>
#include <sstream>

#include "simboard.h"

namespace simboard {

namespace {

// Reads the whole text as a hexadecimal number no greater than limit; value is left untouched on
// failure.
bool Hex(const std::string& text, uint32_t limit, uint32_t& value) {
    // strtoul reads an empty text as 0 and stops at its terminator, so without this check a
    // missing number would pass as zero.
    if (text.empty()) return false;
    char* end = nullptr;
    const unsigned long parsed = std::strtoul(text.c_str(), &end, 16);
    if (*end != '\0' || parsed > limit) return false;
    value = static_cast<uint32_t>(parsed);
    return true;
}

// [PP:]LLLL
bool Place(const std::string& text, uint32_t& address) {
    // Without a colon the page stays 0. With one, both sides must be numbers: 05:E123 becomes
    // 0x05E123, while "05:" fails because Hex refuses the empty half.
    const size_t colon = text.find(':');
    uint32_t page = 0, logical = 0;
    if (colon != std::string::npos && !Hex(text.substr(0, colon), 0xFF, page)) return false;
    if (!Hex(colon == std::string::npos ? text : text.substr(colon + 1), 0xFFFF, logical)) return false;
    address = page << 16 | logical;
    return true;
}

// PLACE or __xexit__=PLACE,HL,HL'
bool PathEntry(const std::string& text, ScriptStop& stop) {
    const std::string exitMark = "__xexit__=";
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    if (text.rfind(exitMark, 0) != 0) return Place(text, stop.address);
    std::vector<std::string> parts;
    std::stringstream rest(text.substr(exitMark.size()));
    for (std::string part; std::getline(rest, part, ',');) parts.push_back(part);
    uint32_t hl = 0, altHl = 0;
    if (parts.size() != 3 || !Place(parts[0], stop.address) || !Hex(parts[1], 0xFFFF, hl) ||
        !Hex(parts[2], 0xFFFF, altHl))
        return false;
    stop.exitRoutine = true;
    stop.hl = static_cast<uint16_t>(hl);
    stop.altHl = static_cast<uint16_t>(altHl);
    return true;
}

// AF BC DE HL SP IX IY AF' BC' DE' HL' [STATUS] into the 27-byte layout.
bool Registers(const std::vector<std::string>& words, size_t from, Bytes& registers, bool& haveStatus,
               uint8_t& status) {
    // Byte offset of each word in the order the script writes them: AF goes to 12, SP to 0, HL' to
    // 10. Bytes that no word covers keep the zero from the assign below.
    static const size_t kOffsets[] = {12, 14, 16, 18, 0, 20, 22, 4, 6, 8, 10};
    // ParseLine has checked that at least two words exist before it passes 2 here, so the unsigned
    // subtraction cannot wrap.
    const size_t count = words.size() - from;
    if (count != 11 && count != 12) return false;
    registers.assign(SimBoard::kRegisterSize, 0);
    for (size_t i = 0; i < 11; ++i) {
        uint32_t value = 0;
        if (!Hex(words[from + i], 0xFFFF, value)) return false;
        // Low byte first: an SP of 1234 puts 34 at offset 0 and 12 at offset 1.
        registers[kOffsets[i]] = static_cast<uint8_t>(value);
        registers[kOffsets[i] + 1] = static_cast<uint8_t>(value >> 8);
    }
    haveStatus = count == 12;
    uint32_t value = 0;
    if (haveStatus && !Hex(words[from + 11], 0xFF, value)) return false;
    status = static_cast<uint8_t>(value);
    return true;
}

// Turns each backslash followed by n into a line feed. Any other backslash, including one at the
// end, is kept as it stands.
std::string Unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Handles one line by its first word; blank lines and lines starting with # succeed without
// effect. Entries stored before a failure are not taken back.
bool ParseLine(const std::string& line, BoardScript& script, ScriptOptions& options) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    if (words.empty() || words[0][0] == '#') return true;
    const std::string& verb = words[0];
    uint32_t stop = 0;
    if (verb == "path") {
        for (size_t i = 1; i < words.size(); ++i) {
            ScriptStop entry;
            if (!PathEntry(words[i], entry)) return false;
            // Appending lets several path lines build one longer path, in the order written.
            script.path.push_back(entry);
        }
        return words.size() > 1;
    }
    if (verb == "options") {
        uint32_t values[3] = {};
        if (words.size() != 4) return false;
        for (size_t i = 0; i < 3; ++i)
            if (!Hex(words[i + 1], 0xFF, values[i])) return false;
        options = {true, static_cast<uint8_t>(values[0]), static_cast<uint8_t>(values[1]),
                   static_cast<uint8_t>(values[2])};
        return true;
    }
    // The verbs below are keyed by a logical address without a page, so path and options, whose
    // second word is something else, must be handled before this.
    if (words.size() < 2 || !Hex(words[1], 0xFFFF, stop)) return false;
    if (verb == "regs") {
        Bytes registers;
        bool haveStatus = false;
        uint8_t status = 0;
        if (!Registers(words, 2, registers, haveStatus, status)) return false;
        script.registers[stop] = registers;
        // A regs line without a status leaves any status stored earlier for the same stop in
        // place.
        if (haveStatus) script.status[stop] = status;
        return true;
    }
    if (verb == "watch") {
        uint32_t index = 0;
        // Between 4 and 13 words means one to ten value bytes after the verb, stop and index.
        if (words.size() < 4 || words.size() > 13 || !Hex(words[2], 0xFF, index)) return false;
        Bytes value;
        for (size_t i = 3; i < words.size(); ++i) {
            uint32_t byte = 0;
            if (!Hex(words[i], 0xFF, byte)) return false;
            value.push_back(static_cast<uint8_t>(byte));
        }
        // Shorter values are filled with zeros at the end, so a stored value has ten bytes.
        value.resize(10, 0);
        script.watchValues[stop][index] = value;
        return true;
    }
    if (verb == "stdout") {
        // The text is cut from the raw line because splitting into words would lose its inner
        // spacing. The search starts behind the verb, since an address such as "d" would otherwise
        // be found inside "stdout".
        const size_t at = line.find(words[1], line.find(verb) + verb.size()) + words[1].size();
        const size_t start = line.find_first_not_of(" \t", at);
        script.output[stop] = Unescape(start == std::string::npos ? "" : line.substr(start));
        return true;
    }
    if (verb == "input") {
        script.inputRequest[stop] = true;
        return words.size() == 2;
    }
    return false;
}

}  // namespace

// Stops at the first bad line and names it in error, counting from 1 with blank and comment lines
// included; script and options keep what earlier lines set.
bool ParseBoardScript(const std::string& text, BoardScript& script, ScriptOptions& options, std::string& error) {
    std::istringstream in(text);
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        // Removes the carriage return of a CRLF ending, which would otherwise end up in the text
        // of a stdout line.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!ParseLine(line, script, options)) {
            error = "line " + std::to_string(number) + ": " + line;
            return false;
        }
    }
    return true;
}

}  // namespace simboard
