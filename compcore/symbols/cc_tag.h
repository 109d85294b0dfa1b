// The tag tables: struct, union and enum tags. A tag is known to the rest of
// the compiler only by its type number: 16 plus its index, the tags declared
// at file level (global) first and those declared inside a function (local)
// after them, so a type below 16 is a base type code and one above names a
// tag. Each tag keeps its members (symbol table entries) in declaration order.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct symbol;

enum TagKind : int16_t { kTagStruct = 0, kTagUnion = 1, kTagEnum = 2 };

struct TagRecord {
    int16_t kind;
    char name[33];  // at most 32 characters; empty for an anonymous tag
    int16_t size;
    int32_t firstMember;  // index of the first member link, -1 none
    int32_t lastMember;
    uint8_t complete;
};

struct TagMemberLink {
    symbol* member;
    int32_t next;  // -1 at the end
};

class TagTables {
public:
    static constexpr int kFirstTagType = 16;
    static constexpr int kNoTag = -1;            // answers "no such tag" / "refused"
    static constexpr int kBadRequest = 0xFFFE;   // DefineTag: unknown kind or scope
    static constexpr std::size_t kGlobalTagCapacity = 512;
    static constexpr std::size_t kGlobalLinkCapacity = 1024;
    static constexpr std::size_t kLocalTagCapacity = 128;
    static constexpr std::size_t kLocalLinkCapacity = 256;

    // `inFunctionScope` is the parser's scope flag: 0 at file level, 1 inside a function.
    explicit TagTables(const int16_t& inFunctionScope);

    void AllocateTagTables();
    // Before a compilation: empties the local tags; a BIOS compile empties the
    // global tags too, a program compile starts from the global tags as the
    // last BIOS compile left them (none without a BIOS), so that an earlier
    // program's tags are gone.
    void SetUp(bool forBios);
    void ClearGlobalTags();
    void ClearLocalTags();

    int DefineTag(int kind, const char* name);
    int FindTag(const char* name) const;
    int GetTagScope(int type) const;
    int GetTagKind(int type) const;
    int SetTagSize(int type, int size);
    int GetTagSize(int type) const;
    const char* GetTagName(int type) const;
    int AddTagMember(int type, symbol* member);
    // Walks the members: start with the cursor at -1; none at the end.
    symbol* NextTagMember(int type, int32_t& cursor) const;
    int IsTagType(int type) const;
    int MarkTagComplete(int type);
    int IsTagComplete(int type) const;

private:
    friend class TagTablesProbe;

    struct Scope {
        std::vector<TagRecord> tags;
        std::vector<TagMemberLink> links;
    };
    struct TagRef {
        const Scope* scope;
        std::size_t index;
    };

    // The scope and index a type number names, or a null scope for no tag.
    TagRef Locate(int type) const;
    TagRecord* Record(int type);
    const TagRecord* Record(int type) const;
    static void Reserve(Scope& scope, std::size_t tags, std::size_t links);
    template <typename T>
    static void Append(std::vector<T>& array, const T& element);

    const int16_t& inFunctionScope_;
    Scope global_;
    Scope local_;
    // The global tags of the last BIOS compile, copied when the first program
    // after it is set up.
    Scope biosGlobal_;
    bool biosCopyPending_ = false;
};
