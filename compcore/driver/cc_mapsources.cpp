#include "cc_mapsources.h"

#include "cc_crypt.h"
#include "cc_libdesc.h"

bool LibraryMapNameMasking::IsEncryptedFile(const std::string& file) { return isEncryptedFile(file.c_str()); }

bool LibraryMapNameMasking::IsDocumentedName(const char* name) {
    if (!libraries_.DescriptionIndex) return false;
    MModEntry* entry = nullptr;
    return LookupFunctionDescription(*libraries_.DescriptionIndex, name, entry);
}

std::string OperandMapTypeText::DataSymbolTypeText(symbol& entry) {
    object operand;
    operand.Init(entry.kind, entry.type, entry.chain, &entry, entry.value, entry.valueCount ? entry.Values() : nullptr,
                 false, false);
    return operands_.OperandTypeText(operand);
}

// The map's size field keeps 16 bits. An array too large for the compiler
// (reported when it was declared) still reaches here, so the product is
// taken modulo 2^32, where it cannot overflow, and then cut to the field.
int16_t OperandMapTypeText::DataSymbolSize(const symbol& entry) {
    uint32_t count = 1;
    const int16_t* dimension = entry.Values();
    uint16_t dimensionsLeft = entry.valueCount;
    for (uint32_t chain = entry.chain; OutermostLevel(chain) != kLevelNone; chain >>= 4) {
        if (OutermostLevel(chain) != kLevelArray) return static_cast<int16_t>(count * 2u);
        if (dimensionsLeft == 0) return 0;
        count *= static_cast<uint32_t>(*dimension++);
        --dimensionsLeft;
    }
    return static_cast<int16_t>(count * static_cast<uint32_t>(operands_.TypeSize(entry.type)));
}

uint8_t ParserProgramSymbolSources::CurrentStorageClass() {
    return static_cast<uint8_t>(state_.CurrentStorageClass());
}
