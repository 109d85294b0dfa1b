/*
 * Keeps address pairs in two parallel vectors sorted by physical address and searches them by
 * halving. AddStub enters a pair in both directions, and the two remap methods look it up in one
 * of them, falling back on the address they were given. The order depends on the window, which is
 * held by reference, so entries must be added and looked up under the same window start.
 */
#include "cc_addrdir.h"

#include "cc_emit.h"

std::size_t CCAddrDirectory::LowerBound(ADDR24 key) const {
    std::size_t low = 0;
    std::size_t high = keys_.size();
    while (low < high) {
        const std::size_t middle = (low + high) / 2;
        // Keys before low are less than the key and those from high on are not, so the loop ends
        // at the first key not less, or at the size when there is none.
        if (window_.Addr24Less(keys_[middle], key))
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

void CCAddrDirectory::Add(ADDR24 key, ADDR24 value) {
    const std::size_t at = LowerBound(key);
    if (at < keys_.size() && window_.Addr24Equal(keys_[at], key)) {
        values_[at] = value;
        return;
    }
    // Both vectors take the insertion at the same index, since a key and its value are paired by
    // position alone.
    keys_.insert(keys_.begin() + static_cast<std::ptrdiff_t>(at), key);
    values_.insert(values_.begin() + static_cast<std::ptrdiff_t>(at), value);
}

bool CCAddrDirectory::Find(ADDR24 key, ADDR24& value) const {
    const std::size_t at = LowerBound(key);
    // A miss leaves value untouched; the remap methods rely on this by setting it to the address
    // first.
    if (at >= keys_.size() || !window_.Addr24Equal(keys_[at], key)) return false;
    value = values_[at];
    return true;
}

void CCAddrDirectory::Clear() {
    keys_.clear();
    values_.clear();
}

AddressDirectories::AddressDirectories(const EmissionContext& emission)
    : StubToXmem(emission.window), XmemToStub(emission.window), emission_(emission) {}

ADDR24 AddressDirectories::RemapAddress(ADDR24 address) const {
    ADDR24 value = address;
    if (emission_.IsTarvex() && !emission_.window.InWindow(address)) StubToXmem.Find(address, value);
    return value;
}

ADDR24 AddressDirectories::ReverseRemapAddress(ADDR24 address) const {
    ADDR24 value = address;
    if (emission_.IsTarvex() && emission_.window.InWindow(address)) XmemToStub.Find(address, value);
    return value;
}

void AddressDirectories::AddStub(ADDR24 stub, ADDR24 function) {
    StubToXmem.Add(stub, function);
    XmemToStub.Add(function, stub);
}

void AddressDirectories::Clear() {
    StubToXmem.Clear();
    XmemToStub.Clear();
}
