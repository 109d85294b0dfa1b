#include "mvstring.h"

#include <gtest/gtest.h>

namespace {

bool InPool(const char* text) { return MVString::PoolTable()->FindAssoc(MVSZ(text)) != nullptr; }

TEST(InternedStrings, EqualTextsShareOneRecordUntilTheLastRelease) {
    {
        MVString a("shared_text_1"), b("shared_text_1");
        EXPECT_TRUE(a == b);
        EXPECT_EQ(a.Record(), b.Record());
        EXPECT_EQ(a.ReferenceCount(), 2u);
        MVString other("shared_text_2");
        EXPECT_FALSE(a == other);
    }
    EXPECT_FALSE(InPool("shared_text_1"));
    MVString again("shared_text_1");
    EXPECT_TRUE(InPool("shared_text_1"));
    EXPECT_EQ(again.ReferenceCount(), 1u);
}

TEST(InternedStrings, DefaultHandleSharesTheEmptyTextsRecord) {
    MVString none, empty("");
    EXPECT_EQ(none.Record(), empty.Record());
    EXPECT_STREQ(none.Text(), "");
}

TEST(InternedStrings, AssignmentKeepsCountsRight) {
    MVString a("assign_me");
    MVString& same = a;
    a = same;
    EXPECT_EQ(a.ReferenceCount(), 1u);
    MVString b(a);
    EXPECT_EQ(a.ReferenceCount(), 2u);
    b = a;
    EXPECT_EQ(a.ReferenceCount(), 2u);
    MVString c("assign_other");
    c = a;
    EXPECT_EQ(a.ReferenceCount(), 3u);
    EXPECT_FALSE(InPool("assign_other"));
}

TEST(InternedStrings, ReleaseIsHarmlessTwice) {
    MVString a("release_me");
    a.Release();
    EXPECT_TRUE(a.IsReleased());
    EXPECT_FALSE(InPool("release_me"));
    a.Release();
    EXPECT_TRUE(a.IsReleased());
}

TEST(InternedStrings, InternAnswersWhetherItMadeARecord) {
    MVString first, second;
    first.Release();
    second.Release();
    EXPECT_EQ(MVString::Intern(first, MVSZ("intern_me")), 1);
    EXPECT_EQ(MVString::Intern(second, MVSZ("intern_me")), 0);
    EXPECT_EQ(first.ReferenceCount(), 2u);
}

TEST(InternedStrings, SweepRemovesOnlyRecordsLeftAtZero) {
    MVString kept("sweep_kept");
    uint16_t before = MVString::PoolCount();
    MVString::CollectGarbage();
    EXPECT_EQ(MVString::PoolCount(), before);

    // A record left at count 0 by a caller is swept.
    MVString::PoolTable()->Insert(MVSZ("sweep_orphan"), new MVStrRec{0});
    MVString::CollectGarbage();
    EXPECT_FALSE(InPool("sweep_orphan"));
    EXPECT_TRUE(InPool("sweep_kept"));
}

TEST(InternedStrings, OrderedByText) {
    EXPECT_TRUE(MVString("alpha") < MVString("beta"));
    EXPECT_FALSE(MVString("beta") < MVString("alpha"));
}

}  // namespace
