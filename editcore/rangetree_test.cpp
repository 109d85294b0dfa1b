/*
 * Tests the range tree through its public calls and, by way of a probe, the links between its
 * nodes. The data objects count themselves, and the fixture expects the count to be back at 0
 * after a test, so a leaked or doubly deleted object shows up. Stretches turns a tree into a flat
 * list for comparison, and CheckShape checks the structure beneath it. Small cases with fixed
 * bounds come first, then random operations compared with a plain array, and last a very deep
 * tree.
 */
#include "rangetree.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <vector>

#include "rangetree_probe.h"
#include "textpos.h"

namespace {

// Positions are compared unsigned, so the packed value is cast. One line is 65536 apart from the
// next: a shift by -65536 takes At(5, 0) to At(4, 0).
uint32_t At(int line, int index) { return static_cast<uint32_t>(PackPosition(line, index)); }

// Counts the live data objects, so that tests see what the tree destroyed.
int liveData = 0;
// The tree deletes its data through cRangeData pointers; the virtual destructor is what brings the
// count down again.
class CountedColor : public cColorPair {
public:
    explicit CountedColor(COLORREF colour) : cColorPair(0, colour) { ++liveData; }
    ~CountedColor() override { --liveData; }
};

// The colours start at 1 because ColourOf returns 0 for a stretch without data. The caller owns
// the new object until it passes it to Insert.
cRangeData* Red() { return new CountedColor(1); }
cRangeData* Blue() { return new CountedColor(2); }
cRangeData* Green() { return new CountedColor(3); }

// The colour of a stretch's data, 0 for none.
COLORREF ColourOf(const cRangeData* data) {
    // The cast relies on the data in these trees being cColorPair objects; cRangeData itself has
    // no colour.
    return data ? static_cast<const cColorPair*>(data)->foreground : 0;
}

struct Stretch {
    uint32_t from, to;
    COLORREF colour;
    bool operator==(const Stretch&) const = default;
};

// Hops from a stretch to its upper bound, which is the start of the next, until a stretch ends at
// kEnd. It would not finish if the tree held an empty stretch.
std::vector<Stretch> Stretches(const cRangeTree& tree) {
    std::vector<Stretch> result;
    uint32_t position = 0;
    while (true) {
        uint32_t end = 0;
        cRangeData* data = nullptr;
        tree.GetRange(position, &end, &data);
        result.push_back({position, end, ColourOf(data)});
        if (end == cRangeTree::kEnd) return result;
        position = end;
    }
}

// Every split lies inside its node's bounds, internal nodes carry no data,
// and the parent links agree.
void CheckShape(const cRangeTree& tree) {
    // The bounds are not stored in the nodes, so they travel along with the node and narrow at
    // each split.
    struct Item { const cRangeNode* node; uint32_t lower, upper; };
    std::vector<Item> pending{{RangeTreeProbe::Root(tree), 0, cRangeTree::kEnd}};
    ASSERT_EQ(RangeTreeProbe::Root(tree)->parent, nullptr);
    while (!pending.empty()) {
        Item item = pending.back();
        pending.pop_back();
        if (item.node->IsLeaf()) continue;
        // Strict on both sides: a split equal to a bound would stand for an empty stretch.
        ASSERT_GT(item.node->split, item.lower);
        ASSERT_LT(item.node->split, item.upper);
        ASSERT_EQ(item.node->data, nullptr);
        ASSERT_EQ(item.node->left->parent, item.node);
        ASSERT_EQ(item.node->right->parent, item.node);
        pending.push_back({item.node->left, item.lower, item.node->split});
        pending.push_back({item.node->right, item.node->split, item.upper});
    }
}

struct RangeTreeTest : ::testing::Test {
    // Runs after the test body, when the trees local to it have been destroyed.
    void TearDown() override { EXPECT_EQ(liveData, 0); }
};

TEST_F(RangeTreeTest, NewTreeIsOneUncolouredStretch) {
    cRangeTree tree;
    uint32_t end = 0;
    // A non-null start value shows that GetRange overwrites data with null for an uncoloured
    // stretch instead of leaving it alone.
    cColorPair stale(1, 1);
    cRangeData* data = &stale;
    EXPECT_FALSE(tree.GetRange(0, &end, &data));
    EXPECT_EQ(end, cRangeTree::kEnd);
    EXPECT_EQ(data, nullptr);
    EXPECT_FALSE(tree.GetRange(At(300, 7), nullptr, nullptr));
}

TEST_F(RangeTreeTest, InsertColoursOnlyInsideOneUncolouredStretch) {
    cRangeTree tree;
    tree.Insert(At(5, 0), At(6, 0), Red());
    EXPECT_EQ(Stretches(tree), (std::vector<Stretch>{
                                   {0, At(5, 0), 0}, {At(5, 0), At(6, 0), 1}, {At(6, 0), cRangeTree::kEnd, 0}}));
    tree.Insert(At(5, 4), At(7, 0), Blue());  // overlaps: dropped
    tree.Insert(At(8, 0), At(8, 0), Blue());  // empty: dropped
    tree.Insert(At(9, 0), At(8, 0), Blue());  // reversed: dropped
    EXPECT_EQ(Stretches(tree).size(), 3u);
    // The three refused objects were deleted during their Insert calls; the red one remains.
    EXPECT_EQ(liveData, 1);

    EXPECT_EQ(tree.Remove(At(5, 4)), 0u);
    EXPECT_EQ(Stretches(tree).size(), 3u);
    EXPECT_EQ(tree.Remove(At(5, 0)), At(6, 0));
    EXPECT_TRUE(RangeTreeProbe::Root(tree)->IsLeaf());  // merged both ways
    EXPECT_EQ(liveData, 0);
}

TEST_F(RangeTreeTest, ShiftUpOneLineDropsWhatFallsOffTheTop) {
    cRangeTree tree;
    tree.Insert(At(0, 0), At(1, 0), Red());
    tree.Insert(At(5, 0), At(6, 0), Blue());
    // The red stretch ends exactly at the cut, 65536, so it goes completely, while the blue one
    // moves up a line.
    tree.Shift(-65536);
    EXPECT_EQ(Stretches(tree), (std::vector<Stretch>{
                                   {0, At(4, 0), 0}, {At(4, 0), At(5, 0), 2}, {At(5, 0), cRangeTree::kEnd, 0}}));

    cRangeTree straddling;
    // Here the cut falls inside the stretch: what is left of it starts at 0 and keeps its colour.
    straddling.Insert(At(0, 3), At(3, 0), Green());
    straddling.Shift(-65536);
    EXPECT_EQ(Stretches(straddling), (std::vector<Stretch>{{0, At(2, 0), 3}, {At(2, 0), cRangeTree::kEnd, 0}}));

    cRangeTree nearEnd;
    nearEnd.Insert(0xFFFFFF00u, 0xFFFFFFF0u, Red());
    // Both ends of the red stretch lie above kEnd - 0x100, so neither split survives and one
    // uncoloured leaf remains.
    nearEnd.Shift(0x100);
    CheckShape(nearEnd);
    EXPECT_EQ(Stretches(nearEnd), (std::vector<Stretch>{{0, cRangeTree::kEnd, 0}}));
}

// Thousands of random operations against a naive colour-per-position model.
TEST_F(RangeTreeTest, RandomOperationsAgreeWithANaiveModel) {
    // Large enough that colour stays inside the model: insertions end by 2059 and the drift stays
    // within 349 either way, so a stretch can reach 2059 + 698 = 2757 at most.
    constexpr int kSpace = 4000;
    for (unsigned seed : {7u, 8u}) {
        // Fixed seeds repeat the same generator output, and a failure message names the seed and
        // the operation.
        std::mt19937 random(seed);
        auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
        std::vector<COLORREF> model(kSpace, 0);
        cRangeTree tree;
        int drift = 0;
        for (int op = 0; op < 2500; ++op) {
            const int from = pick(2000), to = from + 1 + pick(60);
            const COLORREF colour = 1 + static_cast<COLORREF>(pick(3));
            switch (pick(3)) {
            case 0: {  // insert: only into one uncoloured stretch
                uint32_t end = 0;
                const bool coloured = tree.GetRange(static_cast<uint32_t>(from), &end, nullptr);
                // Worked out before the call, since Insert reports nothing. The call is made even
                // when the range does not fit, which tests the refusal as well.
                const bool fits = !coloured && static_cast<uint32_t>(to) <= end;
                tree.Insert(static_cast<uint32_t>(from), static_cast<uint32_t>(to), new CountedColor(colour));
                if (fits) std::fill(model.begin() + from, model.begin() + to, colour);
                break;
            }
            case 1: {  // remove a stretch by its start, or miss one
                const auto all = Stretches(tree);
                const Stretch& s = all[static_cast<std::size_t>(pick(static_cast<int>(all.size())))];
                // In a stretch of length 1, from + 1 would already be the start of the next one,
                // and Remove would accept it.
                if (s.to - s.from > 1 && pick(4) == 0) {
                    EXPECT_EQ(tree.Remove(s.from + 1), 0u);
                } else {
                    // The stretch picked may be uncoloured; Remove returns its upper bound in that
                    // case too.
                    EXPECT_EQ(tree.Remove(s.from), s.to);
                    for (uint32_t p = s.from; p < std::min<uint32_t>(s.to, kSpace); ++p) model[p] = 0;
                }
                break;
            }
            default: {
                // Beyond 300 the direction is forced back, which limits the drift.
                const int amount = (drift > 300 ? -1 : drift < -300 ? 1 : (pick(2) ? 1 : -1)) * pick(50);
                drift += amount;
                tree.Shift(amount);
                std::vector<COLORREF> moved(kSpace, 0);
                for (int p = 0; p < kSpace; ++p) {
                    // The colour now at p came from p - amount. After a shift up, the places below
                    // amount take the colour of position 0, because the first stretch still begins
                    // there and grows.
                    const int from = p - amount;
                    if (from >= 0 && from < kSpace) moved[static_cast<std::size_t>(p)] = model[static_cast<std::size_t>(from)];
                    else if (from < 0) moved[static_cast<std::size_t>(p)] = model[0];
                }
                if (amount < 0) {
                    // Whatever straddled the cut keeps its colour at 0.
                    moved[0] = model[static_cast<std::size_t>(-amount)];
                }
                model = moved;
                break;
            }
            }
            // A failed ASSERT in CheckShape leaves that function alone; this wrapper ends the test
            // as well.
            ASSERT_NO_FATAL_FAILURE(CheckShape(tree));
            for (const Stretch& stretch : Stretches(tree)) {
                for (uint32_t p = stretch.from; p < std::min<uint32_t>(stretch.to, kSpace); ++p)
                    ASSERT_EQ(stretch.colour, model[p]) << seed << " op " << op << " at " << p;
            }
        }
    }
}

// Sequential highlights make a degenerate tree as deep as it is long;
// shifting and destroying it must not recurse.
TEST_F(RangeTreeTest, HundredThousandSequentialHighlightsShiftAndGo) {
    {
        cRangeTree tree;
        // The gaps of 5 keep the highlights apart, and each one goes into the uncoloured rest
        // behind the one before.
        for (uint32_t i = 0; i < 100000; ++i) tree.Insert(i * 10 + 1, i * 10 + 6, Red());
        EXPECT_EQ(liveData, 100000);
        tree.Shift(-11);
        tree.Shift(1000);
        // The last highlight starts at 999991, which becomes 999980 and then 1000980, the position
        // asked for.
        EXPECT_TRUE(tree.GetRange(1000 + 999990 - 11 + 1, nullptr, nullptr));
        // The first highlight, [1, 6), fell off in the shift by -11; the second began at 11 and
        // now starts the space.
        EXPECT_EQ(liveData, 99999);
    }
    EXPECT_EQ(liveData, 0);
}

}  // namespace
