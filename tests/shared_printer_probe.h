// Whether the program's one printer has been made yet (it is made on first
// need).
#pragma once
#include "text_print.h"

class SharedPrinterProbe {
public:
    static bool Exists(const SharedPrinter& shared) { return shared.printer_ != nullptr; }
};
