// Reads the root of a range tree, so that a test can walk its shape: the
// tree's callers see only its stretches.
#pragma once
#include "rangetree.h"

class RangeTreeProbe {
public:
    static const cRangeNode* Root(const cRangeTree& tree) { return tree.root_; }
};
