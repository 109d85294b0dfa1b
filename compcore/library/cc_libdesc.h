// Function descriptions: the query side of the description index. Library
// sources carry help texts for their functions; the index knows each one by
// its function name and its library. The help and call-insertion windows,
// the library browser and the map file writer find a description by name,
// optionally qualified by its library as "name in PATH" (the text the
// browser lists). The text itself stays in the library file, between the
// entry's bodyStart and bodyEnd.
#pragma once
#include "cc_lib.h"

// A list that receives texts one at a time (the library browser's list).
class DescriptionTextList {
public:
    virtual ~DescriptionTextList() = default;
    virtual void AddText(const char* text) = 0;
};

// True when exactly one description matches; entry is then that one (with
// more matches, the last of them). The text is a plain function name or a
// qualified name; a library text, when given, must equal a library's path
// exactly and the text is then taken whole as the name.
bool LookupFunctionDescription(const MLibMaster& descriptions, const char* text, MModEntry*& entry,
                               const char* libraryText = nullptr);

// Adds "name in PATH" for every description, in the index's own order.
void EnumerateFunctionDescriptions(const MLibMaster& descriptions, DescriptionTextList& list);
