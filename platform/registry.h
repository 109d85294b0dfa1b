// The settings store: a tree of keys holding named values, each a number
// (32 bits) or a text (any bytes), kept in one readable text file. The
// environment and the board-setup library keep their settings here, often in
// one process and on one file at the same time.
//
// Keys are named by paths of names joined with "\" ("Software\Mervane\VLW");
// empty names between separators are ignored, and the empty path is the root
// key, which always exists. Key and value names compare without regard to
// ASCII case and keep the case they were first made with. A key name may not
// hold a control character nor be longer than 255 characters, and a key lies
// at most 512 names below the root; a file line naming such a key is damaged.
//
// The file is read once, when the store is made; reads and writes then work
// in memory. `Flush` writes this store's changes: under an advisory lock on
// "<file>.lock" it reads the file again, applies only the writes and
// deletions this store made since its last flush, in the order they were
// made, and replaces the file atomically. So two stores (two processes, or a
// program and a library in one process) that change different values of one
// file keep each other's values. After a flush the store holds what it wrote.
//
// A line of the file that cannot be read is skipped (the rest loads).
// KeepDamagedCopy keeps the damaged file under a name of its own
// ("<file>.bad", "<file>.bad-2", ...; an earlier copy is never written
// over), and a flush does so before it replaces a damaged file, so that
// nothing is lost without a trace. Only a regular file is read: anything
// else (a FIFO, a device, a directory) leaves the store empty and is never
// written.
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
#include <unordered_map>
#include <vector>

#include "regular_file.h"

namespace vl {

class RegistryStore {
public:
    // A handle on a key: names the key by its path. It stays usable while
    // the key exists; after the key is deleted reads find nothing and writes
    // fail, until the key is made again.
    class Key {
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
    // What was found at the path when the store was made.
    FileState LoadState() const { return fileState_; }
    // Lines of the file that were skipped when it was loaded.
    int DamagedLineCount() const { return damagedLines_; }
    // Keeps the damaged file as it was loaded (once for the store, also
    // when a flush kept it first); nothing when it was not damaged or no
    // copy could be made. isNew is false when a copy made before this store
    // holds the same content already (nothing was written).
    struct DamagedCopy {
        std::string path;
        bool isNew = false;
    };
    std::optional<DamagedCopy> KeepDamagedCopy();

    // The root key.
    Key Root() const { return Key(""); }
    // The key at the path when it exists.
    std::optional<Key> OpenKey(std::string_view path) const;
    // The key at the path, made with every missing key above it; nothing when
    // a name holds a control character or the path breaks the limits above.
    std::optional<Key> CreateKey(std::string_view path);

    // The value when it exists and is of that kind.
    std::optional<uint32_t> ReadNumber(const Key& key, std::string_view name) const;
    std::optional<std::string> ReadText(const Key& key, std::string_view name) const;

    // Give the value (of that kind, replacing a value of either kind that has
    // the name; the value keeps its place in the order). False when the key
    // no longer exists.
    bool WriteNumber(const Key& key, std::string_view name, uint32_t value);
    bool WriteText(const Key& key, std::string_view name, std::string_view value);

    // The key's value names, in the order they were first written (a deleted
    // and written value counts as new). Empty for a key that no longer exists.
    std::vector<std::string> ValueNames(const Key& key) const;

    // False when there was no such value / key. Deleting a key deletes every
    // key below it; the root key cannot be deleted.
    bool DeleteValue(const Key& key, std::string_view name);
    bool DeleteKey(std::string_view path);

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
    // A key: its own name (the case it was first made with) under its
    // parent. Deleted keys stay as dead entries until the next flush, so
    // that node numbers hold.
    struct Node {
        std::string name;
        int32_t parent = -1;  // -1 for the root
        uint32_t depth = 0;   // names below the root
        bool alive = true;
        std::vector<int32_t> children;  // in the order made
        std::vector<Value> values;      // in the order first written
    };
    // A name under an owner (a key's subkey or value), compared without case.
    struct NameKey {
        int32_t owner;
        std::string lowered;
        bool operator==(const NameKey&) const = default;
    };
    struct NameKeyHash {
        std::size_t operator()(const NameKey& key) const;
    };
    // Keys and values are found through hash indexes, and nothing is done
    // per level by recursion, so reading a file costs time and memory in
    // proportion to its size however wide or deep its keys are.
    struct Tree {
        Tree();
        std::vector<Node> nodes;  // [0] is the root; the others in the order made
        std::unordered_map<NameKey, int32_t, NameKeyHash> children;
        std::unordered_map<NameKey, std::size_t, NameKeyHash> values;
        int damagedLines = 0;

        // The key at a normal path ("" the root); -1 when there is none.
        int32_t Find(std::string_view path) const;
        // The key at a normal path, made with every missing key above it.
        int32_t Create(std::string_view path);
        std::string PathOf(int32_t node) const;
        bool IsBelow(int32_t node, int32_t ancestor) const;
        const Value* FindValue(int32_t node, std::string_view name) const;
        void SetValue(int32_t node, const Value& value);
        bool RemoveValue(std::string_view path, std::string_view name);
        bool RemoveKey(std::string_view path);
    };
    // One change, replayed on the file's newest content at a flush.
    struct Change {
        enum class Kind { CreateKey, SetValue, DeleteValue, DeleteKey } kind;
        std::string path;
        Value value;  // SetValue: the value; DeleteValue: its name
    };

    const Value* FindValue(const Key& key, std::string_view name) const;
    std::optional<DamagedCopy> KeepCopyOf(const std::string& content) const;
    static Tree Parse(std::string_view content);
    static std::string Format(const Tree& tree);
    static void Apply(Tree& tree, const Change& change);
    bool SetValue(const Key& key, Value value);
    void Record(Change change);

    std::string filePath_;
    FileState fileState_ = FileState::Missing;
    Tree tree_;
    int damagedLines_ = 0;
    std::string damagedContent_;  // the file as loaded, when it was damaged
    std::optional<DamagedCopy> damagedCopy_;  // where it was kept
    std::vector<Change> journal_;
};

}  // namespace vl
