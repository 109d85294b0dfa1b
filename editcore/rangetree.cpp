/*
 * Keeps coloured stretches of an unsigned position space as the leaves of a binary tree. Lookups,
 * insertions and removals start with Locate, which walks down by the splits and remembers the leaf
 * it reached with its bounds. Inserting splits an uncoloured leaf at the ends of the new range;
 * removing empties a leaf and takes out splits that no longer separate anything. Shifting first
 * cuts off the parts that leave the space, then moves the remaining splits. Insert, Remove and
 * Shift call Forget before they touch a node, since the remembered leaf may be deleted or get
 * other bounds.
 */
#include "rangetree.h"

#include <new>
#include <vector>

cRangeTree::cRangeTree() : root_(new cRangeNode) {}

cRangeTree::~cRangeTree() { Destroy(root_); }

// Frees a whole subtree with its data, without recursion: a degenerate tree
// can be as deep as it has nodes.
void cRangeTree::Destroy(cRangeNode* subtree) {
    std::vector<cRangeNode*> pending;
    if (subtree) pending.push_back(subtree);
    while (!pending.empty()) {
        cRangeNode* node = pending.back();
        pending.pop_back();
        if (node->left) pending.push_back(node->left);
        if (node->right) pending.push_back(node->right);
        delete node->data;
        delete node;
    }
}

cRangeTree::Found cRangeTree::Locate(uint32_t position) const {
    // The upper bound is exclusive, so a position equal to it goes on to the walk from the root.
    if (fingerValid_ && finger_.lower <= position && position < finger_.upper) return finger_;
    Found found{root_, 0, kEnd};
    while (!found.leaf->IsLeaf()) {
        if (position < found.leaf->split) {
            found.upper = found.leaf->split;
            found.leaf = found.leaf->left;
        } else {
            found.lower = found.leaf->split;
            found.leaf = found.leaf->right;
        }
    }
    finger_ = found;
    fingerValid_ = true;
    return found;
}

cRangeNode** cRangeTree::LinkTo(cRangeNode* node) {
    if (!node->parent) return &root_;
    return node->parent->left == node ? &node->parent->left : &node->parent->right;
}

// Puts `by` where `node` hangs (node itself is left alone).
void cRangeTree::Replace(cRangeNode* node, cRangeNode* by) {
    *LinkTo(node) = by;
    by->parent = node->parent;
}

// Splits the leaf at `at`: the leaf keeps [lower, at), a new empty leaf
// takes [at, upper) and is returned. On a failed allocation the leaf is
// returned unsplit.
cRangeNode* cRangeTree::SplitLeaf(cRangeNode* leaf, uint32_t at) {
    if (!leaf->IsLeaf()) return leaf;
    auto* inner = new (std::nothrow) cRangeNode;
    auto* right = new (std::nothrow) cRangeNode;
    if (!inner || !right) {
        delete inner;
        delete right;
        return leaf;
    }
    // A split of 0 marks a leaf, so at must not be 0. Insert passes values above the leaf's lower
    // bound, which rules that out.
    inner->split = at;
    // Has to come before leaf->parent changes, because Replace finds the link to overwrite through
    // the old parent.
    Replace(leaf, inner);
    inner->left = leaf;
    inner->right = right;
    leaf->parent = inner;
    right->parent = inner;
    return right;
}

bool cRangeTree::GetRange(uint32_t position, uint32_t* end, cRangeData** data) const {
    const Found found = Locate(position);
    if (end) *end = found.upper;
    if (data) *data = found.leaf->data;
    return found.leaf->data != nullptr;
}

void cRangeTree::Insert(uint32_t from, uint32_t to, cRangeData* data) {
    Found found = Locate(from);
    if (from >= to || to > found.upper || found.leaf->data) {
        delete data;
        return;
    }
    Forget();
    cRangeNode* leaf = found.leaf;
    if (from != found.lower) leaf = SplitLeaf(leaf, from);
    leaf->data = data;
    if (to != found.upper) {
        cRangeNode* rest = SplitLeaf(leaf, to);
        // Remembers the stretch after the new one, so that a highlight added further on needs no
        // walk: after [1, 6) this is [6, kEnd), which holds 11.
        if (rest != leaf) finger_ = {rest, to, found.upper}, fingerValid_ = true;
    }
}

uint32_t cRangeTree::Remove(uint32_t start) {
    const Found found = Locate(start);
    if (start != found.lower) return 0;
    Forget();
    cRangeNode* leaf = found.leaf;
    delete leaf->data;
    leaf->data = nullptr;

    // Merge with an uncoloured right neighbour.
    cRangeNode* child = leaf;
    // Climbs while the leaf is the rightmost of its subtree. The ancestor reached has the leaf's
    // upper bound as its split; if there is none, the leaf runs to kEnd and has no right
    // neighbour.
    cRangeNode* above = leaf->parent;
    while (above && above->right == child) child = above, above = above->parent;
    if (above) {
        cRangeNode* neighbour = above->right;
        while (!neighbour->IsLeaf()) neighbour = neighbour->left;
        if (!neighbour->data) {
            cRangeNode* rightSide = above->right;
            // Taking out above drops the split between the two stretches. If the leaf lies deeper
            // in the left part, the right part moves into the leaf's place, which keeps the leaves
            // in order.
            if (above->left == leaf) {
                Replace(above, rightSide);
            } else {
                Replace(above, above->left);
                Replace(leaf, rightSide);
            }
            delete leaf;
            delete above;
            leaf = neighbour;
        }
    }

    // Merge with an uncoloured left neighbour.
    child = leaf;
    // After a merge above, leaf is the joined stretch, so uncolouring between two uncoloured
    // neighbours ends with one leaf.
    above = leaf->parent;
    while (above && above->left == child) child = above, above = above->parent;
    if (above) {
        cRangeNode* neighbour = above->left;
        while (!neighbour->IsLeaf()) neighbour = neighbour->right;
        if (!neighbour->data) {
            cRangeNode* leftSide = above->left;
            if (above->right == leaf) {
                Replace(above, leftSide);
            } else {
                Replace(above, above->right);
                Replace(leaf, leftSide);
            }
            delete leaf;
            delete above;
        }
    }
    return found.upper;
}

void cRangeTree::Shift(int32_t amount) {
    Forget();
    cRangeNode** link = &root_;
    if (amount < 0) {
        // Widened first, because the lowest int32_t has no positive counterpart.
        const uint32_t cut = static_cast<uint32_t>(-static_cast<int64_t>(amount));
        while (!(*link)->IsLeaf()) {
            cRangeNode* node = *link;
            // A split equal to cut would become 0 and turn its node into a leaf, so it goes too,
            // with everything to its left.
            if (node->split > cut) {
                link = &node->left;
            } else {
                Replace(node, node->right);
                Destroy(node->left);
                delete node;
            }
        }
    } else {
        // A split at limit would land on kEnd and leave an empty last stretch, so it is dropped
        // with its right side.
        const uint32_t limit = kEnd - static_cast<uint32_t>(amount);
        while (!(*link)->IsLeaf()) {
            cRangeNode* node = *link;
            if (node->split < limit) {
                link = &node->right;
            } else {
                Replace(node, node->left);
                Destroy(node->right);
                delete node;
            }
        }
    }
    shiftAmount_ = amount;
    std::vector<cRangeNode*> pending{root_};
    while (!pending.empty()) {
        cRangeNode* node = pending.back();
        pending.pop_back();
        if (node->IsLeaf()) continue;
        // Unsigned addition wraps, so a negative amount subtracts: 327680 shifted by -65536 gives
        // 262144.
        node->split += static_cast<uint32_t>(shiftAmount_);
        pending.push_back(node->left);
        pending.push_back(node->right);
    }
}
