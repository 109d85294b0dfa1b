// Statement labels and goto. A name followed by ':' at a statement's start
// defines a label of the function; goto jumps to it, before or after its
// definition. A jump to a label not yet defined is emitted to the
// unresolved address and waits in the local fixup table, which patches it
// when the label is defined and reports it when the function ends without
// the label.
//
// Whether a statement starts with a label is only known after its first name
// and the blanks after it have been read, which may take further lines: when
// no ':' follows, reading goes back whole to where the attempt began.
#pragma once
#include <cstdint>
#include <optional>

#include "cc_readstate.h"
#include "cc_statement.h"
#include "message_ids.h"

class EmissionContext;
class EmissionServices;
class FixupTables;
class IdentifierScanner;
class MessageReporter;
class ReadingRecall;
class SymbolTables;
struct symbol;

// The code labels and gotos write.
class LabelEmission {
public:
    virtual ~LabelEmission() = default;
    virtual uint32_t CurrentCodeAddress() = 0;
    // True when the byte at the address is the last one emitted.
    virtual bool IsLastByteEmitted(uint32_t address) = 0;
    // The current code cache back to an address it has passed.
    virtual void SetCodeAddress(uint32_t address) = 0;
    // The label's address when it is defined; otherwise the address field of
    // the jump about to be emitted waits for it, and the answer is the
    // unresolved address.
    virtual uint32_t ReferenceLabel(const char* name) = 0;
    // "jp" to the address.
    virtual void EmitJump(uint32_t target) = 0;
    // The label gets its address: the jumps waiting for it are patched.
    virtual void DefineLabel(const char* name, uint32_t address) = 0;
};

struct LabelLinks {
    ScanState& scan;
    IdentifierScanner& cursor;
    ParseUtilities& util;
    MessageReporter& reporter;
    SymbolTables& symbols;
    ParseState& parse;
    FunctionContext& function;
    ReadingRecall& reading;
    LabelEmission& emission;
};

class LabelStatements final : public NameLabels {
public:
    explicit LabelStatements(const LabelLinks& links) : links_(links) {}
    LabelStatements(const LabelStatements&) = delete;
    LabelStatements& operator=(const LabelStatements&) = delete;

    // The name labels and the goto keyword in the statement loop.
    void ConnectTo(StatementCompiler& statements);

    bool TryLabelStatement() override;
    // "goto" consumed; answers the statement kind.
    int16_t CompileGotoStatement();

private:
    class GotoHandler final : public StatementHandler {
    public:
        explicit GotoHandler(LabelStatements& owner) : owner_(owner) {}
        int16_t CompileAfterKeyword() override { return owner_.CompileGotoStatement(); }

    private:
        LabelStatements& owner_;
    };

    // A name, then ':' after blanks: both consumed. False otherwise, with
    // whatever was read still consumed.
    bool ReadLabelName(char* name);
    // True when the current line shows the name at the cursor followed by
    // something other than ':', so that no label starts here. A name whose
    // line ends after it (blanks before the colon may run onto further
    // lines) is left to the full reading.
    bool NoLabelOnThisLine() const;
    void DefineLabel(const char* name, const ReadingState& start);
    // Where a label defined now lies: on the debugger restart when that is
    // the last byte emitted, so that a jump to the label runs it too.
    uint32_t LabelAddress();
    void ReportInsideEverytime();

    // The last label defined and where its text began. A label statement
    // whose code crossed its region's margin is compiled once more in the
    // follow-on region, reading the same text: its symbol still says defined
    // (a goto before it declared it), but the retry took the label's address
    // back, so it is defined again where the statement now lies, without a
    // report.
    struct Definition {
        ReadingState start;
        const symbol* entry = nullptr;
    };
    bool IsCompiledAgain(const symbol& entry, const ReadingState& start) const;

    LabelLinks links_;
    std::optional<Definition> lastDefinition_;
    GotoHandler goto_{*this};
};

// Labels and gotos over the emission caches, the fixups and code generation.
class LabelCodeEmission final : public LabelEmission {
public:
    LabelCodeEmission(EmissionContext& emission, EmissionServices& services, FixupTables& fixups)
        : emission_(emission), services_(services), fixups_(fixups) {}

    uint32_t CurrentCodeAddress() override;
    bool IsLastByteEmitted(uint32_t address) override;
    void SetCodeAddress(uint32_t address) override;
    uint32_t ReferenceLabel(const char* name) override;
    void EmitJump(uint32_t target) override;
    void DefineLabel(const char* name, uint32_t address) override;

private:
    EmissionContext& emission_;
    EmissionServices& services_;
    FixupTables& fixups_;
};
