/*
 * Asks the directive driver about BIOS compilation, which needs its full type from cc_direct.h.
 */
#include "cc_chainemit.h"

#include "cc_direct.h"

bool CacheChainServices::CompilingBios() { return driver_.CompilingBios(); }
