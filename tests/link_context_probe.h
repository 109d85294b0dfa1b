// Reads how deeply the link's waits for replies are nested at the moment:
// the level each new wait's reply timer is numbered from.
#pragma once
#include "link_context.h"

class LinkContextProbe {
public:
    static int NestingLevel(const LinkContext& context) { return context.nestingLevel_; }
};
