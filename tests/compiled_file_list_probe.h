// The files a compilation recorded, oldest first: the list is kept for the
// symbols that point at its records, and only its newest record is read.
#pragma once
#include "cc_er.h"

class CompiledFileListProbe {
public:
    static const filenm_rec* Head(const CompiledFileList& list) { return list.head_; }
};
