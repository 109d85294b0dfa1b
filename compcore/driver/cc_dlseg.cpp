/*
 * Keeps a list of address ranges: an added range widens the first node it reaches, which then
 * takes in the followers it has come to touch, or else goes in as a new node.
 */
#include "cc_dlseg.h"

#include <cstddef>

void DLSegment::Extend(const DLSegment& other) {
    uint32_t end = End();
    if (other.start < start) {
        length += start - other.start;
        start = other.start;
    }
    if (other.End() > end) length += other.End() - end;
}

// Whether the node reaches the range: the range starts inside the node or
// within one byte after it, or ends inside it or right before it.
static bool Reaches(const DLSegment& node, const DLSegment& range) {
    // Signed 64-bit, so that nodeStart - 1 is -1 for a node at 0 and no end wraps.
    const int64_t nodeStart = node.start, nodeEnd = nodeStart + node.length;
    const int64_t rangeStart = range.start, rangeEnd = rangeStart + range.length;
    return (rangeStart >= nodeStart && rangeStart <= nodeEnd + 1) ||
           (rangeEnd >= nodeStart - 1 && rangeEnd <= nodeEnd);
}

void DLSegList::Add(const DLSegment& range) {
    std::size_t insertAt = 0;
    std::size_t found = nodes_.size();
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
        if (Reaches(nodes_[i], range)) {
            found = i;
            break;
        }
        // The last node that starts lower decides the place.
        if (nodes_[i].start < range.start) insertAt = i + 1;
    }
    if (found == nodes_.size()) {
        nodes_.insert(nodes_.begin() + static_cast<std::ptrdiff_t>(insertAt), range);
        return;
    }
    DLSegment& widened = nodes_[found];
    widened.Extend(range);
    // The erase moves the next node into found + 1, so the index stands still.
    while (found + 1 < nodes_.size() && Reaches(widened, nodes_[found + 1])) {
        widened.Extend(nodes_[found + 1]);
        nodes_.erase(nodes_.begin() + static_cast<std::ptrdiff_t>(found + 1));
    }
}
