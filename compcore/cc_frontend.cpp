#include "cc_frontend.h"

unsigned char ScanCursorIdentifiers::Peek(std::size_t ahead) const {
    const char* cursor = scan_.ScanCursor;
    for (std::size_t i = 0; i < ahead; ++i)
        if (!cursor[i]) return 0;
    return static_cast<unsigned char>(cursor[ahead]);
}

void ScanCursorIdentifiers::Consume() {
    blocks_.TrackBracket(*scan_.ScanCursor, scan_.CurrentLine(), scan_.CurrentColumn());
    ++scan_.ScanColumn;
    ++scan_.ScanCursor;
}
