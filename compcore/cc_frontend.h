// The compiler's front end wired together: the line sources, the line reader,
// conditional compilation, the directive dispatch and the macro expander over
// one scan cursor, as the compile driver and the preprocess test driver use
// them.
#pragma once
#include <cstdint>

#include "cc_block.h"
#include "cc_reader.h"
#include "cc_scan.h"
#include "cc_stab.h"

// The scan cursor as ReadIdentifier reads names through it.
class ScanCursorIdentifiers : public IdentifierScanner {
public:
    ScanCursorIdentifiers(ScanState& scan, LineReader& reader, BlockBalance& blocks)
        : scan_(scan), reader_(reader), blocks_(blocks) {}

    unsigned char Peek(std::size_t ahead = 0) const override;
    void Skip() override { ++scan_.ScanCursor; }
    void Consume() override;
    void SkipBlanks() override { reader_.SkipBlanks(); }
    uint32_t ClassOf(unsigned char c) const override { return scan_.CharClassTable[c]; }

private:
    ScanState& scan_;
    LineReader& reader_;
    BlockBalance& blocks_;
};
