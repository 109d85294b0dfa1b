// The listing file as written so far, for tests that read it while the
// compile still has it open: the record text the listing gathers is handed
// to the file first (the program itself only reads a closed listing).
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

#include "cc_rom.h"

class RomListingProbe {
public:
    static void Flush(RomListing& listing) {
        if (!listing.IsOpen()) return;
        listing.WritePendingText();
        std::fflush(listing.listing_.get());
    }
    // The BIOS bytes a flash image compiled to files begins with.
    static const std::vector<uint8_t>& BiosRootCode(const RomListing& listing) { return listing.links_.biosRootCode; }
};
