// The board macros the BIOS is compiled with: what the board (or the
// targetless board description) says about its memory, flash, crystal and
// identification block, as predefined macros.
#pragma once
#include <cstdint>

#include "cc_macro.h"
#include "cc_parseglue.h"
#include "cc_predef.h"
#include "cc_parsestate.h"
#include "envsettings.h"

// One row of the flash table: the sector size in 128-byte units, the flash
// size in 32 KB units and whether the flash is of the kind with small
// sectors written as a whole.
struct FlashKind {
    uint8_t sectorUnits;
    uint8_t flashUnits;
    uint8_t flashKindFlag;
};

// The row of a flash identifier (manufacturer byte, then device byte); the
// default row for an identifier not in the table.
FlashKind LookupFlashKind(uint16_t flashId);

class BoardMacros {
public:
    BoardMacros(ParseState& state, ParseSources& sources, MacroDefinitions& macros,
                const EnvironmentOwner& environment, BoardInfoSource& board)
        : state_(state), sources_(sources), macros_(macros), environment_(environment), board_(board) {}

    // Reads the board (unless the values are known already) and defines its macros.
    void DefineBoardMacros();

private:
    void TakeTargetlessBoard();
    void ReadBoard();
    void TakeFlashKind();

    ParseState& state_;
    ParseSources& sources_;
    MacroDefinitions& macros_;
    const EnvironmentOwner& environment_;
    BoardInfoSource& board_;
};
