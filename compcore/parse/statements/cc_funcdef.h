// Function definitions. The declaration compiler hands over every top-level
// declarator of function type: the function's symbol and prototype are
// entered or checked, its attributes and memory class settled, its
// parameters and local declarations read, its code placed in root or
// extended memory (an extended-memory function gets its root entry), the
// segments in front of its body compiled, then the prolog, the body statement
// by statement and the implicit return. A declarator without a body stops
// after its prototype.
//
// What is particular to cofunctions (instance data, their prolog and epilog,
// "everytime" and "abandon") happens behind CofunctionDefinitions.
#pragma once
#include <cstdint>
#include <string>

#include "cc_funccontext.h"
#include "message_ids.h"

class DeclarationCompiler;
class IdentifierScanner;
class MessageReporter;
class ParameterFrames;
class ParseUtilities;
class ReturnExit;
class ScanState;
class StatementCompiler;
class SymbolTables;
class TagTables;
struct ParseState;
struct symbol;

// The code caches, code generation and emission as a definition uses them.
// Addresses are ADDR24 values.
class FunctionCode {
public:
    virtual ~FunctionCode() = default;
    virtual uint32_t CurrentCodeAddress() = 0;
    virtual uint32_t RootCodeAddress() = 0;
    virtual uint32_t XmemCodeAddress() = 0;
    virtual void SelectCodeCache(uint32_t address) = 0;
    virtual uint32_t RootVariableAddress() = 0;
    virtual void SetRootVariableAddress(uint32_t address) = 0;
    virtual uint16_t XmemWindowStart() = 0;
    virtual void EmitCodeByte(uint8_t byte) = 0;
    // The No-Bouncers root entry of an extended-memory function, written
    // now in root code (its address becomes the symbol's root entry).
    virtual void WriteRootStub(symbol& function) = 0;
    // A bouncer stub and its function, in both address directories.
    virtual void EnterStubDirectories(uint32_t stub, uint32_t function) = 0;
    // The reference to the Z180 bouncer routine "_b_all".
    virtual void ReferenceBouncerRoutine() = 0;
    // Resolves the global name's pending references at the address.
    virtual void DefineSymbol(const char* name, uint32_t address) = 0;
    virtual void FlushPendingStubsAndStrings() = 0;
    // Ends the scope of the function's labels; unresolved goto targets are reported.
    virtual void CloseLocalFixupScope() = 0;
    virtual void EmitReturn() = 0;
    virtual void EmitProlog(int16_t localBytes, int16_t registerBytes) = 0;
    virtual void AddChainSegment(const std::string& chain, uint32_t start) = 0;
    // The running stack offset of code generation.
    virtual void SetStackOffset(int16_t offset) = 0;
    // Interrupt-state saves minus restores of the function; set back to 0.
    virtual int16_t TakeInterruptSaveBytes() = 0;
};

// The records a definition leaves for the map file, the program symbol map
// and the debugger.
class FunctionRecords {
public:
    virtual ~FunctionRecords() = default;
    // An assembly label whose size is still open ends at the address.
    virtual void ClosePendingAsmLabel(uint32_t address) = 0;
    virtual void MapFileAddFunction(const char* name, uint32_t address) = 0;
    virtual void MapFileSetFunctionEnd(const char* name, uint32_t address) = 0;
    virtual void AddFunctionStart(uint32_t address) = 0;
    virtual void AddFunctionRange(uint16_t line, uint16_t column, uint32_t rootEntry, uint32_t codeStart,
                                  uint32_t end, uint32_t dataStart, const char* name) = 0;
};

// What the definition asks of the compile and its settings.
class DefinitionEnvironment {
public:
    virtual ~DefinitionEnvironment() = default;
    virtual bool NoBouncersInForce() = 0;  // never on the Z180
    virtual bool TargetIsZ180() = 0;
    // A segment would go into a BIOS compiled while no BIOS is loaded.
    virtual bool SegmentsRefused() = 0;
    virtual bool PrecompileMode() = 0;
    // The line source is the program or a library module's body.
    virtual bool ReadingProgramOrModuleBody() = 0;
    virtual void SelectDebugMode(bool on) = 0;  // of the declared attributes
};

// The watch expression's part of a definition: the frame rebuilt from the
// enclosing function's source, then the watch text compiled into its region.
class WatchDefinitions {
public:
    virtual ~WatchDefinitions() = default;
    // Code made while the frame is rebuilt goes nowhere.
    virtual void DropCodeFromHere() {}
    // The rest of the line is discarded and the watch text's lines read.
    virtual void SelectMemoryLines() {}
    virtual void ResetAutoCount() {}
    // The watch code region becomes current and the root variables restart.
    virtual void EnterWatchRegion() {}
};

// What cofunctions add to a definition.
class CofunctionDefinitions {
public:
    virtual ~CofunctionDefinitions() = default;
    // "everytime" or "abandon" in front of a cofunction's body: true when one was compiled.
    virtual bool TrySection() { return false; }
    virtual void PlaceInstanceData() {}
    virtual void EmitCofunctionProlog() {}
    // After the body: the function-block table position and the costatement context.
    virtual void RestoreCostatementContext() {}
    // A return's exit in a cofunction (ReturnExit): the cofunction's epilog,
    // told whether the cofunction is single-user.
    virtual void EmitCofunctionEpilog(bool /*singleUser*/) {}
};

struct FunctionDefinitionLinks {
    ScanState& scan;
    IdentifierScanner& cursor;
    ParseUtilities& util;
    MessageReporter& reporter;
    SymbolTables& symbols;
    TagTables& tags;
    ParseState& parse;
    FunctionContext& function;
    DeclarationCompiler& declarations;
    ParameterFrames& frames;
    StatementCompiler& statements;
    ReturnExit& exit;
    FunctionCode& code;
    FunctionRecords& records;
    DefinitionEnvironment& environment;
    WatchDefinitions& watch;
    CofunctionDefinitions& cofunctions;
};

class FunctionDefinitionCompiler {
public:
    explicit FunctionDefinitionCompiler(const FunctionDefinitionLinks& links) : links_(links) {}

    // The declarator just read (form 2: its parameter list is still to be
    // read here). Storage class 3 is entered as kind 254; the memory class is
    // root, xmem, anymem or none (taken as anymem). Answers 0 when there was
    // no body and the list was a prototype, else 1.
    int CompileFunctionDefinition(int form, int32_t baseType, uint16_t storageClass, uint16_t memoryClass);

    // Before each compilation: the Z180 bouncer routine is referenced anew.
    void Reset() { bouncerReferenced_ = false; }

private:
    // Where one definition stands between the steps.
    struct Definition {
        symbol* entry = nullptr;
        uint16_t memoryClass = 0;
        int16_t listForm = -1;
        bool hasBody = false;
        bool bodyCompiled = false;
        // A second body of a function already defined: the first keeps the name.
        bool redefinition = false;
        uint32_t rootEntry = 0;
        uint32_t dataStart = 0;
        uint32_t codeStart = 0;
        uint32_t watchData = 0;
    };

    void Begin(int32_t baseType);
    void EnterSymbol(Definition& d, int32_t baseType, uint16_t storageClass, uint16_t memoryClass);
    void ApplyPrecompile(Definition& d);
    void AgreeMemoryClass(Definition& d);
    void ReadParameters(Definition& d, int form);
    void ReadBodyStart(Definition& d);
    void CompileBody(Definition& d);
    void PlaceCode(Definition& d);
    void ReadLocals(Definition& d);
    void CompileSegments();
    void CompileSegment(const char* chain, bool clearDebug);
    void PlaceEntryPoint(Definition& d);
    void WriteBouncerStub(uint32_t function);
    void Close(const Definition& d);

    bool AtChar(char c) const;
    bool InXmem() const;
    bool Debug() const;

    FunctionDefinitionLinks links_;
    bool bouncerReferenced_ = false;
};
