#include "rangetree.h"

#include <new>
#include <typeinfo>
#include <vector>

bool cColorPair::Equals(const cRangeData& other) const {
    if (typeid(other) != typeid(cColorPair)) return false;
    const auto& pair = static_cast<const cColorPair&>(other);
    return pair.background == background && pair.foreground == foreground;
}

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

bool cRangeTree::SameData(const cRangeData* stored, const cRangeData* added) {
    if (!stored || !added) return stored == added;
    return stored->Equals(*added);
}

cRangeTree::Found cRangeTree::Locate(uint32_t position) const {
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
    inner->split = at;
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
        if (rest != leaf) finger_ = {rest, to, found.upper}, fingerValid_ = true;
    }
}

// The last step of Assign: the leaf (lower bound given) covers from; it gets
// the data from `from` on, unless it already has equal data.
void cRangeTree::StoreAt(cRangeNode* leaf, uint32_t lower, uint32_t from, cRangeData* data) {
    if (SameData(leaf->data, data)) {
        delete data;
        return;
    }
    if (from > lower) leaf = SplitLeaf(leaf, from);
    delete leaf->data;
    leaf->data = data;
}

void cRangeTree::Assign(uint32_t from, uint32_t to, cRangeData* data) {
    Forget();
    if (from >= to) {
        delete data;
        return;
    }
    cRangeNode* node = root_;
    uint32_t lower = 0, upper = kEnd;
    while (!node->IsLeaf()) {
        if (node->split > to) {
            upper = node->split;
            node = node->left;
        } else if (node->split < from) {
            lower = node->split;
            node = node->right;
        } else {
            break;
        }
    }

    if (node->IsLeaf()) {  // [from, to] lies inside one stretch
        if (to < upper && !SameData(node->data, data)) {
            cRangeNode* right = SplitLeaf(node, to);
            if (right != node && node->data) right->data = node->data->Clone();
        }
        StoreAt(node, lower, from, data);
        return;
    }

    // `straddling` has from <= split <= to. Trim its left side down to the
    // leaf that holds from...
    cRangeNode* straddling = node;
    cRangeNode* left = straddling->left;
    uint32_t leftLower = lower;
    while (!left->IsLeaf()) {
        if (left->split < from) {
            leftLower = left->split;
            left = left->right;
        } else {
            cRangeNode* keep = left->left;
            Replace(left, keep);
            Destroy(left->right);
            delete left;
            left = keep;
        }
    }
    // ...and its right side down to the leaf that holds to.
    cRangeNode* right = straddling->right;
    uint32_t rightUpper = upper;
    while (!right->IsLeaf()) {
        if (right->split > to) {
            rightUpper = right->split;
            right = right->left;
        } else {
            cRangeNode* keep = right->right;
            Replace(right, keep);
            Destroy(right->left);
            delete right;
            right = keep;
        }
    }

    if (to == rightUpper) {
        // The right side is covered whole: the left leaf reaches on.
        Replace(straddling, straddling->left);
        Destroy(straddling->right);
        delete straddling;
    } else if (SameData(right->data, data)) {
        if (right == straddling->right) {
            Replace(straddling, straddling->left);
            Destroy(right);
            delete straddling;
        } else {
            cRangeNode* parent = right->parent;  // its split is rightUpper
            Replace(parent, parent->right);
            Destroy(right);
            delete parent;
            straddling->split = rightUpper;
        }
    } else {
        straddling->split = to;
    }
    StoreAt(left, leftLower, from, data);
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
    cRangeNode* above = leaf->parent;
    while (above && above->right == child) child = above, above = above->parent;
    if (above) {
        cRangeNode* neighbour = above->right;
        while (!neighbour->IsLeaf()) neighbour = neighbour->left;
        if (!neighbour->data) {
            cRangeNode* rightSide = above->right;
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
        const uint32_t cut = static_cast<uint32_t>(-static_cast<int64_t>(amount));
        while (!(*link)->IsLeaf()) {
            cRangeNode* node = *link;
            if (node->split > cut) {
                link = &node->left;
            } else {
                Replace(node, node->right);
                Destroy(node->left);
                delete node;
            }
        }
    } else {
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
        node->split += static_cast<uint32_t>(shiftAmount_);
        pending.push_back(node->left);
        pending.push_back(node->right);
    }
}
