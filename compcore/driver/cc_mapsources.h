// The map file's neighbours as a real compile provides them: the compiled
// file and line from the front end, masking from the library indexes, and
// type texts from code generation's operand records.
#pragma once
#include "cc_er.h"
#include "cc_in.h"
#include "cc_lib.h"
#include "cc_mapfile.h"
#include "cc_operand.h"

class CompilerMapPosition final : public MapRecordPosition {
public:
    CompilerMapPosition(const Diagnostics& diagnostics, const LineSources& sources)
        : diagnostics_(diagnostics), sources_(sources) {}
    const char* CurrentFileName() override;
    // The number of the line the reader took last.
    bool CurrentSourceLine(int32_t& line) override;

private:
    const Diagnostics& diagnostics_;
    const LineSources& sources_;
};

class LibraryMapNameMasking final : public MapNameMasking {
public:
    explicit LibraryMapNameMasking(const LibraryIndexes& libraries) : libraries_(libraries) {}
    bool IsEncryptedFile(const std::string& file) override;
    bool IsDocumentedName(const char* name) override;

private:
    const LibraryIndexes& libraries_;
};

class OperandMapTypeText final : public MapTypeText {
public:
    explicit OperandMapTypeText(const OperandQueries& operands) : operands_(operands) {}
    std::string DataSymbolTypeText(symbol& entry) override;

private:
    const OperandQueries& operands_;
};
