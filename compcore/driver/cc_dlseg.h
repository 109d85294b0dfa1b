// The list of written address ranges that the download package is made from.
// Adding a range joins it with a node it overlaps, abuts or misses by one
// byte, and then with the following nodes the widened node reaches; joining
// runs forward only. A range that strictly contains a node does not join it,
// so overlapping nodes, even out of order, can remain; the package takes the
// nodes as they stand.
#pragma once
#include <cstdint>
#include <vector>

struct DLSegment {
    uint32_t start = 0;   // physical address
    uint32_t length = 0;  // bytes

    uint32_t End() const { return start + length; }  // one past the last byte
    // Widens the segment to cover the other one too.
    void Extend(const DLSegment& other);
};

class DLSegList {
public:
    void Add(const DLSegment& range);
    void Clear() { nodes_.clear(); }
    uint16_t Count() const { return static_cast<uint16_t>(nodes_.size()); }

    // The nodes in list order.
    std::vector<DLSegment>::const_iterator begin() const { return nodes_.begin(); }
    std::vector<DLSegment>::const_iterator end() const { return nodes_.end(); }

private:
    std::vector<DLSegment> nodes_;
};
