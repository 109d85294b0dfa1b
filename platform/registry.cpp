/*
 * Keeps settings as a tree of named keys with number or text values, loaded from one text file and
 * merged back into it. Parse turns the text into a Tree and Format turns a Tree into text again;
 * lookups ignore ASCII case. A change goes both into the tree in memory, so that reads see it at
 * once, and into a journal. Flush takes a lock, reads the file afresh, replays the journal on that
 * and replaces the file, so changes that other processes wrote meanwhile survive. Content with
 * unreadable lines is copied aside before it is replaced, because Format can write only what Parse
 * understood.
 */
#include "registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "appglobals.h"
#include "fileaccess.h"

namespace vl {

namespace {

// Does not depend on the locale: bytes outside A to Z, such as those of UTF-8 letters, stay as
// they are, so names that differ in accented capitals are different names.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// As deep and as long as a registry holds keys: a file asking for more is
// damaged, not a tree of a million levels to build at every start.
constexpr std::size_t kDeepestKey = 512;
constexpr std::size_t kLongestKeyName = 255;

// The path with empty names dropped; nothing when a name holds a control
// byte, a name is too long or the path too deep.
std::optional<std::string> NormalPath(std::string_view path) {
    std::string normal;
    std::size_t depth = 0;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('\\', start);
        if (end == std::string_view::npos) end = path.size();
        std::string_view name = path.substr(start, end - start);
        if (name.size() > kLongestKeyName) return std::nullopt;
        for (unsigned char c : name)
            if (c < 0x20 || c == 0x7F) return std::nullopt;
        if (!name.empty()) {
            if (++depth > kDeepestKey) return std::nullopt;
            if (!normal.empty()) normal += '\\';
            normal += name;
        }
        start = end + 1;
    }
    return normal;
}

// --- Quoted texts -------------------------------------------------------

std::string Quote(std::string_view text) {
    static const char kHex[] = "0123456789abcdef";
    std::string quoted = "\"";
    for (char c : text) {
        // A plain char may be signed; shifting a negative one would give an index outside kHex.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"': quoted += "\\\""; break;
            case '\\': quoted += "\\\\"; break;
            case '\n': quoted += "\\n"; break;
            case '\r': quoted += "\\r"; break;
            case '\t': quoted += "\\t"; break;
            default:
                // Control bytes are escaped so that a value stays on one line of the file: 0x1F is
                // written as \x1f. Bytes from 0x80 up pass through unchanged, and Unquote gives
                // back exactly the bytes that went in.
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
    // On failure `at` is left wherever reading stopped, so callers may use it only after a text
    // came back.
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
                // Both digits must lie inside the line; at stands on the x here, and the loop's
                // own step moves past the second digit after the += 2.
                if (at + 2 >= line.size()) return std::nullopt;
                int high = HexDigit(line[at + 1]), low = HexDigit(line[at + 2]);
                if (high < 0 || low < 0) return std::nullopt;
                text += static_cast<char>(high * 16 + low);
                at += 2;
                break;
            }
            // An unknown escape makes the whole text unreadable, so the line counts as damaged
            // instead of being loaded with a changed value.
            default: return std::nullopt;
        }
    }
    // The line ended before a closing quote.
    return std::nullopt;
}

std::optional<uint32_t> ParseDword(std::string_view text) {
    constexpr std::string_view kPrefix = "dword:";
    // Exactly eight digits are required, which also means that the value cannot overflow 32 bits.
    // The prefix must be in lower case but the digits may be in either: "dword:000000FF" is 255.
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
    // The result takes 14 characters and the closing zero, so 16 bytes are enough for each 32-bit
    // value.
    char text[16];
    std::snprintf(text, sizeof text, "dword:%08x", value);
    return text;
}

// --- File access under the lock ------------------------------------------

// Holds an exclusive advisory lock on "<file>.lock" while it lives.
class FileLock {
public:
    explicit FileLock(const std::string& filePath) {
        // The lock sits on a file of its own, so it works before the settings file exists and does
        // not depend on which file currently bears that name. The destructor leaves the lock file
        // in place.
        descriptor_ = open((filePath + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (descriptor_ < 0) return;
        int result;
        // flock waits until the other holder is done; a signal can break the wait with EINTR,
        // which is no failure, so the wait starts again.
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

std::string RegistryDirectoryOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    // The slash is kept so that "/settings.reg" gives "/" and not an empty text; a name without a
    // slash lies in the current directory.
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

}  // namespace

// --- The tree -------------------------------------------------------------

namespace {

std::string Lowered(std::string_view name) {
    std::string lowered(name);
    for (char& c : lowered) c = LowerAscii(c);
    return lowered;
}

// Calls take(name) for each name of a normal path, first to last.
template <typename Take>
void ForEachName(std::string_view path, Take take) {
    std::size_t start = 0;
    while (start < path.size()) {
        std::size_t end = path.find('\\', start);
        if (end == std::string_view::npos) end = path.size();
        // Empty names are passed over, and take ends the walk by answering false.
        if (end > start && !take(path.substr(start, end - start))) return;
        start = end + 1;
    }
}

}  // namespace

std::size_t RegistryStore::NameKeyHash::operator()(const NameKey& key) const {
    // The owner takes part because the same name occurs under many keys; hashed by name alone, all
    // of those would share one bucket. For the root, index 0, the second term is zero and the
    // name's hash stands alone.
    return std::hash<std::string>()(key.lowered) ^ (static_cast<std::size_t>(key.owner) * 0x9E3779B97F4A7C15ull);
}

// Node 0 is the root and is there from the start, so an index above 0 means a named key and -1 can
// stand for "not found".
RegistryStore::Tree::Tree() { nodes.emplace_back(); }

int32_t RegistryStore::Tree::Find(std::string_view path) const {
    int32_t node = 0;
    ForEachName(path, [&](std::string_view name) {
        auto found = children.find(NameKey{node, Lowered(name)});
        // Once a name is missing the node is -1 and the walk stops, so -1 is not looked up as an
        // owner. An empty path makes no step and answers the root.
        node = found == children.end() ? -1 : found->second;
        return node >= 0;
    });
    return node;
}

int32_t RegistryStore::Tree::Create(std::string_view path) {
    int32_t node = 0;
    ForEachName(path, [&](std::string_view name) {
        // The index offered is the place the next node will take in nodes; it is used only when
        // the name is new, and the push_back below then fills that place. Creating A\B where A
        // exists therefore adds one node, and an existing key keeps its first spelling.
        auto [slot, made] = children.try_emplace(NameKey{node, Lowered(name)}, static_cast<int32_t>(nodes.size()));
        if (made) {
            Node child;
            child.name = name;
            child.parent = node;
            child.depth = nodes[static_cast<std::size_t>(node)].depth + 1;
            // The parent is looked up by index each time: the push_back that follows may move the
            // whole vector, which would leave a kept reference dangling.
            nodes[static_cast<std::size_t>(node)].children.push_back(slot->second);
            nodes.push_back(std::move(child));
        }
        node = slot->second;
        return true;
    });
    return node;
}

std::string RegistryStore::Tree::PathOf(int32_t node) const {
    std::vector<const std::string*> names;
    // Climbs from the key to the root, so the names arrive last to first and are joined in
    // reverse. The root has no name and gives an empty path.
    for (; node > 0; node = nodes[static_cast<std::size_t>(node)].parent)
        names.push_back(&nodes[static_cast<std::size_t>(node)].name);
    std::string path;
    for (auto name = names.rbegin(); name != names.rend(); ++name) {
        if (!path.empty()) path += '\\';
        path += **name;
    }
    return path;
}

// Whether `node` lies below `ancestor` (strictly).
bool RegistryStore::Tree::IsBelow(int32_t node, int32_t ancestor) const {
    const uint32_t depth = nodes[static_cast<std::size_t>(ancestor)].depth;
    // A node no deeper than the ancestor cannot lie below it, so the climb ends as soon as it
    // reaches that depth, even when the root is far off.
    while (node > 0 && nodes[static_cast<std::size_t>(node)].depth > depth) {
        node = nodes[static_cast<std::size_t>(node)].parent;
        if (node == ancestor) return true;
    }
    return false;
}

const RegistryStore::Value* RegistryStore::Tree::FindValue(int32_t node, std::string_view name) const {
    auto found = values.find(NameKey{node, Lowered(name)});
    return found == values.end() ? nullptr : &nodes[static_cast<std::size_t>(node)].values[found->second];
}

void RegistryStore::Tree::SetValue(int32_t node, const Value& value) {
    std::vector<Value>& list = nodes[static_cast<std::size_t>(node)].values;
    // The index maps a lowered name to a position in the node's list; list.size() is where a new
    // value will land.
    auto [slot, made] = values.try_emplace(NameKey{node, Lowered(value.name)}, list.size());
    if (made) {
        list.push_back(value);
        return;
    }
    Value& existing = list[slot->second];
    // Overwriting replaces the content but keeps the name as first written: setting "PORT" over
    // "Port" leaves "Port" in the file.
    std::string name = std::move(existing.name);
    existing = value;
    existing.name = std::move(name);
}

bool RegistryStore::Tree::RemoveValue(std::string_view path, std::string_view name) {
    const int32_t node = Find(path);
    if (node < 0) return false;
    auto found = values.find(NameKey{node, Lowered(name)});
    if (found == values.end()) return false;
    std::vector<Value>& list = nodes[static_cast<std::size_t>(node)].values;
    const std::size_t at = found->second;
    values.erase(found);
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(at));
    // Values behind the removed one have moved down a place, so their index entries must follow.
    // With a, b, c at 0, 1, 2, removing b leaves c at 1; its old entry 2 would point past the end.
    for (std::size_t i = at; i < list.size(); ++i) values[NameKey{node, Lowered(list[i].name)}] = i;
    return true;
}

bool RegistryStore::Tree::RemoveKey(std::string_view path) {
    const int32_t top = Find(path);
    // Refuses both a missing key (-1) and the root (0), which has no parent and must exist.
    if (top <= 0) return false;
    Node& parent = nodes[static_cast<std::size_t>(nodes[static_cast<std::size_t>(top)].parent)];
    std::erase(parent.children, top);
    // A work list takes the place of recursion. Nodes are emptied but not erased from the vector,
    // since others are known by their index in it; so the references taken here stay valid too.
    std::vector<int32_t> pending = {top};
    while (!pending.empty()) {
        Node& node = nodes[static_cast<std::size_t>(pending.back())];
        const int32_t index = pending.back();
        pending.pop_back();
        children.erase(NameKey{node.parent, Lowered(node.name)});
        for (const Value& value : node.values) values.erase(NameKey{index, Lowered(value.name)});
        // The children must be queued before the swap below empties the list, or their index
        // entries would outlive the removed key and Find would still reach them.
        pending.insert(pending.end(), node.children.begin(), node.children.end());
        // The slot is not used again: a key created later under the same path gets a new node at
        // the end.
        node.alive = false;
        std::vector<int32_t>().swap(node.children);
        std::vector<Value>().swap(node.values);
    }
    return true;
}

// --- File format ------------------------------------------------------------

RegistryStore::Tree RegistryStore::Parse(std::string_view content) {
    Tree tree;
    // Every line makes at most one key or value: sized once, the indexes
    // are not rebuilt again and again while a large file is read.
    const auto lines = static_cast<std::size_t>(std::count(content.begin(), content.end(), '\n')) + 1;
    // The cap of 1048576 entries limits only the memory set aside up front; the maps still grow
    // beyond it when a file needs more.
    tree.children.reserve(std::min<std::size_t>(lines, 1u << 20));
    tree.values.reserve(std::min<std::size_t>(lines, 1u << 20));
    std::optional<int32_t> currentKey;
    bool inDamagedKey = false;
    std::size_t start = 0;
    while (start < content.size()) {
        std::size_t end = content.find('\n', start);
        if (end == std::string_view::npos) end = content.size();
        std::string_view line = content.substr(start, end - start);
        start = end + 1;
        // Without this a CR LF file would be unreadable: the CR would stand after the "]" or the
        // closing quote, where only blanks are accepted.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string_view::npos || line[first] == ';' || line[first] == '#') continue;
        line.remove_prefix(first);

        if (line.front() == '[') {
            // The last "]" closes the header, so a key name may itself contain one: "[a]b]" names
            // the key a]b. For "[Ab]" close is 3 and the path is the 2 bytes from position 1. "[]"
            // gives the empty path, so its values belong to the root.
            std::size_t close = line.find_last_of(']');
            std::optional<std::string> path;
            if (close != std::string_view::npos && line.find_first_not_of(" \t", close + 1) == std::string_view::npos)
                path = NormalPath(line.substr(1, close - 1));
            if (path) {
                currentKey = tree.Create(*path);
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
                // Text after the closing quote makes the line damaged, so that no part of it is
                // dropped unnoticed.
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
        // A readable value under a damaged header is skipped without being counted, since the
        // header already was: "[a" followed by two good values is one damaged line. Unreadable
        // lines count everywhere, and so does a good value that stands before the first header.
        if (read && currentKey)
            tree.SetValue(*currentKey, value);
        else if (!(read && inDamagedKey))
            ++tree.damagedLines;
    }
    return tree;
}

std::string RegistryStore::Format(const Tree& tree) {
    std::string text = "; vlwd settings\n";
    auto write = [&](int32_t index) {
        text += "\n[" + tree.PathOf(index) + "]\n";
        for (const Value& value : tree.nodes[static_cast<std::size_t>(index)].values)
            text += Quote(value.name) + "=" + (value.isNumber ? FormatDword(value.number) : Quote(value.text)) + "\n";
    };
    // The root needs no line unless it has values, as each Tree starts with it.
    if (!tree.nodes[0].values.empty()) write(0);
    const auto count = static_cast<int32_t>(tree.nodes.size());
    // Keys are written in the order of their nodes, which is the order of their creation, stepping
    // over removed ones. If A\B\C was created at once and only C has values, A and B are left out
    // and the single line [A\B\C] makes all three again.
    int32_t next = 1;
    while (next < count && !tree.nodes[static_cast<std::size_t>(next)].alive) ++next;
    while (next < count) {
        const int32_t index = next;
        for (++next; next < count && !tree.nodes[static_cast<std::size_t>(next)].alive;) ++next;
        // A key made only as the parent of the next one needs no line: the
        // next one's line makes it again, in the same place.
        const bool madeByNext = next < count && tree.IsBelow(next, index);
        if (tree.nodes[static_cast<std::size_t>(index)].values.empty() && madeByNext) continue;
        write(index);
    }
    return text;
}

// --- The store --------------------------------------------------------------

std::string RegistryStore::DefaultFilePath() {
    // A variable that is set but empty counts as not set.
    if (const char* file = std::getenv("VLW_SETTINGS_FILE"); file && *file) return file;
    return ConfigurationDirectory() + "settings.reg";
}

RegistryStore::RegistryStore() : RegistryStore(DefaultFilePath()) {}

RegistryStore::RegistryStore(std::string filePath) : filePath_(std::move(filePath)) {
    // A missing file is no error: it reads as empty content and gives a tree with just the root.
    // The state is kept because Flush refuses to write over something that is not a regular file.
    RegularFileContent file = ReadRegularFile(filePath_);
    fileState_ = file.state;
    tree_ = Parse(file.content);
    damagedLines_ = tree_.damagedLines;
    // The bytes are kept as loaded, both to be copied aside later and to let Flush tell whether
    // the file on disk is still the same one.
    if (damagedLines_ > 0) damagedContent_ = std::move(file.content);
}

std::optional<RegistryStore::Key> RegistryStore::OpenKey(std::string_view path) const {
    std::optional<std::string> normal = NormalPath(path);
    if (!normal) return std::nullopt;
    if (normal->empty()) return Root();
    const int32_t node = tree_.Find(*normal);
    if (node < 0) return std::nullopt;
    // A Key holds a path, in the spelling of the tree, and no node index. Flush puts another tree
    // in place, where the same key may have another index, and the path still finds it.
    return Key(tree_.PathOf(node));
}

std::optional<RegistryStore::Key> RegistryStore::CreateKey(std::string_view path) {
    std::optional<std::string> normal = NormalPath(path);
    if (!normal) return std::nullopt;
    if (normal->empty()) return Root();
    int32_t node = tree_.Find(*normal);
    if (node < 0) {
        node = tree_.Create(*normal);
        // Only a key that was really made is recorded, so asking for an existing one gives Flush
        // nothing to write.
        Record(Change{Change::Kind::CreateKey, *normal, {}});
    }
    return Key(tree_.PathOf(node));
}

const RegistryStore::Value* RegistryStore::FindValue(const Key& key, std::string_view name) const {
    const int32_t node = tree_.Find(key.path_);
    // A key deleted since it was opened is no longer found and reads as having no values. The
    // pointer leads into the tree and must not be kept across a change or a Flush.
    return node < 0 ? nullptr : tree_.FindValue(node, name);
}

std::optional<uint32_t> RegistryStore::ReadNumber(const Key& key, std::string_view name) const {
    const Value* value = FindValue(key, name);
    // The kinds are not converted: a text value read as a number answers nothing, just as a
    // missing one does.
    if (!value || !value->isNumber) return std::nullopt;
    return value->number;
}

std::optional<std::string> RegistryStore::ReadText(const Key& key, std::string_view name) const {
    const Value* value = FindValue(key, name);
    if (!value || value->isNumber) return std::nullopt;
    return value->text;
}

bool RegistryStore::SetValue(const Key& key, Value value) {
    const int32_t node = tree_.Find(key.path_);
    if (node < 0) return false;
    // The tree gets its copy first, because the line below moves the value into the journal and
    // leaves it without its content.
    tree_.SetValue(node, value);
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
    const int32_t node = tree_.Find(key.path_);
    if (node >= 0)
        for (const Value& value : tree_.nodes[static_cast<std::size_t>(node)].values) names.push_back(value.name);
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
    // The root is refused by its empty path; a key that is not there answers false and records
    // nothing.
    if (!normal || normal->empty() || !tree_.RemoveKey(*normal)) return false;
    Record(Change{Change::Kind::DeleteKey, *normal, {}});
    return true;
}

void RegistryStore::Record(Change change) { journal_.push_back(std::move(change)); }

void RegistryStore::Apply(Tree& tree, const Change& change) {
    switch (change.kind) {
        case Change::Kind::CreateKey: tree.Create(change.path); break;
        // Replay creates the key when it is gone: another process may have deleted it from the
        // file after this store opened it, and the value set here still has to land. Removing
        // something already gone is simply without effect.
        case Change::Kind::SetValue: tree.SetValue(tree.Create(change.path), change.value); break;
        case Change::Kind::DeleteValue: tree.RemoveValue(change.path, change.value.name); break;
        case Change::Kind::DeleteKey: tree.RemoveKey(change.path); break;
    }
}

std::optional<RegistryStore::DamagedCopy> RegistryStore::KeepDamagedCopy() {
    if (damagedLines_ == 0) return std::nullopt;
    // Only a successful copy is remembered, so after a failure the next call tries again, and
    // after a success later calls make no second copy.
    if (!damagedCopy_) damagedCopy_ = KeepCopyOf(damagedContent_);
    return damagedCopy_;
}

// The copies are named "<file>.bad", "<file>.bad-2", ... A copy is never
// written over: the content goes under the first free name, unless a copy
// already holds exactly that content.
std::optional<RegistryStore::DamagedCopy> RegistryStore::KeepCopyOf(const std::string& content) const {
    constexpr int kMostCopies = 1000;
    std::string temporary = filePath_ + ".XXXXXX";
    const int descriptor = mkstemp(temporary.data());
    if (descriptor < 0) return std::nullopt;
    // The content is complete and synced before it gets its final name, so a ".bad" name does not
    // appear with half a copy under it.
    const bool written = WriteAll(descriptor, content) && fsync(descriptor) == 0;
    close(descriptor);
    std::optional<DamagedCopy> kept;
    for (int number = 1; written && !kept && number <= kMostCopies; ++number) {
        std::string name = filePath_ + ".bad" + (number == 1 ? std::string() : "-" + std::to_string(number));
        // link fails with EEXIST when the name is taken, so checking and claiming the name are one
        // step and no other process can slip in between.
        if (link(temporary.c_str(), name.c_str()) == 0) {
            kept = DamagedCopy{std::move(name), true};
        } else if (errno != EEXIST) {
            break;
        } else if (ReadRegularFile(name).content == content) {
            kept = DamagedCopy{std::move(name), false};
        }
    }
    // Only the temporary name goes; a copy that was linked keeps the content under its own name.
    unlink(temporary.c_str());
    return kept;
}

bool RegistryStore::Flush() {
    if (journal_.empty()) return true;
    // A file that is no regular file is never touched.
    if (fileState_ == FileState::NotRegular) return false;
    // The folder has to exist before the lock, since opening the lock file makes the file but not
    // its folder.
    if (!MakeDirectories(RegistryDirectoryOf(filePath_))) return false;
    FileLock lock(filePath_);
    if (!lock.Held()) return false;
    // Read again under the lock: the tree in memory may be older than the file. If another process
    // wrote B while this store set A, the merged result has both; if both set the same value, the
    // later Flush wins.
    RegularFileContent file = ReadRegularFile(filePath_);
    if (file.state != FileState::Read && file.state != FileState::Missing) return false;
    Tree merged = Parse(file.content);
    if (merged.damagedLines > 0) {
        // The file as this store loaded it is kept once, whoever asks first.
        const bool asLoaded = damagedLines_ > 0 && file.content == damagedContent_;
        // If no copy can be kept the file is left as it is, because the unreadable lines would be
        // lost in the replacement.
        if (!(asLoaded ? KeepDamagedCopy() : KeepCopyOf(file.content))) return false;
    }
    for (const Change& change : journal_) Apply(merged, change);
    // On this failure, as on the earlier ones, the journal is still whole, so a later Flush can
    // try the same changes again.
    if (!ReplaceFileAtomically(filePath_, Format(merged))) return false;
    merged.damagedLines = 0;
    // From here on reads see the merged tree, with what other processes had written. The journal
    // is cleared only now that its changes are in the file.
    tree_ = std::move(merged);
    journal_.clear();
    return true;
}

}  // namespace vl
