/*
 * Checks the numbering, lookup, member chains, BIOS snapshot and growth of the tag tables. The
 * fixture allocates the tables before each test and binds them to its own scope variable, so a
 * test enters or leaves a function just by assigning to it. Expected type numbers are counted from
 * 16 in order of definition, and a probe reads the array capacities, which the public calls don't
 * show.
 */
#include "cc_tag.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cc_stab.h"
#include "tag_tables_probe.h"

namespace {

class TagTablesTest : public ::testing::Test {
protected:
    // This is the hook the test framework runs before each test body, not TagTables::SetUp. The
    // capacity test depends on the room reserved here.
    void SetUp() override { tags.AllocateTagTables(); }

    // Declared before the tables because members are constructed in this order and the tables keep
    // a reference to it.
    int16_t scope = 0;  // the parser's InFunctionScope
    TagTables tags{scope};
};

TEST_F(TagTablesTest, TypeNumbersPutGlobalTagsFirst) {
    EXPECT_EQ(tags.DefineTag(kTagStruct, "a"), 16);
    EXPECT_EQ(tags.DefineTag(kTagUnion, "b"), 17);
    EXPECT_EQ(tags.DefineTag(kTagEnum, "c"), 18);
    scope = 1;
    // Three global tags come first, so the first local one is 16 + 3 + 0 = 19.
    int local = tags.DefineTag(kTagStruct, "d");
    EXPECT_EQ(local, 19);
    EXPECT_EQ(tags.GetTagScope(16), 0);
    EXPECT_EQ(tags.GetTagScope(local), 1);
    EXPECT_EQ(tags.GetTagKind(17), kTagUnion);
    EXPECT_STREQ(tags.GetTagName(local), "d");

    tags.ClearLocalTags();
    EXPECT_EQ(tags.IsTagType(local), 0);
    EXPECT_EQ(tags.GetTagName(local), nullptr);
    // The number of a cleared local tag is handed out again, so an old number must not be kept
    // past the end of its function.
    EXPECT_EQ(tags.DefineTag(kTagStruct, "e"), 19);
}

TEST_F(TagTablesTest, WhatIsATag) {
    int s = tags.DefineTag(kTagStruct, "s");
    int e = tags.DefineTag(kTagEnum, "e");
    struct Case {
        int type;
        int isTag;
        int scope;
    } cases[] = {{1, 0, -1}, {15, 0, -1}, {s, 1, 0}, {e, 1, 0}, {e + 1, 0, -1}, {-3, 0, -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(tags.IsTagType(c.type), c.isTag) << c.type;
        EXPECT_EQ(tags.GetTagScope(c.type), c.scope) << c.type;
    }
    EXPECT_EQ(tags.GetTagKind(15), -1);
    EXPECT_EQ(tags.GetTagSize(15), -1);
    EXPECT_EQ(tags.IsTagComplete(15), 0);
}

TEST_F(TagTablesTest, NamesAreUniquePerScope) {
    int global = tags.DefineTag(kTagStruct, "s");
    EXPECT_EQ(tags.DefineTag(kTagStruct, "s"), -1);
    // The kinds share one set of names, so a union clashes with a struct of the same name.
    EXPECT_EQ(tags.DefineTag(kTagUnion, "s"), -1);
    scope = 1;
    // Before the function has its own "s", the search falls through to the global one.
    EXPECT_EQ(tags.FindTag("s"), global);
    int local = tags.DefineTag(kTagStruct, "s");
    EXPECT_NE(local, -1);
    EXPECT_NE(local, global);
    EXPECT_EQ(tags.FindTag("s"), local);
    EXPECT_EQ(tags.DefineTag(kTagStruct, "s"), -1);
    // The local tag still exists, but at file level only the global array is searched.
    scope = 0;
    EXPECT_EQ(tags.FindTag("s"), global);
    EXPECT_EQ(tags.FindTag("t"), -1);
}

TEST_F(TagTablesTest, AnonymousTagsNeverCollide) {
    int first = tags.DefineTag(kTagStruct, "");
    int second = tags.DefineTag(kTagStruct, "");
    // A null name counts as anonymous too, and reads back as an empty string rather than null.
    int third = tags.DefineTag(kTagUnion, nullptr);
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(third, first + 2);
    EXPECT_STREQ(tags.GetTagName(third), "");
}

TEST_F(TagTablesTest, NamesAreCutTo32Characters) {
    std::string long40(40, 'n');
    int tag = tags.DefineTag(kTagStruct, long40.c_str());
    EXPECT_EQ(std::string(tags.GetTagName(tag)), long40.substr(0, 32));
    EXPECT_EQ(tags.FindTag(long40.substr(0, 32).c_str()), tag);
    // These 35 characters differ from the stored name only after the 32nd, so they name the same
    // tag.
    EXPECT_EQ(tags.FindTag((long40.substr(0, 32) + "xyz").c_str()), tag);
    EXPECT_EQ(tags.DefineTag(kTagStruct, (long40 + "other").c_str()), -1);
}

TEST_F(TagTablesTest, RefusedRequests) {
    EXPECT_EQ(tags.DefineTag(3, "x"), 0xFFFE);
    EXPECT_EQ(tags.DefineTag(-1, "x"), 0xFFFE);
    // A scope other than 0 or 1 is refused even though the kind and name are good.
    scope = 2;
    EXPECT_EQ(tags.DefineTag(kTagStruct, "x"), 0xFFFE);
    scope = 0;
    symbol member{};
    int e = tags.DefineTag(kTagEnum, "colour");
    EXPECT_EQ(tags.SetTagSize(e, 2), -1);
    EXPECT_EQ(tags.AddTagMember(e, &member), -1);
    EXPECT_EQ(tags.MarkTagComplete(e), -1);
    // Only type 16 exists here, so 99 lies past both arrays.
    EXPECT_EQ(tags.SetTagSize(99, 2), -1);
    EXPECT_EQ(tags.AddTagMember(99, &member), -1);
    EXPECT_EQ(tags.MarkTagComplete(99), -1);
}

TEST_F(TagTablesTest, SizeAndCompletion) {
    int s = tags.DefineTag(kTagStruct, "s");
    EXPECT_EQ(tags.GetTagSize(s), 0);
    EXPECT_EQ(tags.IsTagComplete(s), 0);
    EXPECT_EQ(tags.SetTagSize(s, 6), 0);
    EXPECT_EQ(tags.MarkTagComplete(s), 0);
    EXPECT_EQ(tags.GetTagSize(s), 6);
    EXPECT_EQ(tags.IsTagComplete(s), 1);
}

TEST_F(TagTablesTest, MembersWalkInTheOrderAdded) {
    std::vector<symbol> members(3);
    int s = tags.DefineTag(kTagStruct, "s");
    int u = tags.DefineTag(kTagUnion, "u");
    tags.AddTagMember(s, &members[0]);
    // The links now belong to s, u and s, so the walk over s has to jump from link 0 to link 2.
    tags.AddTagMember(u, &members[2]);  // interleaved links of another tag
    tags.AddTagMember(s, &members[1]);

    int32_t cursor = -1;
    EXPECT_EQ(tags.NextTagMember(s, cursor), &members[0]);
    EXPECT_EQ(tags.NextTagMember(s, cursor), &members[1]);
    EXPECT_EQ(tags.NextTagMember(s, cursor), nullptr);

    cursor = -1;
    EXPECT_EQ(tags.NextTagMember(u, cursor), &members[2]);
    EXPECT_EQ(tags.NextTagMember(u, cursor), nullptr);

    // A tag without members has firstMember -1, so its walk ends on the first call.
    int empty = tags.DefineTag(kTagStruct, "empty");
    cursor = -1;
    EXPECT_EQ(tags.NextTagMember(empty, cursor), nullptr);
    // Three links exist, so 3 is the first index past the array, while -2 lies just below the
    // starting value.
    for (int32_t bad : {-2, 3, 100}) {
        cursor = bad;
        EXPECT_EQ(tags.NextTagMember(s, cursor), nullptr) << bad;
    }
    cursor = -1;
    EXPECT_EQ(tags.NextTagMember(15, cursor), nullptr);
}

TEST_F(TagTablesTest, LocalTagsKeepTheirMembersApart) {
    symbol globalMember{}, localMember{};
    int g = tags.DefineTag(kTagStruct, "g");
    tags.AddTagMember(g, &globalMember);
    scope = 1;
    int l = tags.DefineTag(kTagStruct, "l");
    tags.AddTagMember(l, &localMember);
    int32_t cursor = -1;
    EXPECT_EQ(tags.NextTagMember(l, cursor), &localMember);
    // The global array already has a link 0, so a cursor of 0 shows that the local links are
    // counted separately.
    EXPECT_EQ(cursor, 0);  // the first link of the local array
    tags.ClearLocalTags();
    cursor = -1;
    EXPECT_EQ(tags.NextTagMember(g, cursor), &globalMember);
}

TEST_F(TagTablesTest, EachProgramStartsFromTheBiosTags) {
    symbol biosMember{}, programMember{};
    tags.SetUp(true);
    const int bios = tags.DefineTag(kTagStruct, "bios");
    tags.AddTagMember(bios, &biosMember);
    // The first pass takes the snapshot of the BIOS tags and the second restores it, so both
    // program branches of SetUp run.
    for (int program = 0; program < 2; ++program) {
        tags.SetUp(false);
        EXPECT_EQ(tags.FindTag("bios"), bios) << program;
        EXPECT_EQ(tags.FindTag("program"), TagTables::kNoTag) << program;
        // Getting bios + 1 in both passes shows that the first program's tag was removed.
        EXPECT_EQ(tags.DefineTag(kTagStruct, "program"), bios + 1) << program;
        // A program adding to a BIOS tag changes it for itself only.
        tags.AddTagMember(bios, &programMember);
    }
    // This undoes the member added in the second pass, so the chain ends at the BIOS member again.
    tags.SetUp(false);
    int32_t cursor = -1;
    EXPECT_EQ(tags.NextTagMember(bios, cursor), &biosMember);
    EXPECT_EQ(tags.NextTagMember(bios, cursor), nullptr);
    // A BIOS compiled again starts without tags.
    tags.SetUp(true);
    EXPECT_EQ(tags.FindTag("bios"), TagTables::kNoTag);
}

TEST_F(TagTablesTest, FullArraysDouble) {
    EXPECT_EQ(TagTablesProbe::GlobalTagCapacity(tags), 512u);
    EXPECT_EQ(TagTablesProbe::LocalTagCapacity(tags), 128u);
    EXPECT_EQ(TagTablesProbe::GlobalLinkCapacity(tags), 1024u);
    EXPECT_EQ(TagTablesProbe::LocalLinkCapacity(tags), 256u);

    // The 513th definition is the first that doesn't fit in 512, which doubles the array once.
    for (int i = 0; i < 513; ++i) {
        std::string name = "t" + std::to_string(i);
        ASSERT_EQ(tags.DefineTag(kTagStruct, name.c_str()), 16 + i);
    }
    EXPECT_EQ(TagTablesProbe::GlobalTagCapacity(tags), 1024u);
    EXPECT_STREQ(tags.GetTagName(16), "t0");
    EXPECT_STREQ(tags.GetTagName(16 + 512), "t512");
    EXPECT_EQ(tags.FindTag("t300"), 316);

    // One more than the 1024 reserved links. The vector keeps its size from here on, so the member
    // addresses stay valid.
    std::vector<symbol> members(1025);
    for (symbol& member : members) tags.AddTagMember(16, &member);
    EXPECT_EQ(TagTablesProbe::GlobalLinkCapacity(tags), 2048u);
    int32_t cursor = -1;
    std::size_t walked = 0;
    while (symbol* member = tags.NextTagMember(16, cursor)) EXPECT_EQ(member, &members[walked++]);
    EXPECT_EQ(walked, members.size());

    scope = 1;
    // Empty names avoid the duplicate check, so the same call can fill the array past its 128
    // entries.
    for (int i = 0; i < 129; ++i) tags.DefineTag(kTagUnion, "");
    EXPECT_EQ(TagTablesProbe::LocalTagCapacity(tags), 256u);
    // The last local tag has index 128 after 513 global ones, which makes type 657.
    EXPECT_EQ(tags.GetTagScope(16 + 513 + 128), 1);
}

TEST_F(TagTablesTest, ClearingTheGlobalTagsForgetsThem) {
    tags.DefineTag(kTagStruct, "bios");
    tags.ClearGlobalTags();
    EXPECT_EQ(tags.FindTag("bios"), -1);
    EXPECT_EQ(tags.DefineTag(kTagStruct, "prog"), 16);
}

}  // namespace
