// Reaches the parts a compile driver keeps for itself: the image writer, for
// tests that write a compile's images again or read where they start; the
// listing, the memory map builder, the link and the progress box, for the
// test of what each composition hands the driver.
#pragma once
#include "cc_fioz8.h"

class CompileDriverProbe {
public:
    static RomImageWriter& Images(CompileDriver& driver) { return driver.images_; }
    static RomListing& Listing(CompileDriver& driver) { return driver.listing_; }
    static MemoryMapBuilder& MapBuilder(CompileDriver& driver) { return driver.mapBuilder_; }
    static TargetLink& Link(CompileDriver& driver) { return driver.link_; }
    static vl::ProgressText& Progress(CompileDriver& driver) { return driver.progress_; }
};
