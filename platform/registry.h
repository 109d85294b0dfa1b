// The settings store: a tree of keys holding named values, each a number
// (32 bits) or a text (any bytes), kept in one readable text file. The
// environment and the board-setup library keep their settings here, often in
// one process and on one file at the same time.
//
// Keys are named by paths of names joined with "\" ("Software\Mervane\VLW");
// empty names between separators are ignored, and the empty path is the root
// key, which always exists. Key and value names compare without regard to
// ASCII case and keep the case they were first made with. A key name may not
// hold a control character.
//
// The file is read once, when the store is made; reads and writes then work
// in memory. `Flush` writes this store's changes: under an advisory lock on
// "<file>.lock" it reads the file again, applies only the writes and
// deletions this store made since its last flush, in the order they were
// made, and replaces the file atomically. So two stores (two processes, or a
// program and a library in one process) that change different values of one
// file keep each other's values. After a flush the store holds what it wrote.
//
// A line of the file that cannot be read is skipped (the rest loads), and
// before a flush replaces a file holding such a line, the file is copied to
// "<file>.bad" so that nothing is lost without a trace.
//
// The file format, one item a line (LF, or CR LF when read):
//   ; a comment (also lines starting with '#'), and blank lines
//   [Software\Mervane\VLW]        a key (and every key above it)
//   "Name"="text"                 a text value of the key above
//   "Count"=dword:0000001f        a number value, 8 hex digits
// Names and texts are quoted, with \" for '"', \\ for '\', \n \r \t, and \xHH
// for other control bytes; other bytes stand as they are. Keys are written
// in the order they were made, values in the order they were first written.
//
// A store is used from one thread at a time.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vl {

class RegistryStore {
public:
    // A handle on a key: names the key by its path. It stays usable while
    // the key exists; after the key is deleted reads find nothing and writes
    // fail, until the key is made again.
    class Key {
    public:
        // The key's path as first made, names joined with "\" ("" for the root).
        const std::string& Path() const { return path_; }

    private:
        friend class RegistryStore;
        explicit Key(std::string path) : path_(std::move(path)) {}
        std::string path_;
    };

    // The settings file: the path in $VLW_SETTINGS_FILE when set, else
    // "settings.reg" in ConfigurationDirectory().
    static std::string DefaultFilePath();

    // Loads DefaultFilePath().
    RegistryStore();
    // Loads the file (a missing file reads as an empty store).
    explicit RegistryStore(std::string filePath);

    const std::string& FilePath() const { return filePath_; }
    // Lines of the file that were skipped when it was loaded.
    int DamagedLineCount() const { return damagedLines_; }

    // The root key.
    Key Root() const { return Key(""); }
    // The key at the path when it exists.
    std::optional<Key> OpenKey(std::string_view path) const;
    // The key at the path, made with every missing key above it; nothing when
    // a name holds a control character.
    std::optional<Key> CreateKey(std::string_view path);
    // The key below `parent` at the relative path, when it exists / made.
    std::optional<Key> OpenKey(const Key& parent, std::string_view path) const;
    std::optional<Key> CreateKey(const Key& parent, std::string_view path);

    // The value when it exists and is of that kind.
    std::optional<uint32_t> ReadNumber(const Key& key, std::string_view name) const;
    std::optional<std::string> ReadText(const Key& key, std::string_view name) const;
    // Whether the key holds a value of that name (of either kind).
    bool HasValue(const Key& key, std::string_view name) const;

    // Give the value (of that kind, replacing a value of either kind that has
    // the name; the value keeps its place in the order). False when the key
    // no longer exists.
    bool WriteNumber(const Key& key, std::string_view name, uint32_t value);
    bool WriteText(const Key& key, std::string_view name, std::string_view value);

    // The key's value names, in the order they were first written (a deleted
    // and written value counts as new), and its subkeys' names, in the order
    // they were made. Empty for a key that no longer exists.
    std::vector<std::string> ValueNames(const Key& key) const;
    std::vector<std::string> SubkeyNames(const Key& key) const;

    // False when there was no such value / key. Deleting a key deletes every
    // key below it; the root key cannot be deleted.
    bool DeleteValue(const Key& key, std::string_view name);
    bool DeleteKey(std::string_view path);

    // Whether this store has changes not yet written.
    bool HasChanges() const { return !journal_.empty(); }
    // Writes this store's changes to the file as described above; true when
    // the file holds them (also when there was nothing to write). On failure
    // the file is as it was and the changes are kept for the next flush.
    bool Flush();

private:
    struct Value {
        std::string name;
        bool isNumber = false;
        uint32_t number = 0;
        std::string text;
    };
    struct Node {
        std::string path;  // names joined with "\"
        std::vector<Value> values;
    };
    struct Tree {
        std::vector<Node> nodes;  // in the order the keys were made
        int damagedLines = 0;

        Node* Find(std::string_view path);
        const Node* Find(std::string_view path) const;
        Node& Create(std::string_view path);
        void SetValue(std::string_view path, const Value& value);
        bool RemoveValue(std::string_view path, std::string_view name);
        bool RemoveKey(std::string_view path);
    };
    // One change, replayed on the file's newest content at a flush.
    struct Change {
        enum class Kind { CreateKey, SetValue, DeleteValue, DeleteKey } kind;
        std::string path;
        Value value;  // SetValue: the value; DeleteValue: its name
    };

    static Tree Parse(std::string_view content);
    static std::string Format(const Tree& tree);
    static void Apply(Tree& tree, const Change& change);
    bool SetValue(const Key& key, Value value);
    void Record(Change change);

    std::string filePath_;
    Tree tree_;
    int damagedLines_ = 0;
    std::vector<Change> journal_;
};

}  // namespace vl
