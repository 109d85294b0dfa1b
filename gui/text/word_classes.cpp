// The word characters of the text windows are the compiler's identifier
// characters. Kept apart from the widgets: the scanner's headers and Qt's
// keyword macros do not mix.
#include "cc_scan.h"
#include "charclass.h"

CharClassMasks DefaultWordClasses() {
    static const ScanState scanner;
    return CharClassMasks(scanner.CharClassTable);
}
