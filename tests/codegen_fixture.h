// Stand-ins for what code generation takes from the rest of the compiler: a
// recorder of the bytes, lines and labels it writes, the emission services,
// the parser's services and the compile switches; and a rig that builds a
// fresh code generation state over them with a real reporter.
#pragma once
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "cc_cglinks.h"
#include "cc_cgstate.h"
#include "cc_convert.h"
#include "cc_object.h"
#include "cc_er.h"
#include "cc_pp.h"
#include "cc_report.h"
#include "cc_settings.h"
#include "cc_tag.h"

// Everything written, in order. Runs of bytes read as one entry of hex
// pairs ("2A 34 12"), labels as "name:".
class RecordedOutput : public CodeOutput {
public:
    // Appends to the last log entry while a byte run is open, otherwise starts a new one. Bytes
    // 2A, 34, 12 in a row from address 0x4000 give one log entry "2A 34 12", one source line " .db
    // 0x2A,0x34,0x12", three elements in `bytes`, and an address that ends at 0x4003.
    void EmitCodeByte(uint8_t byte) override {
        if (codeAddress) {
            // Stored before the address advances, so the byte lands where the counter stood on
            // entry. A second byte at the same address replaces the first here, while the log
            // keeps both.
            code[*codeAddress] = byte;
            ++*codeAddress;
        }
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X", byte);
        if (lastWasByte_) {
            log.back() += std::string(" ") + hex;
            source.back() += std::string(",0x") + hex;
        } else {
            log.push_back(hex);
            source.push_back(std::string(" .db 0x") + hex);
        }
        lastWasByte_ = true;
        bytes.push_back(byte);
    }
    // Ends the byte run, so the next byte opens a new entry. The line is kept as text only: the
    // code address does not move and `bytes` gains nothing, whatever the instruction would
    // assemble to.
    void EmitAsmLine(const char* line) override {
        log.push_back(line);
        source.push_back(std::string(" ") + line);
        lastWasByte_ = false;
    }
    void DefineLabelHere(const char* name) override {
        log.push_back(std::string(name) + ":");
        source.push_back(std::string(name) + ":");
        lastWasByte_ = false;
    }
    // Empties the text and byte records but leaves `code` and the code address alone, so later
    // bytes continue at the address already reached.
    void Clear() {
        log.clear();
        source.clear();
        bytes.clear();
        // Has to go with the clearing: with the flag still set, the next byte would call back() on
        // an empty log.
        lastWasByte_ = false;
    }

    std::vector<std::string> log;
    std::vector<std::string> source;  // the same as assembler source text
    std::vector<uint8_t> bytes;
    // Optional: the code address that each byte advances, and the bytes by address.
    uint32_t* codeAddress = nullptr;
    std::map<uint32_t, uint8_t> code;

private:
    // True only while the newest entry of `log` and `source` is a byte run, which is what makes
    // back() valid in EmitCodeByte.
    bool lastWasByte_ = false;
};

struct ReferenceCall {
    std::string name;
    uint32_t site;
    uint16_t flags;
    int16_t addend;
    uint8_t opcode;
};

struct JumpCall {
    uint32_t target;
    uint8_t opcode;
    bool keepAf;
};

// Answers the emission services from plain fields that a test sets, and records the requests for
// it to check. Only EmitCall writes bytes; references, jumps, stubs and constants are just noted
// in their lists.
class StandInEmission : public EmissionServices {
public:
    uint32_t CodeAddress() override { return codeAddress; }
    uint32_t XmemCodeAddress() override { return xmemAddress; }
    uint16_t XmemWindowStart() override { return windowStart; }
    // The sum wraps within the low 16 bits and the bank above them stays: 0x01FFFF plus 1 gives
    // 0x010000, not 0x020000.
    uint32_t Addr24Add(uint32_t address, int32_t offset) override {
        return (address & 0xFF0000) | ((address + static_cast<uint32_t>(offset)) & 0xFFFF);
    }
    uint32_t ReferenceSymbol(const char* name, uint32_t site, uint16_t flags, int16_t addend,
                             uint8_t opcode) override {
        references.push_back({name, site, flags, addend, opcode});
        return 0;
    }
    // Every name counts as unresolved until the test puts it in `resolved`.
    bool IsFixupResolved(const char* name) override { return resolved.count(name) != 0; }
    void PushPendingStub(symbol& function) override { pendingStubs.push_back(&function); }
    void ForgetConditionFlags() override { ++forgetBoth; }
    void MarkConditionFlags() override { ++markBoth; }
    void PutConstantByte(uint8_t byte) override { constants.push_back(byte); }
    // No bytes are written, so the code address stays put. The fixup names the address after the
    // opcode's place: 0x4001 when the jump is asked for at 0x4000.
    JumpFixup EmitJump(uint32_t target, uint8_t opcode, bool keepAf) override {
        jumps.push_back({target, opcode, keepAf});
        return {opcode, codeAddress + 1};
    }
    // A plain call: the opcode and the 16-bit target.
    uint32_t EmitCall(uint32_t target, uint8_t opcode, symbol* callee) override {
        calls.push_back({target, opcode, callee});
        output->EmitCodeByte(opcode);
        // Read after the opcode went out, because writing it advances codeAddress through the
        // recorder's pointer. A call to 0x1234 at 0x4000 puts 34 at 0x4001 and 12 at 0x4002, and
        // answers 0x4001.
        const uint32_t field = codeAddress;
        output->EmitCodeByte(static_cast<uint8_t>(target));
        output->EmitCodeByte(static_cast<uint8_t>(target >> 8));
        return field;
    }
    // The range is half open: the next address to be written is outside, and before the first byte
    // nothing is inside.
    bool InCurrentCodeCache(uint32_t address) override { return address >= cacheStart && address < codeAddress; }
    // An address never written reads as 0. The count check comes first because indexing the map
    // would insert an entry.
    uint8_t ReadCodeByte(uint32_t address) override { return output->code.count(address) ? output->code[address] : 0; }
    void SetRootVariableAddress(uint32_t) override {}

    struct CallRecord {
        uint32_t target;
        uint8_t opcode;
        symbol* callee;
    };
    // Not owned; must be set before EmitCall or ReadCodeByte, which use it unchecked. CodeGenRig
    // sets it.
    RecordedOutput* output = nullptr;
    uint32_t cacheStart = 0x4000;
    std::vector<CallRecord> calls;

    uint32_t codeAddress = 0x4000;
    uint32_t xmemAddress = 0x01E000;
    uint16_t windowStart = 0xE000;
    std::set<std::string> resolved;
    std::vector<ReferenceCall> references;
    std::vector<symbol*> pendingStubs;
    std::vector<uint8_t> constants;
    std::vector<JumpCall> jumps;
    int forgetBoth = 0;
    int markBoth = 0;
};

class StandInParsing : public ParsingServices {
public:
    // Asks the expression compiler only when it supplies a sizeOf; otherwise each operand has the
    // size in pointedSize.
    int SizeOfOperand(const object& operand) override {
        return expressions && expressions->sizeOf ? expressions->sizeOf(operand) : pointedSize;
    }
    std::string FormatTypeText(const object&) override { return "int"; }
    // One counter serves all bases, so "a" and then "b" give "a1" and "b2".
    std::string MakeUniqueLabel(const char* base) override { return base + std::to_string(++labels); }
    bool FunctionHasIxFrame() override { return ixFrame; }
    int16_t FrameBase() override { return frameBase; }
    bool InCofunction() override { return cofunction; }
    bool CompiledForSize() override { return forSize; }
    // The arguments come from `arguments`, already in reverse order, one
    // record per call; the cursor is not moved. With `expressions` set, the
    // expression compiler does all three.
    void ReverseFunctionArguments() override {
        // Counted whether or not the call is passed on, so a test can compare reversals with
        // restores.
        ++reversals;
        if (expressions) expressions->reverse();
    }
    void RestoreFunctionArguments() override {
        ++restores;
        if (expressions) expressions->restore();
    }
    void CompileAssignmentExpression(object& out) override {
        if (expressions) {
            expressions->compile(out);
            return;
        }
        // Once the arguments run out, `out` keeps what the caller put in it, and onCompile still
        // runs.
        if (nextArgument < arguments.size()) out = arguments[nextArgument++];
        if (onCompile) onCompile(out);
    }

    // Only sizeOf may be left empty. The other three are called unchecked, and an empty
    // std::function throws when called.
    struct ExpressionSeams {
        std::function<void()> reverse;
        std::function<void()> restore;
        std::function<void(object&)> compile;
        std::function<int(const object&)> sizeOf;
    };
    const ExpressionSeams* expressions = nullptr;
    void ReportExpectedCharacter(char expected) override { expectedCharacters.push_back(expected); }

    int pointedSize = 2;
    int labels = 0;
    bool ixFrame = false;
    int16_t frameBase = 0;
    bool cofunction = false;
    bool forSize = false;
    std::vector<object> arguments;
    std::size_t nextArgument = 0;
    std::function<void(object&)> onCompile;  // optional: the code of an argument
    int reversals = 0;
    int restores = 0;
    std::string expectedCharacters;
};

class StandInSwitches : public CompileSwitches {
public:
    bool TargetIsTarvex() override { return tarvex; }
    bool NoBouncers() override { return noBouncers; }
    bool DataWaitsUsed() override { return dataWaits; }

    bool tarvex = true;
    bool noBouncers = false;
    bool dataWaits = false;
};

class StandInBios : public BiosSymbolLookup {
public:
    // A name the test has not entered gets the caller's default, so an empty map acts as a BIOS
    // that defines nothing.
    int32_t LookupBiosSymbol(const char* name, int32_t defaultValue) override {
        auto it = values.find(name);
        return it == values.end() ? defaultValue : it->second;
    }
    std::map<std::string, int32_t> values;
};

class StandInSymbols : public RoutineSymbols {
public:
    symbol* LookupGlobalSymbol(const char* name) override {
        auto it = globals.find(name);
        return it == globals.end() ? nullptr : it->second;
    }
    std::map<std::string, symbol*> globals;
};

// The precision-loss warning on (1) or off (0).
class FixedDemotionSetting : public DemotionSetting {
public:
    explicit FixedDemotionSetting(uint16_t value) : value(value) {}
    uint16_t tcdmtn() const override { return value; }
    uint16_t value;
};

class FixedPosition : public SourcePosition {
public:
    uint16_t CurrentLine() const override { return 1; }
    uint16_t CurrentColumn() const override { return 1; }
};

// Members are built in declaration order, so each stands before those that take it, with `links`
// last. The constructor then joins output and emission by pointers into this object, so a rig must
// be used where it was built.
struct CodeGenRig {
    CodeGenRig() {
        tags.AllocateTagTables();
        // Lets each recorded byte advance the address that the emission services report. Without
        // it `code` would stay empty and EmitCall would answer the opcode's address instead of the
        // field's.
        output.codeAddress = &emission.codeAddress;
        emission.output = &output;
    }

    // The texts of the errors reported so far.
    std::vector<std::string> Errors() const {
        std::vector<std::string> texts;
        for (const sError* e = diagnostics.list.head.get(); e; e = e->next.get())
            if (e->kind == kDiagnosticError) texts.push_back(e->message);
        return texts;
    }
    // Whether an error of that number was reported.
    bool Reported(int number) const {
        // The colon ends the number, so 77 does not match a text holding "774:".
        const std::string tag = std::to_string(number) + ":";
        for (const std::string& text : Errors())
            if (text.find(tag) != std::string::npos) return true;
        return false;
    }

    FrontEndSettings settings;
    Diagnostics diagnostics{settings};
    FixedPosition position;
    MessageReporter reporter{diagnostics, position};
    int16_t inFunctionScope = 0;
    TagTables tags{inFunctionScope};
    CodeGenState state;
    RecordedOutput output;
    StandInEmission emission;
    StandInParsing parsing;
    StandInSwitches switches;
    StandInBios bios;
    StandInSymbols symbols;
    CodeGenLinks links{.state = state, .output = output, .emission = emission, .parsing = parsing, .switches = switches,
                       .reporter = reporter, .diagnostics = diagnostics, .bios = bios, .tags = tags,
                       .symbols = symbols};
};
