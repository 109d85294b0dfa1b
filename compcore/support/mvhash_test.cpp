/*
 * Checks the text hash and its bucket mapping, then the table built on them: bucket counts, unique
 * keys, clearing and resizing. The tables here hold pointers to values the tests own, while
 * associations are allocated on insertion. Neither a table's destructor nor Clear(false) frees
 * those associations, so a test that leaves keys in a table must release them itself.
 */
#include "mvhash.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>
#include <string>

#include "mvstring.h"

namespace {

using Table = TaDUniqueHash<MVString, int>;

// Clear(false) leaves the associations to their owner: here, the test.
template <class T>
void ClearKeepingAssociations(T& table) {
    // The pointers are gathered first, because Clear(false) frees the list nodes that lead to the
    // associations.
    std::vector<typename T::AssocType*> held;
    table.ForEach([&](typename T::AssocType* a) { held.push_back(a); });
    table.Clear(false);
    for (auto* a : held) delete a;
}

TEST(HashString, ValuesAndBuckets) {
    struct Case {
        const char* text;
        uint32_t hash;
    };
    // Each step shifts by two bits and XORs the next byte: "ab" gives 0x184 ^ 0x62 = 0x1E6.
    const Case cases[] = {{"", 0}, {"main", 0x1C9A}, {"a", 0x61}, {"ab", 0x61 << 2 ^ 0x62}};
    for (const Case& c : cases) EXPECT_EQ(HashString(c.text), c.hash) << c.text;

    struct Bucket {
        uint16_t buckets;
        uint16_t index;
    };
    for (Bucket b : {Bucket{2039, 686}, Bucket{503, 464}, Bucket{127, 103}})
        EXPECT_EQ(BucketIndex(HashString("main"), b.buckets), b.index) << b.buckets;
    EXPECT_EQ(BucketIndex(HashString(""), 2039), 0);
}

// A byte with eight more after it has been shifted left 16 bits, beyond the 16-bit mask in
// BucketIndex. Both texts end in "uffix123", so they share a bucket.
TEST(HashString, OnlyTheLastEightBytesReachTheBucket) {
    uint16_t a = BucketIndex(HashString("prefix_one_suffix123"), 503);
    uint16_t b = BucketIndex(HashString("another_prefix_one_suffix123"), 503);
    EXPECT_EQ(a, b);
}

TEST(HashTables, BucketCountsComeFromThePrimes) {
    struct Case {
        uint32_t requested;
        uint16_t buckets;
    };
    // 1021 just misses the prime 1019 and moves up to 2039; 65530 exceeds the largest prime and is
    // used unchanged.
    const Case cases[] = {{0, 13}, {13, 13}, {14, 31}, {2000, 2039}, {1021, 2039},
                          {500, 503}, {100, 127}, {65530, 65530}};
    for (const Case& c : cases) EXPECT_EQ(Table::PickBucketCount(c.requested), c.buckets) << c.requested;

    Table pool(kHashLoadFactor, 2000);
    EXPECT_EQ(pool.BucketCount(), 2039);
    // The threshold is truncated, not rounded: 127 * 0.8 = 101.6 gives 101.
    EXPECT_EQ(pool.Threshold(), 1631);
    EXPECT_EQ(Table(kHashLoadFactor, 500).Threshold(), 402);
    EXPECT_EQ(Table(kHashLoadFactor, 100).Threshold(), 101);
}

// The hash is multiplied by 65521 before the modulo, so with that many buckets the remainder is 0.
TEST(HashTables, WithTheLargestPrimeEveryKeyLandsInBucketZero) {
    Table table(kHashLoadFactor, 65521);
    for (const char* name : {"main", "x", "printf", "a_long_name"}) EXPECT_EQ(table.IndexOf(MVString(name)), 0);
}

TEST(HashTables, UniqueKeysInsertFindRemove) {
    Table table(kHashLoadFactor, 100);
    int one = 1, two = 2;
    EXPECT_EQ(table.Insert(MVString("main"), &one), 1);
    EXPECT_EQ(table.Insert(MVString("main"), &two), 0);
    EXPECT_EQ(table.Count(), 1);
    EXPECT_EQ(table.Find(MVString("main")), &one);
    EXPECT_EQ(table.Find(MVString("absent")), nullptr);

    uint16_t slot = table.IndexOf(MVString("main"));
    EXPECT_EQ(table.Remove(MVString("main")), &one);
    // Removing the last key of a bucket deletes the bucket too.
    EXPECT_EQ(table.BucketAt(slot), nullptr);
    EXPECT_EQ(table.Remove(MVString("main")), nullptr);
    int visits = 0;
    table.ForEach([&](Table::AssocType*) { ++visits; });
    EXPECT_EQ(visits, 0);
}

struct Counted {
    static inline int alive = 0;
    Counted() { ++alive; }
    ~Counted() { --alive; }
};

TEST(HashTables, ClearDestroysValuesOnlyWithTheFlag) {
    for (bool destroy : {false, true}) {
        TaDUniqueHash<MVString, Counted> table(kHashLoadFactor, 13);
        std::vector<Counted*> values;
        for (const char* n : {"a", "b", "c"}) {
            values.push_back(new Counted);
            table.Insert(MVString(n), values.back());
        }
        if (destroy) table.Clear(true);
        else ClearKeepingAssociations(table);
        EXPECT_EQ(table.Count(), 0);
        EXPECT_EQ(Counted::alive, destroy ? 0 : 3);
        for (uint16_t i = 0; i < table.BucketCount(); ++i) EXPECT_EQ(table.BucketAt(i), nullptr);
        // Brings the shared counter back to 0 before the pass with the flag set.
        if (!destroy)
            for (Counted* c : values) delete c;
    }
}

TEST(HashTables, ResizeMovesEveryAssociationInMemory) {
    Table table(kHashLoadFactor, 13);
    int value = 0;
    std::set<std::string> names;
    for (int i = 0; i < 200; ++i) {
        std::string name = "sym" + std::to_string(i);
        names.insert(name);
        // Insertion never grows the table, so all 200 keys chain in 13 buckets until Resize.
        table.Insert(MVString(name.c_str()), &value);
    }
    table.Resize(500);
    EXPECT_EQ(table.BucketCount(), 503);
    EXPECT_EQ(table.Threshold(), 402);
    EXPECT_EQ(table.Count(), 200);
    for (const std::string& n : names) EXPECT_EQ(table.Find(MVString(n.c_str())), &value) << n;
    table.Resize(13);
    for (const std::string& n : names) EXPECT_EQ(table.Find(MVString(n.c_str())), &value) << n;
    ClearKeepingAssociations(table);
}

}  // namespace
