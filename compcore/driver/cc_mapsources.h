// The neighbours of the map file and of the program symbol map as a real
// compile provides them: masking from the library indexes, type texts from
// code generation's operand records, and the parser's attributes, storage
// class and global table.
#pragma once
#include "cc_lib.h"
#include "cc_mapfile.h"
#include "cc_operand.h"
#include "cc_parsestate.h"
#include "cc_progsym.h"
#include "cc_stab.h"

// An enciphered library's function shows in the map under a mask unless
// the library describes it.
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
    // Arrays by their dimensions (0 when one is missing), pointers 2 bytes.
    int16_t DataSymbolSize(const symbol& entry) override;

private:
    const OperandQueries& operands_;
};

class ParserProgramSymbolSources final : public ProgramSymbolSources {
public:
    ParserProgramSymbolSources(const ParseState& state, const SymbolTables& tables) : state_(state), tables_(tables) {}
    DeclarationAttributes CurrentFunctionAttributes() override { return state_.FunctionAttributes; }
    // The top of the storage-class stack.
    uint8_t CurrentStorageClass() override;
    const symbol* FindGlobalSymbol(const char* name) override { return tables_.PeekSymbol(tables_.global, name); }

private:
    const ParseState& state_;
    const SymbolTables& tables_;
};
