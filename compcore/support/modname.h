// The key of the library indexes: a module or function name and, optionally,
// the library that owns it. A key without a library matches every key of the
// same name, so one index answers both plain and library-qualified lookups.
#pragma once
#include "mvstring.h"

struct MLibEntry;

struct ModName {
    ModName() = default;
    ModName(const MVString& n, MLibEntry* lib = nullptr) : name(n), library(lib) {}
    MVString name;
    MLibEntry* library = nullptr;
};

inline const char* KeyText(const ModName& key) { return key.name.Text(); }

inline bool KeyEqual(const ModName& a, const ModName& b) {
    if (!(a.name == b.name)) return false;
    return !(a.library && b.library && a.library != b.library);
}

// Equal names of different libraries do not stop the walk, so such keys stay
// in the order in which they were added.
inline bool KeyStopsInsertion(const ModName& stored, const ModName& added) {
    return KeyCompare(stored, added) > 0 || KeyEqual(stored, added);
}
