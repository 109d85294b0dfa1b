/*
 * Reads and writes settings files made of [section] headers and key=value lines. A ProfileDocument
 * splits the file into lines with their own ends, so that comments, blank lines and unknown text
 * survive a change to one key. Lookups go through an index built on first use, while changes edit
 * the lines and drop the index until the next lookup. Save() replaces the file whole and then has
 * this thread's open ProfileReadScopes on that path read it again. The free functions at the end
 * answer from such a scope when one is open, and otherwise read the file anew on every call.
 */
#include "profile.h"

#include <cstdio>
#include <optional>
#include <vector>

#include "diskpath.h"
#include "fileaccess.h"
#include "regular_file.h"

namespace vl {

namespace {

// Used for every line written here, also in a file whose other lines end in a bare newline; lines
// that are not touched keep their own end.
constexpr std::string_view kLineEnd = "\r\n";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The result is a view into `text` and lives no longer than it. A '\r' is dropped at the back
// only, where a last line without its newline may still carry one.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && (IsBlank(text.back()) || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

// Only the letters A to Z are folded, whatever the locale; bytes of other letters must match
// exactly.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

enum class LineKind { Other, Section, Key };

// Both views point into the text that was interpreted, so they end when that line is changed or
// moved.
struct LineMeaning {
    LineKind kind = LineKind::Other;
    std::string_view name;   // section or key name
    std::string_view value;  // key value
};

// A line that is empty, starts with ';', has no closing ']' or has no name before '=' is Other and
// is passed over by lookups. Text after the ']' is ignored: " [ Main ] x" is the section "Main".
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
    // The first '=' divides the line, so a value may hold more of them: "a=b=c" is the key "a"
    // with the value "b=c".
    std::size_t equals = trimmed.find('=');
    if (equals == std::string_view::npos || equals == 0) return meaning;
    meaning.kind = LineKind::Key;
    meaning.name = Trim(trimmed.substr(0, equals));
    meaning.value = Trim(trimmed.substr(equals + 1));
    return meaning;
}

// A value is cut at its first line break, since the rest would become lines of its own in the
// file.
std::string_view FirstLine(std::string_view text) {
    return text.substr(0, text.find_first_of("\r\n"));
}

}  // namespace

ProfileDocument::ProfileDocument(std::string_view fileName) {
    if (HasDriveLetter(fileName)) {
        usable_ = false;
        return;
    }
    path_ = PathForWriting(fileName);
    RegularFileContent file = ReadRegularFile(path_, kProfileFileBound);
    // A missing file is an empty document that can be filled and saved. Any other failure makes
    // the document unusable, so that Save() cannot replace content that was never read.
    if (file.state != FileState::Read && file.state != FileState::Missing) {
        usable_ = false;
        return;
    }
    const std::string& content = file.content;
    std::size_t start = 0;
    while (start < content.size()) {
        std::size_t newline = content.find('\n', start);
        Line line;
        if (newline == std::string::npos) {
            line.text = content.substr(start);
            start = content.size();
        } else {
            // The end is kept apart from the text: "a=1\r\nb" gives "a=1" with "\r\n", then "b"
            // with no end. The check against `start` keeps the look back for '\r' within this
            // line.
            std::size_t textEnd = newline;
            if (textEnd > start && content[textEnd - 1] == '\r') --textEnd;
            line.text = content.substr(start, textEnd - start);
            line.end = content.substr(textEnd, newline + 1 - textEnd);
            start = newline + 1;
        }
        lines_.push_back(std::move(line));
    }
}

// The span runs from the header's line to the next header of any name, or to the end of the file;
// `end` is one past its last line.
std::optional<ProfileDocument::SectionSpan> ProfileDocument::FindSection(
    std::string_view section) const {
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        LineMeaning meaning = Interpret(lines_[i].text);
        if (meaning.kind != LineKind::Section || !SameName(meaning.name, section)) continue;
        std::size_t end = i + 1;
        while (end < lines_.size() && Interpret(lines_[end].text).kind != LineKind::Section) ++end;
        return SectionSpan{i, end};
    }
    return std::nullopt;
}

std::optional<std::size_t> ProfileDocument::FindKey(SectionSpan span, std::string_view key) const {
    for (std::size_t i = span.header + 1; i < span.end; ++i) {
        LineMeaning meaning = Interpret(lines_[i].text);
        if (meaning.kind == LineKind::Key && SameName(meaning.name, key)) return i;
    }
    return std::nullopt;
}

namespace {

// No name read from the file can hold a newline, as lines are split there, so section "ab" with
// key "c" and section "a" with key "bc" get different names.
std::string IndexName(std::string_view section, std::string_view key) {
    std::string name;
    name.reserve(section.size() + key.size() + 1);
    for (char c : section) name += Lower(c);
    name += '\n';
    for (char c : key) name += Lower(c);
    return name;
}

}  // namespace

// Only the first section of a name counts, and in it the first line of a
// key, as FindSection and FindKey find them.
void ProfileDocument::IndexKeys() const {
    keyLines_.clear();
    keyLines_.reserve(lines_.size());
    std::unordered_map<std::string, bool> sections;  // lower-case name -> seen
    std::string_view current;
    bool first = false;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const LineMeaning meaning = Interpret(lines_[i].text);
        if (meaning.kind == LineKind::Section) {
            current = meaning.name;
            // False for a section whose name came up before: its keys are skipped until the next
            // header. Keys ahead of the first header are skipped too, as `first` starts out false.
            first = sections.try_emplace(IndexName(current, ""), true).second;
        } else if (meaning.kind == LineKind::Key && first) {
            // try_emplace() leaves an existing entry alone, so the earliest line of a repeated key
            // stays.
            keyLines_.try_emplace(IndexName(current, meaning.name), i);
        }
    }
    indexed_ = true;
}

std::optional<std::string> ProfileDocument::Value(std::string_view section,
                                                  std::string_view key) const {
    // This const method fills the index on first use, so one document must not be read by several
    // threads at once without a lock.
    if (!indexed_) IndexKeys();
    auto found = keyLines_.find(IndexName(section, key));
    if (found == keyLines_.end()) return std::nullopt;
    // A key with nothing after its '=' gives an empty string, which callers can tell from a
    // missing key.
    return std::string(Interpret(lines_[found->second].text).value);
}

// A last line without its end gets one before anything follows it.
void ProfileDocument::EndLine(std::size_t index) {
    if (index < lines_.size() && lines_[index].end.empty()) lines_[index].end = kLineEnd;
}

bool ProfileDocument::SetValue(std::string_view section, std::string_view key,
                               std::string_view value) {
    if (section.empty() || key.empty()) return false;
    const Line keyLine{std::string(key) + "=" + std::string(FirstLine(value)), std::string(kLineEnd)};
    if (std::optional<SectionSpan> span = FindSection(section)) {
        if (std::optional<std::size_t> at = FindKey(*span, key)) {
            // The whole line is replaced: the key takes the caller's spelling, and blanks around
            // the old '=' are gone.
            lines_[*at] = keyLine;
        } else {
            std::size_t last = span->end - 1;
            while (last > span->header && Trim(lines_[last].text).empty()) --last;
            EndLine(last);
            lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(last + 1), keyLine);
        }
    } else {
        if (!lines_.empty()) EndLine(lines_.size() - 1);
        lines_.push_back(Line{"[" + std::string(section) + "]", std::string(kLineEnd)});
        lines_.push_back(keyLine);
    }
    changed_ = true;
    // An inserted line shifts the numbers of those after it, so the index must not be used again
    // before it is rebuilt.
    indexed_ = false;
    return true;
}

bool ProfileDocument::Save() {
    if (!usable_) return false;
    if (!changed_) return true;
    std::string content;
    for (const Line& line : lines_) content += line.text + line.end;
    // On failure `changed_` stays set, so a later Save() tries again.
    if (!ReplaceFileAtomically(path_, content)) return false;
    changed_ = false;
    // Comes after the file is replaced, because the open scopes read it again from the disk.
    ProfileReadScope::Written(path_);
    return true;
}

namespace {

// The scopes of this thread: a read on another thread reads the file.
std::vector<ProfileReadScope*>& OpenScopes() {
    thread_local std::vector<ProfileReadScope*> scopes;
    return scopes;
}

}  // namespace

ProfileReadScope::ProfileReadScope(std::string_view fileName) : fileName_(fileName), document_(fileName) {
    // The list holds the scope's address, so a scope must stay where it was made and end on the
    // thread that opened it.
    OpenScopes().push_back(this);
}

ProfileReadScope::~ProfileReadScope() { std::erase(OpenScopes(), this); }

// The name must be spelled exactly as the scope was given it; otherwise the caller reads the disk.
// The pointer is good only while that scope is open.
const ProfileDocument* ProfileReadScope::Holding(std::string_view fileName) {
    for (const ProfileReadScope* scope : OpenScopes())
        if (scope->fileName_ == fileName && scope->document_.IsUsable()) return &scope->document_;
    return nullptr;
}

// Compares the path the document settled on rather than the name given, so a write under another
// spelling that leads to the same path is noticed as well.
void ProfileReadScope::Written(const std::string& path) {
    for (ProfileReadScope* scope : OpenScopes())
        if (scope->document_.path_ == path) scope->document_ = ProfileDocument(scope->fileName_);
}

// Reads leading blanks, one sign and the digits up to the first other character: "-12abc" gives
// -12, "abc" gives 0, and "4294967297" wraps to 1.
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

namespace {

// The value of the key, or nothing when the file, the section or the key is missing.
std::optional<std::string> ReadValue(std::string_view section, std::string_view key,
                                     std::string_view fileName) {
    // An open scope's answer is final: a key it lacks is not looked for on the disk.
    if (const ProfileDocument* held = ProfileReadScope::Holding(fileName)) return held->Value(section, key);
    if (!FindOnDisk(fileName)) return std::nullopt;
    ProfileDocument document(fileName);
    return document.Value(section, key);
}

}  // namespace

std::string GetPrivateProfileString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue, std::size_t bufferSize,
                                    std::string_view fileName) {
    // The size counts a closing zero, as for a C buffer: with 4, "abcdef" becomes "abc". The
    // default is cut the same way.
    if (bufferSize == 0) return std::string();
    std::string value = ReadValue(section, key, fileName).value_or(std::string(defaultValue));
    if (value.size() > bufferSize - 1) value.resize(bufferSize - 1);
    return value;
}

int32_t GetPrivateProfileInt(std::string_view section, std::string_view key, int32_t defaultValue,
                             std::string_view fileName) {
    std::optional<std::string> value = ReadValue(section, key, fileName);
    // The default stands in only for a missing key; one that is there without digits gives 0.
    return value ? ProfileInteger(*value) : defaultValue;
}

bool WritePrivateProfileString(std::string_view section, std::string_view key,
                               std::string_view value, std::string_view fileName) {
    // Each call reads the file and writes it back whole, so many changes are better made on one
    // ProfileDocument with a single Save().
    ProfileDocument document(fileName);
    return document.IsUsable() && document.SetValue(section, key, value) && document.Save();
}

}  // namespace vl
