// Coloured ranges of a text window.
//
// A cRangeTree divides the position space [0, 0xFFFFFFFF) of packed buffer
// positions (compared unsigned) into consecutive stretches; each stretch has
// data (it is coloured) or none. Leaves are stretches; an internal node's
// split sends positions below it left and the rest right. The tree is not
// rebalanced. Ownership: nodes and their data are the tree's. A caller that
// passes data to Insert gives it away; if the tree does not keep it (an
// empty or reversed range, for instance) the tree deletes it at once.
#pragma once
#include <cstdint>

class cRangeData {
public:
    virtual ~cRangeData() = default;
};

using COLORREF = uint32_t;

// The one kind of range data: background, then foreground (the text colour).
class cColorPair : public cRangeData {
public:
    cColorPair(COLORREF background, COLORREF foreground) : background(background), foreground(foreground) {}

    COLORREF background;
    COLORREF foreground;
};

struct cRangeNode {
    cRangeNode* parent = nullptr;
    cRangeNode* left = nullptr;
    cRangeNode* right = nullptr;
    uint32_t split = 0;           // 0: a leaf
    cRangeData* data = nullptr;   // leaves only; owned
    bool IsLeaf() const { return split == 0; }
};

class cRangeTree {
public:
    static constexpr uint32_t kEnd = 0xFFFFFFFF;

    cRangeTree();  // one uncoloured stretch over everything
    ~cRangeTree();
    cRangeTree(const cRangeTree&) = delete;
    cRangeTree& operator=(const cRangeTree&) = delete;

    // The stretch containing the position: its upper bound into end and its
    // data into data (each when given); true when it is coloured.
    bool GetRange(uint32_t position, uint32_t* end, cRangeData** data) const;
    // Colours [from, to) only when it lies inside one uncoloured stretch.
    void Insert(uint32_t from, uint32_t to, cRangeData* data);
    // Uncolours the stretch that begins exactly at start; its old upper
    // bound, or 0 when nothing was removed.
    uint32_t Remove(uint32_t start);
    // Adds the amount to every split, dropping the stretches that fall off
    // either end of the space.
    void Shift(int32_t amount);

private:
    friend class RangeTreeProbe;

    struct Found {
        cRangeNode* leaf;
        uint32_t lower;
        uint32_t upper;
    };
    Found Locate(uint32_t position) const;
    cRangeNode** LinkTo(cRangeNode* node);
    void Replace(cRangeNode* node, cRangeNode* by);
    cRangeNode* SplitLeaf(cRangeNode* leaf, uint32_t at);
    static void Destroy(cRangeNode* subtree);

    void Forget() const { fingerValid_ = false; }

    cRangeNode* root_;
    int32_t shiftAmount_ = 0;
    // The leaf found last with its bounds: painting and appending highlights
    // go forward through neighbouring stretches, which then costs no walk.
    // Every change of the shape forgets it.
    mutable Found finger_{nullptr, 0, 0};
    mutable bool fingerValid_ = false;
};
