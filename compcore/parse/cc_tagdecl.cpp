// Tag definitions: the bodies of struct, union and enum specifiers.
#include "cc_decl.h"

int32_t DeclarationCompiler::CompileTagDefinition(int, const char*, int) { return -1; }

void DeclarationCompiler::CompileEnumDefinition(const char*, int) {}
