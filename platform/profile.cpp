#include "profile.h"

#include <sys/stat.h>

#include <cstdio>
#include <optional>
#include <vector>

#include "diskpath.h"
#include "fileaccess.h"

namespace vl {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

bool IsExistingFile(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool ReadWholeFile(const std::string& path, std::string& content) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    content.clear();
    char buffer[8192];
    std::size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) content.append(buffer, count);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    return !failed;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && (IsBlank(text.back()) || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

// One line of the file: its bytes and the line end that followed them
// ("\n", "\r\n" or nothing for a last line without one).
struct Line {
    std::string text;
    std::string end;
};

enum class LineKind { Other, Section, Key };

struct LineMeaning {
    LineKind kind = LineKind::Other;
    std::string_view name;   // section or key name
    std::string_view value;  // key value
};

LineMeaning Interpret(std::string_view text) {
    std::string_view trimmed = Trim(text);
    LineMeaning meaning;
    if (trimmed.empty() || trimmed.front() == ';') return meaning;
    if (trimmed.front() == '[') {
        std::size_t close = trimmed.find(']');
        if (close == std::string_view::npos) return meaning;
        meaning.kind = LineKind::Section;
        meaning.name = Trim(trimmed.substr(1, close - 1));
        return meaning;
    }
    std::size_t equals = trimmed.find('=');
    if (equals == std::string_view::npos || equals == 0) return meaning;
    meaning.kind = LineKind::Key;
    meaning.name = Trim(trimmed.substr(0, equals));
    meaning.value = Trim(trimmed.substr(equals + 1));
    return meaning;
}

std::vector<Line> SplitLines(const std::string& content) {
    std::vector<Line> lines;
    std::size_t start = 0;
    while (start < content.size()) {
        std::size_t newline = content.find('\n', start);
        Line line;
        if (newline == std::string::npos) {
            line.text = content.substr(start);
            start = content.size();
        } else {
            std::size_t textEnd = newline;
            if (textEnd > start && content[textEnd - 1] == '\r') --textEnd;
            line.text = content.substr(start, textEnd - start);
            line.end = content.substr(textEnd, newline + 1 - textEnd);
            start = newline + 1;
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

std::string JoinLines(const std::vector<Line>& lines) {
    std::string content;
    for (const Line& line : lines) content += line.text + line.end;
    return content;
}

// Where a section's lines are: its header and the line after its last line.
struct SectionSpan {
    std::size_t header;
    std::size_t end;
};

std::optional<SectionSpan> FindSection(const std::vector<Line>& lines, std::string_view section) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        LineMeaning meaning = Interpret(lines[i].text);
        if (meaning.kind != LineKind::Section || !SameName(meaning.name, section)) continue;
        std::size_t end = i + 1;
        while (end < lines.size() && Interpret(lines[end].text).kind != LineKind::Section) ++end;
        return SectionSpan{i, end};
    }
    return std::nullopt;
}

std::optional<std::size_t> FindKey(const std::vector<Line>& lines, SectionSpan span,
                                   std::string_view key) {
    for (std::size_t i = span.header + 1; i < span.end; ++i) {
        LineMeaning meaning = Interpret(lines[i].text);
        if (meaning.kind == LineKind::Key && SameName(meaning.name, key)) return i;
    }
    return std::nullopt;
}

// The value of the key, or nothing when the file, the section or the key is missing.
std::optional<std::string> ReadValue(std::string_view section, std::string_view key,
                                     std::string_view fileName) {
    std::optional<std::string> path = FindOnDisk(fileName);
    std::string content;
    if (!path || !ReadWholeFile(*path, content)) return std::nullopt;
    std::vector<Line> lines = SplitLines(content);
    std::optional<SectionSpan> span = FindSection(lines, section);
    if (!span) return std::nullopt;
    std::optional<std::size_t> at = FindKey(lines, *span, key);
    if (!at) return std::nullopt;
    return std::string(Interpret(lines[*at].text).value);
}

std::string_view FirstLine(std::string_view text) {
    return text.substr(0, text.find_first_of("\r\n"));
}

Line NewLine(std::string text) { return Line{std::move(text), std::string(kLineEnd)}; }

}  // namespace

int32_t ProfileInteger(std::string_view value) {
    std::size_t i = 0;
    while (i < value.size() && IsBlank(value[i])) ++i;
    bool negative = false;
    if (i < value.size() && (value[i] == '-' || value[i] == '+')) negative = value[i++] == '-';
    // Digits wrap around in 32 bits, as unsigned arithmetic does, rather than overflow.
    uint32_t magnitude = 0;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i)
        magnitude = magnitude * 10u + static_cast<uint32_t>(value[i] - '0');
    if (negative) magnitude = 0u - magnitude;
    return static_cast<int32_t>(magnitude);
}

std::string GetPrivateProfileString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue, std::size_t bufferSize,
                                    std::string_view fileName) {
    if (bufferSize == 0) return std::string();
    std::string value = ReadValue(section, key, fileName).value_or(std::string(defaultValue));
    if (value.size() > bufferSize - 1) value.resize(bufferSize - 1);
    return value;
}

int32_t GetPrivateProfileInt(std::string_view section, std::string_view key, int32_t defaultValue,
                             std::string_view fileName) {
    std::optional<std::string> value = ReadValue(section, key, fileName);
    return value ? ProfileInteger(*value) : defaultValue;
}

bool WritePrivateProfileString(std::string_view section, std::string_view key,
                               std::string_view value, std::string_view fileName) {
    if (HasDriveLetter(fileName) || section.empty() || key.empty()) return false;
    const std::string path = PathForWriting(fileName);
    std::string content;
    if (IsExistingFile(path) && !ReadWholeFile(path, content)) return false;

    std::vector<Line> lines = SplitLines(content);
    // A last line without its end gets one before anything follows it.
    auto endLastLine = [&lines](std::size_t index) {
        if (index < lines.size() && lines[index].end.empty()) lines[index].end = kLineEnd;
    };
    const std::string keyLine = std::string(key) + "=" + std::string(FirstLine(value));

    if (std::optional<SectionSpan> span = FindSection(lines, section)) {
        if (std::optional<std::size_t> at = FindKey(lines, *span, key)) {
            lines[*at] = NewLine(keyLine);
        } else {
            std::size_t last = span->end - 1;
            while (last > span->header && Trim(lines[last].text).empty()) --last;
            endLastLine(last);
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(last + 1), NewLine(keyLine));
        }
    } else {
        if (!lines.empty()) endLastLine(lines.size() - 1);
        lines.push_back(NewLine("[" + std::string(section) + "]"));
        lines.push_back(NewLine(keyLine));
    }
    return ReplaceFileAtomically(path, JoinLines(lines));
}

}  // namespace vl
