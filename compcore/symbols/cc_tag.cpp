/*
 * Keeps two sets of growing arrays, one for file-level tags and one for function-local tags.
 * DefineTag appends a record and hands out its type number; the calls that take a number turn it
 * back into a scope and an index through Locate, which refuses numbers outside both arrays. Each
 * scope chains its members by index through one link array, so the chains survive when an array
 * moves as it grows. Local numbers begin where the global ones end, so they hold only while the
 * global count stays the same.
 */
#include "cc_tag.h"

#include <cstring>

namespace {

constexpr std::size_t kTagNameLength = 32;

// The name cut to 32 characters.
void CopyTagName(char (&target)[33], const char* name) {
    // At most 32 characters are read, so a longer name needs no terminator within reach. A null
    // name is stored as an empty one.
    std::size_t length = name ? strnlen(name, kTagNameLength) : 0;
    if (length) std::memcpy(target, name, length);
    target[length] = '\0';
}

bool SameTagName(const TagRecord& tag, const char* name) {
    // Comparing no more than 32 characters lets a full-length name match the cut form stored for
    // it.
    return std::strncmp(tag.name, name, kTagNameLength) == 0;
}

}  // namespace

// The flag is held by reference, so a change of scope takes effect at the next call. The variable
// must outlive the tables.
TagTables::TagTables(const int16_t& inFunctionScope) : inFunctionScope_(inFunctionScope) {}

void TagTables::Reserve(Scope& scope, std::size_t tags, std::size_t links) {
    // Clearing keeps the capacity and reserve never shrinks, so an array that has already grown
    // stays large.
    scope.tags.clear();
    scope.links.clear();
    scope.tags.reserve(tags);
    scope.links.reserve(links);
}

void TagTables::AllocateTagTables() {
    Reserve(global_, kGlobalTagCapacity, kGlobalLinkCapacity);
    Reserve(local_, kLocalTagCapacity, kLocalLinkCapacity);
}

void TagTables::SetUp(bool forBios) {
    ClearLocalTags();
    if (forBios) {
        ClearGlobalTags();
        // The BIOS tags are defined only after this call returns, so their copy has to wait for
        // the next program's set-up.
        biosCopyPending_ = true;
    } else if (biosCopyPending_) {
        biosGlobal_ = global_;
        biosCopyPending_ = false;
    } else {
        // Assigned element by element, so the reserved room stays.
        global_.tags.assign(biosGlobal_.tags.begin(), biosGlobal_.tags.end());
        // Links go back together with the tags because firstMember and lastMember are indexes into
        // them. This also drops links a program appended to a BIOS tag.
        global_.links.assign(biosGlobal_.links.begin(), biosGlobal_.links.end());
    }
}

void TagTables::ClearGlobalTags() {
    global_.tags.clear();
    global_.links.clear();
}

void TagTables::ClearLocalTags() {
    local_.tags.clear();
    local_.links.clear();
}

// Full arrays double, so that growth is the same whatever the library's policy.
template <typename T>
void TagTables::Append(std::vector<T>& array, const T& element) {
    // Growing moves the array, so pointers into it, such as a name from GetTagName, go stale. The
    // element must not lie in the array itself.
    if (array.size() == array.capacity())
        array.reserve(array.capacity() ? array.capacity() * 2 : 1);
    array.push_back(element);
}

int TagTables::DefineTag(int kind, const char* name) {
    if (kind != kTagStruct && kind != kTagUnion && kind != kTagEnum) return kBadRequest;
    if (inFunctionScope_ != 0 && inFunctionScope_ != 1) return kBadRequest;
    // An empty name would match an earlier anonymous tag, so unnamed tags skip the search.
    if (name && *name) {
        // FindTag looks at local tags first, so a match from the other scope means the current one
        // is free and a function may shadow a global tag.
        int found = FindTag(name);
        if (found != kNoTag && GetTagScope(found) == inFunctionScope_) return kNoTag;
    }
    TagRecord tag{static_cast<int16_t>(kind), {}, 0, -1, -1, 0};
    CopyTagName(tag.name, name);
    Scope& scope = inFunctionScope_ == 0 ? global_ : local_;
    Append(scope.tags, tag);
    std::size_t index = scope.tags.size() - 1;
    // With three global tags the first local one gets 16 + 3 + 0 = 19.
    if (inFunctionScope_ == 1) index += global_.tags.size();
    return kFirstTagType + static_cast<int>(index);
}

int TagTables::FindTag(const char* name) const {
    if (!name) return kNoTag;
    if (inFunctionScope_ == 1) {
        for (std::size_t j = 0; j < local_.tags.size(); ++j)
            if (SameTagName(local_.tags[j], name))
                return kFirstTagType + static_cast<int>(global_.tags.size() + j);
    }
    for (std::size_t i = 0; i < global_.tags.size(); ++i)
        if (SameTagName(global_.tags[i], name)) return kFirstTagType + static_cast<int>(i);
    return kNoTag;
}

TagTables::TagRef TagTables::Locate(int type) const {
    // Tested before the cast, since a negative difference would wrap to a huge unsigned index.
    if (type < kFirstTagType) return {nullptr, 0};
    std::size_t index = static_cast<std::size_t>(type - kFirstTagType);
    if (index < global_.tags.size()) return {&global_, index};
    // With two global tags, type 18 gives index 2, which becomes local index 0.
    index -= global_.tags.size();
    if (index < local_.tags.size()) return {&local_, index};
    return {nullptr, 0};
}

const TagRecord* TagTables::Record(int type) const {
    TagRef ref = Locate(type);
    return ref.scope ? &ref.scope->tags[ref.index] : nullptr;
}

TagRecord* TagTables::Record(int type) {
    // Casting const away is legal here because this overload runs only on tables that are not
    // const.
    return const_cast<TagRecord*>(static_cast<const TagTables*>(this)->Record(type));
}

int TagTables::GetTagScope(int type) const {
    TagRef ref = Locate(type);
    if (!ref.scope) return kNoTag;
    return ref.scope == &global_ ? 0 : 1;
}

int TagTables::GetTagKind(int type) const {
    const TagRecord* tag = Record(type);
    return tag ? tag->kind : kNoTag;
}

int TagTables::SetTagSize(int type, int size) {
    TagRecord* tag = Record(type);
    if (!tag || tag->kind == kTagEnum) return kNoTag;
    tag->size = static_cast<int16_t>(size);
    return 0;
}

int TagTables::GetTagSize(int type) const {
    const TagRecord* tag = Record(type);
    return tag ? tag->size : kNoTag;
}

const char* TagTables::GetTagName(int type) const {
    const TagRecord* tag = Record(type);
    return tag ? tag->name : nullptr;
}

int TagTables::AddTagMember(int type, symbol* member) {
    TagRef ref = Locate(type);
    if (!ref.scope || ref.scope->tags[ref.index].kind == kTagEnum) return kNoTag;
    Scope& scope = ref.scope == &global_ ? global_ : local_;
    TagRecord& tag = scope.tags[ref.index];
    // Taken before the append, so it is the index the new link will get. For members added to tags
    // s, u and s again, link 0 gets next = 2 and link 1 stays on its own.
    auto index = static_cast<int32_t>(scope.links.size());
    if (tag.firstMember < 0)
        tag.firstMember = index;
    else
        scope.links[static_cast<std::size_t>(tag.lastMember)].next = index;
    Append(scope.links, TagMemberLink{member, -1});
    tag.lastMember = index;
    return 0;
}

symbol* TagTables::NextTagMember(int type, int32_t& cursor) const {
    TagRef ref = Locate(type);
    if (!ref.scope) return nullptr;
    const auto& links = ref.scope->links;
    // The cursor is the index of the last link returned. At the end it becomes -1 again, so a
    // further call starts over at the first member.
    if (cursor < -1 || cursor >= static_cast<int32_t>(links.size())) return nullptr;
    cursor = cursor == -1 ? ref.scope->tags[ref.index].firstMember
                          : links[static_cast<std::size_t>(cursor)].next;
    if (cursor < 0) return nullptr;
    return links[static_cast<std::size_t>(cursor)].member;
}

int TagTables::IsTagType(int type) const { return Locate(type).scope ? 1 : 0; }

int TagTables::MarkTagComplete(int type) {
    TagRecord* tag = Record(type);
    if (!tag || tag->kind == kTagEnum) return kNoTag;
    tag->complete = 1;
    return 0;
}

int TagTables::IsTagComplete(int type) const {
    const TagRecord* tag = Record(type);
    // An unknown type answers 0 here, not -1, so the result can serve directly as a condition.
    return tag ? tag->complete : 0;
}
