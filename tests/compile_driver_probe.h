// Reaches the image writer a compile driver keeps for itself, for tests that
// write a compile's images again or read where they start.
#pragma once
#include "cc_fioz8.h"

class CompileDriverProbe {
public:
    static RomImageWriter& Images(CompileDriver& driver) { return driver.images_; }
};
