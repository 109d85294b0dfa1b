// Address directories. A Tarvex function in extended memory is called from
// root code through a few bytes of root code of its own (its stub). Two
// sorted tables pair each stub with its function: stub address to function
// address, and the reverse. The fixups and the call emitter see
// through a stub with RemapAddress; naming an address by symbol finds the
// stub of an extended-memory address with ReverseRemapAddress.
#pragma once
#include <cstddef>
#include <vector>

#include "cc_addr24.h"

class EmissionContext;

// ADDR24 keys in ascending physical order, each with one value; adding a
// key already present gives it the new value.
class CCAddrDirectory {
public:
    explicit CCAddrDirectory(const Addr24Window& window) : window_(window) {}
    void Add(ADDR24 key, ADDR24 value);
    // False when no key equals the address.
    bool Find(ADDR24 key, ADDR24& value) const;
    void Clear();

private:
    std::size_t LowerBound(ADDR24 key) const;

    const Addr24Window& window_;
    std::vector<ADDR24> keys_;
    std::vector<ADDR24> values_;
};

class AddressDirectories {
public:
    explicit AddressDirectories(const EmissionContext& emission);

    // Tarvex, a root address: the function behind the stub there; any other
    // address comes back unchanged.
    ADDR24 RemapAddress(ADDR24 address) const;
    // Tarvex, a window address: the stub of the function there; any other
    // address comes back unchanged.
    ADDR24 ReverseRemapAddress(ADDR24 address) const;
    // A stub written for a function.
    void AddStub(ADDR24 stub, ADDR24 function);
    // Before each compilation: an entry of an earlier compilation would
    // turn a root address into another program's function.
    void Clear();

    CCAddrDirectory StubToXmem;
    CCAddrDirectory XmemToStub;

private:
    const EmissionContext& emission_;
};
