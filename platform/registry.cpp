#include "registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "appglobals.h"
#include "fileaccess.h"

namespace vl {

namespace {

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameRegistryName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

// Whether `path` lies below `ancestor` (strictly), compared without case.
bool IsBelow(std::string_view path, std::string_view ancestor) {
    if (ancestor.empty()) return !path.empty();
    return path.size() > ancestor.size() && path[ancestor.size()] == '\\' &&
           SameRegistryName(path.substr(0, ancestor.size()), ancestor);
}

// The path with empty names dropped; nothing when a name holds a control byte.
std::optional<std::string> NormalPath(std::string_view path) {
    std::string normal;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('\\', start);
        if (end == std::string_view::npos) end = path.size();
        std::string_view name = path.substr(start, end - start);
        for (unsigned char c : name)
            if (c < 0x20 || c == 0x7F) return std::nullopt;
        if (!name.empty()) {
            if (!normal.empty()) normal += '\\';
            normal += name;
        }
        start = end + 1;
    }
    return normal;
}

std::string JoinPath(std::string_view parent, std::string_view child) {
    std::string joined(parent);
    if (!joined.empty()) joined += '\\';
    joined += child;
    return joined;
}

// --- Quoted texts -------------------------------------------------------

std::string Quote(std::string_view text) {
    static const char kHex[] = "0123456789abcdef";
    std::string quoted = "\"";
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"': quoted += "\\\""; break;
            case '\\': quoted += "\\\\"; break;
            case '\n': quoted += "\\n"; break;
            case '\r': quoted += "\\r"; break;
            case '\t': quoted += "\\t"; break;
            default:
                if (byte < 0x20 || byte == 0x7F) {
                    quoted += "\\x";
                    quoted += kHex[byte >> 4];
                    quoted += kHex[byte & 15];
                } else {
                    quoted += c;
                }
        }
    }
    quoted += '"';
    return quoted;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = LowerAscii(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Reads a quoted text at `at`; moves `at` past the closing quote.
std::optional<std::string> Unquote(std::string_view line, std::size_t& at) {
    if (at >= line.size() || line[at] != '"') return std::nullopt;
    std::string text;
    for (++at; at < line.size(); ++at) {
        char c = line[at];
        if (c == '"') {
            ++at;
            return text;
        }
        if (c != '\\') {
            text += c;
            continue;
        }
        if (++at >= line.size()) return std::nullopt;
        switch (line[at]) {
            case '"': text += '"'; break;
            case '\\': text += '\\'; break;
            case 'n': text += '\n'; break;
            case 'r': text += '\r'; break;
            case 't': text += '\t'; break;
            case 'x': {
                if (at + 2 >= line.size()) return std::nullopt;
                int high = HexDigit(line[at + 1]), low = HexDigit(line[at + 2]);
                if (high < 0 || low < 0) return std::nullopt;
                text += static_cast<char>(high * 16 + low);
                at += 2;
                break;
            }
            default: return std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<uint32_t> ParseDword(std::string_view text) {
    constexpr std::string_view kPrefix = "dword:";
    if (text.size() != kPrefix.size() + 8 || text.substr(0, kPrefix.size()) != kPrefix)
        return std::nullopt;
    uint32_t value = 0;
    for (char c : text.substr(kPrefix.size())) {
        int digit = HexDigit(c);
        if (digit < 0) return std::nullopt;
        value = value * 16 + static_cast<uint32_t>(digit);
    }
    return value;
}

std::string FormatDword(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "dword:%08x", value);
    return text;
}

// --- File access under the lock ------------------------------------------

// Holds an exclusive advisory lock on "<file>.lock" while it lives.
class FileLock {
public:
    explicit FileLock(const std::string& filePath) {
        descriptor_ = open((filePath + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (descriptor_ < 0) return;
        int result;
        do result = flock(descriptor_, LOCK_EX);
        while (result != 0 && errno == EINTR);
        if (result != 0) {
            close(descriptor_);
            descriptor_ = -1;
        }
    }
    ~FileLock() {
        if (descriptor_ >= 0) close(descriptor_);  // closing releases the lock
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool Held() const { return descriptor_ >= 0; }

private:
    int descriptor_ = -1;
};

// The file's content; an empty text for a missing file; nothing when it
// exists but cannot be read.
std::optional<std::string> ReadFileContent(const std::string& path) {
    int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        if (errno == ENOENT) return std::string();
        return std::nullopt;
    }
    std::string content;
    char buffer[65536];
    for (;;) {
        ssize_t count = read(descriptor, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) {
            close(descriptor);
            return std::nullopt;
        }
        if (count == 0) break;
        content.append(buffer, static_cast<std::size_t>(count));
    }
    close(descriptor);
    return content;
}

std::string RegistryDirectoryOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

}  // namespace

// --- The tree -------------------------------------------------------------

RegistryStore::Node* RegistryStore::Tree::Find(std::string_view path) {
    for (Node& node : nodes)
        if (SameRegistryName(node.path, path)) return &node;
    return nullptr;
}

const RegistryStore::Node* RegistryStore::Tree::Find(std::string_view path) const {
    return const_cast<Tree*>(this)->Find(path);
}

RegistryStore::Node& RegistryStore::Tree::Create(std::string_view path) {
    if (Node* existing = Find(path)) return *existing;
    auto separator = path.rfind('\\');
    if (separator != std::string_view::npos) Create(path.substr(0, separator));
    nodes.push_back(Node{std::string(path), {}});
    return nodes.back();
}

void RegistryStore::Tree::SetValue(std::string_view path, const Value& value) {
    Node& node = Create(path);
    for (Value& existing : node.values) {
        if (SameRegistryName(existing.name, value.name)) {
            std::string name = std::move(existing.name);
            existing = value;
            existing.name = std::move(name);
            return;
        }
    }
    node.values.push_back(value);
}

bool RegistryStore::Tree::RemoveValue(std::string_view path, std::string_view name) {
    Node* node = Find(path);
    if (!node) return false;
    for (auto it = node->values.begin(); it != node->values.end(); ++it) {
        if (SameRegistryName(it->name, name)) {
            node->values.erase(it);
            return true;
        }
    }
    return false;
}

bool RegistryStore::Tree::RemoveKey(std::string_view path) {
    std::size_t before = nodes.size();
    std::erase_if(nodes, [&](const Node& node) {
        return SameRegistryName(node.path, path) || IsBelow(node.path, path);
    });
    return nodes.size() != before;
}

// --- File format ------------------------------------------------------------

RegistryStore::Tree RegistryStore::Parse(std::string_view content) {
    Tree tree;
    std::optional<std::string> currentKey;
    bool inDamagedKey = false;
    std::size_t start = 0;
    while (start < content.size()) {
        std::size_t end = content.find('\n', start);
        if (end == std::string_view::npos) end = content.size();
        std::string_view line = content.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string_view::npos || line[first] == ';' || line[first] == '#') continue;
        line.remove_prefix(first);

        if (line.front() == '[') {
            std::size_t close = line.find_last_of(']');
            std::optional<std::string> path;
            if (close != std::string_view::npos && line.find_first_not_of(" \t", close + 1) == std::string_view::npos)
                path = NormalPath(line.substr(1, close - 1));
            if (path) {
                tree.Create(*path);
                currentKey = std::move(path);
                inDamagedKey = false;
            } else {
                // The values that follow belong to no readable key: they are
                // skipped with it.
                currentKey.reset();
                inDamagedKey = true;
                ++tree.damagedLines;
            }
            continue;
        }

        std::size_t at = 0;
        std::optional<std::string> name = Unquote(line, at);
        bool read = false;
        Value value;
        if (name && at < line.size() && line[at] == '=') {
            value.name = std::move(*name);
            std::string_view rest = line.substr(at + 1);
            while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.remove_suffix(1);
            if (!rest.empty() && rest.front() == '"') {
                std::size_t textAt = 0;
                std::optional<std::string> text = Unquote(rest, textAt);
                if (text && textAt == rest.size()) {
                    value.text = std::move(*text);
                    read = true;
                }
            } else if (auto number = ParseDword(rest)) {
                value.isNumber = true;
                value.number = *number;
                read = true;
            }
        }
        if (read && currentKey)
            tree.SetValue(*currentKey, value);
        else if (!(read && inDamagedKey))
            ++tree.damagedLines;
    }
    return tree;
}

std::string RegistryStore::Format(const Tree& tree) {
    std::string text = "; vlwd settings\n";
    for (std::size_t i = 0; i < tree.nodes.size(); ++i) {
        const Node& node = tree.nodes[i];
        // A key made only as the parent of the next one needs no line: the
        // next one's line makes it again, in the same place.
        const bool madeByNext = i + 1 < tree.nodes.size() && IsBelow(tree.nodes[i + 1].path, node.path);
        if (node.values.empty() && madeByNext) continue;
        text += "\n[" + node.path + "]\n";
        for (const Value& value : node.values)
            text += Quote(value.name) + "=" +
                    (value.isNumber ? FormatDword(value.number) : Quote(value.text)) + "\n";
    }
    return text;
}

// --- The store --------------------------------------------------------------

std::string RegistryStore::DefaultFilePath() {
    if (const char* file = std::getenv("VLW_SETTINGS_FILE"); file && *file) return file;
    return ConfigurationDirectory() + "settings.reg";
}

RegistryStore::RegistryStore() : RegistryStore(DefaultFilePath()) {}

RegistryStore::RegistryStore(std::string filePath) : filePath_(std::move(filePath)) {
    std::optional<std::string> content = ReadFileContent(filePath_);
    tree_ = Parse(content.value_or(std::string()));
    damagedLines_ = tree_.damagedLines;
}

std::optional<RegistryStore::Key> RegistryStore::OpenKey(std::string_view path) const {
    std::optional<std::string> normal = NormalPath(path);
    if (!normal) return std::nullopt;
    if (normal->empty()) return Root();
    const Node* node = tree_.Find(*normal);
    if (!node) return std::nullopt;
    return Key(node->path);
}

std::optional<RegistryStore::Key> RegistryStore::CreateKey(std::string_view path) {
    std::optional<std::string> normal = NormalPath(path);
    if (!normal) return std::nullopt;
    if (normal->empty()) return Root();
    if (const Node* node = tree_.Find(*normal)) return Key(node->path);
    Node& made = tree_.Create(*normal);
    Key key(made.path);
    Record(Change{Change::Kind::CreateKey, *normal, {}});
    return key;
}

std::optional<RegistryStore::Key> RegistryStore::OpenKey(const Key& parent, std::string_view path) const {
    if (!parent.path_.empty() && !tree_.Find(parent.path_)) return std::nullopt;
    return OpenKey(JoinPath(parent.path_, path));
}

std::optional<RegistryStore::Key> RegistryStore::CreateKey(const Key& parent, std::string_view path) {
    if (!parent.path_.empty() && !tree_.Find(parent.path_)) return std::nullopt;
    return CreateKey(JoinPath(parent.path_, path));
}

namespace {
template <typename Values>
auto FindValue(Values& values, std::string_view name) -> decltype(&values.front()) {
    for (auto& value : values)
        if (SameRegistryName(value.name, name)) return &value;
    return nullptr;
}
}  // namespace

std::optional<uint32_t> RegistryStore::ReadNumber(const Key& key, std::string_view name) const {
    const Node* node = tree_.Find(key.path_);
    const Value* value = node ? FindValue(node->values, name) : nullptr;
    if (!value || !value->isNumber) return std::nullopt;
    return value->number;
}

std::optional<std::string> RegistryStore::ReadText(const Key& key, std::string_view name) const {
    const Node* node = tree_.Find(key.path_);
    const Value* value = node ? FindValue(node->values, name) : nullptr;
    if (!value || value->isNumber) return std::nullopt;
    return value->text;
}

bool RegistryStore::HasValue(const Key& key, std::string_view name) const {
    const Node* node = tree_.Find(key.path_);
    return node && FindValue(node->values, name);
}

bool RegistryStore::SetValue(const Key& key, Value value) {
    // The root exists always; its values live in a node of the empty path.
    if (!key.path_.empty() && !tree_.Find(key.path_)) return false;
    tree_.SetValue(key.path_, value);
    Record(Change{Change::Kind::SetValue, key.path_, std::move(value)});
    return true;
}

bool RegistryStore::WriteNumber(const Key& key, std::string_view name, uint32_t number) {
    Value value;
    value.name = name;
    value.isNumber = true;
    value.number = number;
    return SetValue(key, std::move(value));
}

bool RegistryStore::WriteText(const Key& key, std::string_view name, std::string_view text) {
    Value value;
    value.name = name;
    value.text = text;
    return SetValue(key, std::move(value));
}

std::vector<std::string> RegistryStore::ValueNames(const Key& key) const {
    std::vector<std::string> names;
    if (const Node* node = tree_.Find(key.path_))
        for (const Value& value : node->values) names.push_back(value.name);
    return names;
}

std::vector<std::string> RegistryStore::SubkeyNames(const Key& key) const {
    std::vector<std::string> names;
    if (!key.path_.empty() && !tree_.Find(key.path_)) return names;
    const std::size_t skip = key.path_.empty() ? 0 : key.path_.size() + 1;
    for (const Node& node : tree_.nodes) {
        if (!IsBelow(node.path, key.path_)) continue;
        std::string_view rest = std::string_view(node.path).substr(skip);
        if (rest.find('\\') == std::string_view::npos) names.emplace_back(rest);
    }
    return names;
}

bool RegistryStore::DeleteValue(const Key& key, std::string_view name) {
    if (!tree_.RemoveValue(key.path_, name)) return false;
    Value named;
    named.name = name;
    Record(Change{Change::Kind::DeleteValue, key.path_, std::move(named)});
    return true;
}

bool RegistryStore::DeleteKey(std::string_view path) {
    std::optional<std::string> normal = NormalPath(path);
    if (!normal || normal->empty() || !tree_.RemoveKey(*normal)) return false;
    Record(Change{Change::Kind::DeleteKey, *normal, {}});
    return true;
}

void RegistryStore::Record(Change change) { journal_.push_back(std::move(change)); }

void RegistryStore::Apply(Tree& tree, const Change& change) {
    switch (change.kind) {
        case Change::Kind::CreateKey: tree.Create(change.path); break;
        case Change::Kind::SetValue: tree.SetValue(change.path, change.value); break;
        case Change::Kind::DeleteValue: tree.RemoveValue(change.path, change.value.name); break;
        case Change::Kind::DeleteKey: tree.RemoveKey(change.path); break;
    }
}

bool RegistryStore::Flush() {
    if (journal_.empty()) return true;
    if (!MakeDirectories(RegistryDirectoryOf(filePath_))) return false;
    FileLock lock(filePath_);
    if (!lock.Held()) return false;
    std::optional<std::string> content = ReadFileContent(filePath_);
    if (!content) return false;
    Tree merged = Parse(*content);
    if (merged.damagedLines > 0 && !ReplaceFileAtomically(filePath_ + ".bad", *content)) return false;
    for (const Change& change : journal_) Apply(merged, change);
    if (!ReplaceFileAtomically(filePath_, Format(merged))) return false;
    merged.damagedLines = 0;
    tree_ = std::move(merged);
    journal_.clear();
    return true;
}

}  // namespace vl
