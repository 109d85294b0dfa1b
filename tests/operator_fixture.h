// A rig for the binary operator handler: the code generation rig with a
// parser stand-in that sizes pointed-to objects, the type converter, and a
// stand-in for the target's operator code that records each call and leaves
// the left record as a value in the primary register, as the real code does.
#pragma once
#include <string>
#include <vector>

#include "cc_exprhand.h"
#include "codegen_fixture.h"

// Sizes as the parser gives them: 0 for an untyped pointer, 2 for a pointer
// to a function, else the size of the base type.
class SizingParsing : public StandInParsing {
public:
    int SizeOfOperand(const object& operand) override {
        if (SecondLevel(operand.typeChain) == kLevelFunction) return 2;
        switch (operand.type) {
            case kTypeChar: return 1;
            case kTypeInt:
            case kTypeUnsigned: return 2;
            case kTypeLong:
            case kTypeUnsignedLong:
            case kTypeFloat: return 4;
            default: return 0;
        }
    }
};

struct OperatorCall {
    std::string text;
    int32_t resultType;
    object left;
    object right;
};

class RecordingCodeEntry : public OperatorCodeEntry {
public:
    void EmitOperatorCode(ExpressionHandling& handler, const char* operatorText) override {
        calls.push_back({operatorText, handler.resultType, *handler.left, *handler.right});
        handler.left->location = kLocPrimary;
        handler.left->lvalue = false;
    }
    std::vector<OperatorCall> calls;
};

struct OperatorRig {
    // Diagnostics of one kind whose text carries the number.
    int Count(int16_t kind, int number) const {
        int n = 0;
        const std::string tag = std::to_string(number) + ":";
        for (const sError* e = rig.diagnostics.list.head.get(); e; e = e->next.get())
            if (e->kind == kind && (e->message.rfind(tag, 0) == 0 || e->message.find(" " + tag) != std::string::npos))
                ++n;
        return n;
    }
    bool Quiet() const { return rig.diagnostics.list.head == nullptr; }

    CodeGenRig rig;
    SizingParsing parsing;
    CodeGenLinks links{.state = rig.state, .output = rig.output, .emission = rig.emission, .parsing = parsing,
                       .switches = rig.switches, .reporter = rig.reporter, .diagnostics = rig.diagnostics,
                       .bios = rig.bios, .tags = rig.tags, .symbols = rig.symbols};
    OperandMover mover{links};
    FixedDemotionSetting demotion{1};
    TypeConverter converter{mover, demotion};
    RecordingCodeEntry entry;
    OperatorContext context{.mover = mover, .converter = converter, .code = entry};
};
