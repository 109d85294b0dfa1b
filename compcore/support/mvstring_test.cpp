/*
 * Checks pooling through reference counts read by a probe: sharing, copying, assigning, releasing
 * and interning. InPool asks by making a temporary handle, which itself counts as one. The tests
 * use texts of their own, since a leftover handle elsewhere would change the exact counts.
 */
#include "mvstring.h"

#include <gtest/gtest.h>

#include "mvstring_probe.h"

namespace {

uint32_t ReferenceCount(const MVString& handle) { return MVStringProbe::ReferenceCount(handle); }

// A text is pooled when a new handle to it shares a record with others.
bool InPool(const char* text) { return ReferenceCount(MVString(text)) > 1; }

TEST(InternedStrings, EqualTextsShareOneRecordUntilTheLastRelease) {
    {
        MVString a("shared_text_1"), b("shared_text_1");
        EXPECT_TRUE(a == b);
        EXPECT_EQ(ReferenceCount(a), 2u);
        MVString other("shared_text_2");
        EXPECT_FALSE(a == other);
    }
    EXPECT_FALSE(InPool("shared_text_1"));
    MVString again("shared_text_1");
    // The temporary handle in InPool raises the count to 2 and drops it again, so the next line
    // still sees 1.
    EXPECT_TRUE(InPool("shared_text_1"));
    EXPECT_EQ(ReferenceCount(again), 1u);
}

TEST(InternedStrings, DefaultHandleSharesTheEmptyTextsRecord) {
    MVString none, empty("");
    EXPECT_TRUE(none == empty);
    EXPECT_STREQ(none.Text(), "");
}

TEST(InternedStrings, AssignmentKeepsCountsRight) {
    MVString a("assign_me");
    MVString& same = a;
    a = same;
    EXPECT_EQ(ReferenceCount(a), 1u);
    MVString b(a);
    EXPECT_EQ(ReferenceCount(a), 2u);
    b = a;
    EXPECT_EQ(ReferenceCount(a), 2u);
    MVString c("assign_other");
    // c was the last handle to its old text, so that record leaves the pool while a's count rises
    // to 3.
    c = a;
    EXPECT_EQ(ReferenceCount(a), 3u);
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
    // Intern overwrites a handle without releasing it; dropping the empty text first keeps that
    // record's count right.
    first.Release();
    second.Release();
    EXPECT_EQ(MVString::Intern(first, MVSZ("intern_me")), 1);
    EXPECT_EQ(MVString::Intern(second, MVSZ("intern_me")), 0);
    EXPECT_EQ(ReferenceCount(first), 2u);
}

TEST(InternedStrings, OrderedByText) {
    EXPECT_TRUE(MVString("alpha") < MVString("beta"));
    EXPECT_FALSE(MVString("beta") < MVString("alpha"));
}

}  // namespace
