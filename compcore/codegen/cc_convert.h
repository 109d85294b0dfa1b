// Type conversion of operand records. The source and the target type each
// fall into one of eight classes; a table of cells per kind of operand (a
// constant, a value pushed on the stack, anything else, which is brought into
// the primary register) says what a conversion does: nothing, only a new
// type, a recomputed constant, inline code or a call of a run-time routine
// named by one letter per type. A conversion object is built, which runs its
// cells, and then committed explicitly: the commit writes the new type and
// chain back into the record and reports.
#pragma once
#include <cstdint>

#include "cc_cglinks.h"
#include "cc_loadst.h"
#include "cc_object.h"
#include "message_ids.h"

// Type classes: the row and column index of every conversion table.
enum : int32_t {
    kClassChar = 0,
    kClassInt = 1,
    kClassUnsigned = 2,
    kClassLong = 3,
    kClassUnsignedLong = 4,
    kClassFloat = 5,
    kClassPointer = 6,
    kClassOther = 7,
    kClassCount = 8,
};

// ConvertAValue::state
enum : int32_t { kConversionInvalid = 0, kConversionValid = 2 };

// Mode bits of a conversion.
enum : uint8_t {
    kConvertReportLoss = 0x01,    // report precision loss (807)
    kConvertExactChar = 0x02,     // a char made in registers gets its high byte cleared
    kConvertForOperators = 0x03,  // what the operator code always passes
};

int32_t TypeClass(int32_t type);
// The letter of a type code in run-time routine names ('?' when it has none).
char TypeLetter(int32_t type);
// The outermost declarator level is an array, a pointer or a function.
inline bool IsPointerLike(const object& record) { return OutermostLevel(record.typeChain) != kLevelNone; }

// The compiler setting that enables the precision-loss warning ("Demotion"),
// read through this view so that the settings record can come from anywhere.
class DemotionSetting {
public:
    virtual ~DemotionSetting() = default;
    virtual uint16_t tcdmtn() const = 0;
};

// Reports a message as a serious or a trivial warning.
void ReportCodeSeriousWarningText(MessageReporter& reporter, const std::string& text);
void ReportCodeTrivialWarningText(MessageReporter& reporter, const std::string& text);
// Reports numbered message `number`, its directives filled from the
// arguments, as a serious or a trivial warning.
template <class... Arguments>
void ReportCodeSeriousWarning(MessageReporter& reporter, MessageId number, const Arguments&... arguments) {
    ReportCodeSeriousWarningText(reporter, FormatNumbered(number, arguments...));
}
template <class... Arguments>
void ReportCodeTrivialWarning(MessageReporter& reporter, MessageId number, const Arguments&... arguments) {
    ReportCodeTrivialWarningText(reporter, FormatNumbered(number, arguments...));
}

// What every conversion works with.
struct ConversionContext {
    OperandMover& mover;
    const DemotionSetting& settings;
};

// The code emitters of the stack and register tables: the value on top of
// the stack, or in HL (size mode bit 1 clear) or BC:DE (set), becomes a value
// of the type; size mode bit 0 set: the result has 4 bytes.
void ConvertStackValue(ConversionContext& context, object& record, int32_t type);
void ConvertRegisterValue(ConversionContext& context, object& record, int32_t type, int sizeMode);

// Decides the two classes; its members are the cells shared by all tables.
class ConvertAValue {
public:
    ConvertAValue(ConversionContext& context, object& record, int32_t type, bool pointer, uint8_t modeBits);

    uint8_t changed = 1;
    uint8_t toPointer = 0;
    object* operand = nullptr;
    int32_t fromIndex = 0;
    int32_t toIndex = 0;
    int32_t fromType = 0;
    int32_t toType = 0;
    int32_t state = kConversionValid;
    uint8_t mode = 0;
    int32_t newChain = 0;
    uint8_t precisionLost = 0;

    // Cells: "=", ".", "L", "X".
    void NoChange() { changed = 0; }
    void TypeOnly() {}
    void PrecisionLost() { precisionLost = 1; }
    void Invalid() {
        changed = 0;
        state = kConversionInvalid;
    }

protected:
    // A type code standing for the column class (pointer: 12).
    int32_t ColumnType() const;
    ConversionContext& context_;
};

class ConvertValue : public ConvertAValue {
public:
    using ConvertAValue::ConvertAValue;
    // Writes the type and chain back and reports (401, 807).
    void Commit();
};

// The 8 x 8 table of cells of each kind of conversion; specialised below.
template <class Owner>
struct ConversionTable;

// Builds the argument, then, while the conversion is valid, runs the cell of
// the table at [from class][to class].
template <class Base>
class DoConversion : public Base {
public:
    using Table = ConversionTable<Base>;
    DoConversion(ConversionContext& context, object& record, int32_t type, bool pointer, uint8_t modeBits)
        : Base(context, record, type, pointer, modeBits) {
        if (this->state == kConversionValid) RunCell(Table::kCells[this->fromIndex][this->toIndex]);
    }

private:
// A call through a member pointer may be a virtual call for all GCC knows,
// which then reads a vtable pointer that these classes do not have.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
    void RunCell(typename Table::Cell cell) {
        typename Table::Owner* self = this;
        (self->*cell)();
    }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
};

template <>
struct ConversionTable<ConvertAValue> {
    using Owner = ConvertAValue;
    using Cell = void (ConvertAValue::*)();
    static const Cell kCells[kClassCount][kClassCount];
};
template <>
struct ConversionTable<ConvertValue> : ConversionTable<ConvertAValue> {};

// Classifies a conversion and nothing more: `changed` tells whether it needs
// any code or new type (int and unsigned, long and unsigned long count as
// the same). Nothing is written back.
class ConvertCheck : public DoConversion<ConvertAValue> {
public:
    ConvertCheck(ConversionContext& context, object& record, int32_t type, bool pointer, uint8_t modeBits);
};

class ConvertConstantValue : public ConvertValue {
public:
    using ConvertValue::ConvertValue;

    void Low8();
    void Low16();
    void Signed16();
    void FloatOfLow8();
    void FloatOfSigned16();
    void FloatOfUnsigned();
    void FloatOfSigned();
    void LossyCharKeep();    // lossy if V > 255; V unchanged
    void LossyCharLow8();    // lossy if V > 255; low 8
    void LossyIntSigned16();  // lossy if V > 0x7FFF; signed 16
    void LossyLow16();       // lossy if V > 0xFFFF; low 16
    void FloatToChar();
    void FloatToInt();
    void FloatToUnsigned();
    void FloatToLong();
    void FloatToUnsignedLong();

private:
    enum class Reduce { Low8, Signed16, Low16, All32 };
    // Truncates the float value, checking it against the limit and the bound.
    void FromFloat(double limit, bool hasBound, uint32_t bound, Reduce reduce);
};

template <>
struct ConversionTable<ConvertConstantValue> {
    using Owner = ConvertConstantValue;
    using Cell = void (ConvertConstantValue::*)();
    static const Cell kCells[kClassCount][kClassCount];
};

class ConvertValueOnStack : public DoConversion<ConvertValue> {
public:
    using DoConversion<ConvertValue>::DoConversion;
    void Stack();  // S
};

template <>
struct ConversionTable<ConvertValueOnStack> {
    using Owner = ConvertValueOnStack;
    using Cell = void (ConvertValueOnStack::*)();
    static const Cell kCells[kClassCount][kClassCount];
};

class ConvertValueInRegisters : public DoConversion<ConvertValue> {
public:
    using DoConversion<ConvertValue>::DoConversion;

    void P();
    void E();
    void H();
    void R1();
    void R2();
    void R3();
    // The cells of two or three steps.
    void P_R1() { P(); R1(); }
    void P_R2() { P(); R2(); }
    void P_R3() { P(); R3(); }
    void P_E() { P(); E(); }
    void P_E_H() { P(); E(); H(); }
    void P_H() { P(); H(); }
};

template <>
struct ConversionTable<ConvertValueInRegisters> {
    using Owner = ConvertValueInRegisters;
    using Cell = void (ConvertValueInRegisters::*)();
    static const Cell kCells[kClassCount][kClassCount];
};

// The conversions of code generation: by where the record lives (constant,
// pushed, anything else) one conversion is built and committed.
class TypeConverter : public OperandConverter {
public:
    TypeConverter(OperandMover& mover, const DemotionSetting& settings) : context_{.mover = mover, .settings = settings} {}

    void ConvertOperand(object& record, int32_t type, bool pointer, int modeBits);
    // The seam of the operand moves: converts `operand`; `out` receives a
    // copy when it is another record.
    void ConvertOperand(object& out, object& operand, int32_t type, bool pointer, int modeBits) override;
    bool ConversionChangesNothing(object& record, int32_t type, bool pointer, int modeBits) override {
        return !ConvertCheck(context_, record, type, pointer, static_cast<uint8_t>(modeBits)).changed;
    }

private:
    ConversionContext context_;
};
