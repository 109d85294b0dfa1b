/*
 * Keeps an ordered list of watch expressions and turns each into a row of name, type and value.
 * Compiling an entry places code at the compiler's current watch address and registers it with the
 * board; formatting then fetches the board's result by an index that counts the registered entries
 * ahead of it. Insert compiles at once only while the list is active: CompileAll makes it so,
 * AssignTexts ends it. Entries share one advancing code address, so a refused entry has to give
 * its room back.
 */
#include "watches.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "cc_object.h"
#include "message_ids.h"
#include "resources.h"
#include "xerr.h"

namespace {

constexpr uint16_t kStructIndex = 16;
constexpr uint16_t kCharIndex = 1;
constexpr uint16_t kLabelIndex = 11;
constexpr int kDeclaratorLevels = 8;
constexpr size_t kStringRead = 64;
constexpr size_t kStringPast = 32;
constexpr uint32_t kMaxCodeSize = 0xFF;

std::string FormatWatchText(const char* format, ...) {
    char buffer[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

uint32_t PhysicalOf(ADDR24 address) { return uint32_t{Addr24Page(address)} * kPageSize + Addr24Offset(address); }

void EscapeOne(uint8_t c, char quote, std::string& out) {
    switch (c) {
    case '\r': out += "\\r"; return;
    case '"': out += quote == '"' ? "\\\"" : "\\\""; return;
    case '\'': out += "\\'"; return;
    case '\\': out += "\\\\"; return;
    case '\f': out += "\\f"; return;
    case '\a': out += "\\a"; return;
    case '\b': out += "\\b"; return;
    case '\t': out += "\\t"; return;
    case '\n': out += "\\n"; return;
    case '\v': out += "\\v"; return;
    default: break;
    }
    // The range test comes first so that bytes from 0x80 up are written as hex in any locale: 0x80
    // becomes \x80.
    if (c < 0x80 && std::isprint(c))
        out += static_cast<char>(c);
    else
        out += FormatWatchText("\\x%02X", c);
}

}  // namespace

const char* const kWatchTypeNames[17] = {"null",   "char",   "int",     "unsigned int", "long",    "unsigned long",
                                         "type 6", "float",  "type 8",  "type 9",       "type 10", "label",
                                         "void",   "type 13", "type 14", "type 15",     "struct"};

ADDR24 WatchEnvironment::CurrentScope() {
    const ADDR24 pc = ProgramCounter();
    // FormatLine asks for the scope for each row, so a known scope is looked up again only when
    // the PC has moved.
    if (!scopeKnown_ || pc != scopePc_) {
        scope_ = compiler_.FunctionScopeAt(pc);
        scopePc_ = pc;
        scopeKnown_ = true;
    }
    return scope_;
}

std::string EscapeWatchText(WatchEnvironment& environment, uint32_t value, bool pointer) {
    if (!pointer) {
        std::string text = "'";
        EscapeOne(static_cast<uint8_t>(value), '\'', text);
        return text + "'";
    }
    uint8_t bytes[kStringRead] = {};
    environment.Requests().ReadTargetMemory(value & 0xFFFF, kStringRead, bytes);
    std::string body;
    // The length is tested before a byte is added, so the body can pass 32 by up to four
    // characters: at 32, a byte 0x01 still adds \x01 and ends at 36.
    for (size_t i = 0; i < kStringRead && bytes[i] != 0 && body.size() <= kStringPast; ++i)
        EscapeOne(bytes[i], '"', body);
    return "\"" + body + "\"";
}

// ---- one watch ----

void cWatchList::cWatch::TakeValue(const uint8_t* bytes) {
    resultByte0 = bytes[0];
    typeCode = bytes[1];
    // Both numbers arrive low byte first. The top byte is widened before the shift, since 0x80 or
    // more would otherwise run into the sign bit of int.
    declarator = bytes[2] | bytes[3] << 8 | bytes[4] << 16 | uint32_t{bytes[5]} << 24;
    std::memcpy(value, bytes + 6, 4);
    // Type codes from 16 up are structs and share the last of the 17 names: code 18 gives index
    // 16, while typeCode keeps 18 for the tag lookup.
    typeIndex = typeCode > kStructIndex ? kStructIndex : typeCode;
}

uint32_t cWatchList::cWatch::Value() const {
    return value[0] | value[1] << 8 | value[2] << 16 | uint32_t{value[3]} << 24;
}

void cWatchList::cWatch::Compile() {
    if (kind != kWatchKind) return;
    WatchCompiler& compiler = environment_.Compiler();
    typeText.clear();
    typeIndex = 0;
    compiled = 0;
    codeStart = compiler.WatchCodeAddress();
    codeAddress = Addr24Offset(codeStart);
    bool usedMain = false;
    const std::optional<ADDR24> stop = environment_.StopAddress();
    const int result = compiler.CompileWatchExpression(expression, stop, scope, usedMain);
    if (result == 0) {
        compiler.MoveWatchCodeCache(codeStart);
        THROW_AT(xWatch, kMsgWatchNotCompiled);
    }
    codeSize = PhysicalOf(compiler.WatchCodeAddress()) - PhysicalOf(codeStart);
    // The board takes the size in one byte and reads it back signed: longer
    // code would misplace every watch after it.
    if (codeSize > kMaxCodeSize) {
        compiler.MoveWatchCodeCache(codeStart);
        THROW_AT(xWatch, kMsgWatchCodeTooLong);
    }
    try {
        environment_.Requests().AddTargetWatch(Addr24Page(codeStart), codeAddress, codeSize);
    } catch (...) {
        // The board did not take the watch, so its code room is given back and the next compile
        // starts at the same address.
        compiler.MoveWatchCodeCache(codeStart);
        throw;
    }
    compiled = 1;
    // The compiler's answer less one: 1 becomes 0, and 2, a local variable, becomes 1, which ties
    // the value to its function in FormatLine.
    scopeResult = static_cast<int16_t>(result - 1);
    // Before the run's first stop main hosts every watch: that is where the
    // start stops, so its locals are the right ones.
    if (stop && usedMain && scopeResult == 1)
        environment_.Boxes().Show({nullptr, GetResourceString(kMsgNoFunctionAtPoint), "Watch", vl::BoxKind::Information,
                                   vl::BoxButtons::Ok});
}

void cWatchList::cWatch::BuildTypeText() {
    std::string declaratorText;
    bool endConst = false;
    bool previousPointer = false;
    // The declarator holds eight levels of four bits, lowest first; the low two bits of a level
    // are its form and another marks const.
    for (int level = 0; level < kDeclaratorLevels; ++level) {
        const uint32_t bits = declarator >> (4 * level) & 0xF;
        const uint32_t form = bits & 3;
        if (form == kLevelNone) {
            endConst = bits & kLevelConst;
            break;
        }
        if (form == kLevelArray) {
            declaratorText += "[]";
        } else if (form == kLevelPointer) {
            declaratorText = "*" + declaratorText + (bits & kLevelConst ? " const " : "");
        } else {
            // A function level wraps what stands so far: pointer then function goes from * to
            // (*)().
            declaratorText = "(" + declaratorText + (previousPointer ? ")()" : ")");
        }
        previousPointer = form == kLevelPointer;
    }
    typeText = endConst ? "const " : "";
    typeText += kWatchTypeNames[typeIndex];
    if (typeIndex == kStructIndex) {
        const std::string tag = environment_.Compiler().TagNameOf(typeCode);
        if (!tag.empty()) typeText += " " + tag;
    }
    if (!declaratorText.empty()) typeText += " " + declaratorText;
}

std::string cWatchList::cWatch::ValueText() {
    const uint32_t v = Value();
    const bool charPointer = typeIndex == kCharIndex && declarator == kLevelPointer;
    // A plain value has no declarator levels, or const alone. Anything else shows as hex, except a
    // declarator of exactly one pointer level on char, which also shows its string.
    if (declarator != 0 && declarator != kLevelConst && !charPointer) return FormatWatchText("0x%04X", v);
    switch (typeIndex) {
    case kCharIndex:
        if (charPointer) return FormatWatchText("(0x%04X) %-20.20s", v, EscapeWatchText(environment_, v, true).c_str());
        return FormatWatchText("%s (0x%02X)", EscapeWatchText(environment_, v, false).c_str(), v & 0xFF);
    case 2: return FormatWatchText("%hd (0x%04X)", static_cast<short>(v), v & 0xFFFF);
    case 3: return FormatWatchText("%u (0x%04X)", v & 0xFFFF, v & 0xFFFF);
    // Going through int32_t keeps the sign where long has 64 bits: FFFFFFFF prints as -1.
    case 4: return FormatWatchText("%ld (0x%08lX)", static_cast<long>(static_cast<int32_t>(v)), static_cast<unsigned long>(v));
    case 5: return FormatWatchText("%lu (0x%08lX)", static_cast<unsigned long>(v), static_cast<unsigned long>(v));
    case 7: {
        float f = 0;
        std::memcpy(&f, &v, sizeof f);
        return FormatWatchText("%g", static_cast<double>(f));
    }
    case 12:
    case kStructIndex: return "";
    default: return "????";
    }
}

std::string cWatchList::cWatch::FormatLine(size_t size, int boardIndex) {
    const ADDR24 current = environment_.CurrentScope();
    std::string valueText = "????";
    std::string typeShown = "????";
    const bool otherScope = scopeResult == 1 && current != scope;
    if (compiled && !otherScope) {
        uint8_t bytes[kValueBytes];
        environment_.Requests().GetWatchResultValue(boardIndex, bytes);
        TakeValue(bytes);
        if (typeText.empty()) BuildTypeText();
        typeShown = typeText;
        valueText = typeIndex == kLabelIndex && declarator == 0 ? "????" : ValueText();
    }
    // Fixed widths make 30 + 1 + 16 + 1 + 29 = 77 characters; size can only cut the line, not
    // widen it.
    std::string line = FormatWatchText("%-30.30s %-16.16s %-29.29s", expression.c_str(), typeShown.c_str(), valueText.c_str());
    if (line.size() > size) line.resize(size);
    return line;
}

// ---- the list ----

void cWatchList::Clear() { entries_.clear(); }

void cWatchList::Insert(int position, const std::string& text) {
    auto watch = std::make_unique<cWatch>(environment_, text, kind_);
    // Compiling before the insertion means that an exception leaves the list as it was.
    if (active_) watch->Compile();
    auto at = entries_.end();
    if (position >= 0) {
        at = entries_.begin();
        // A position past the end appends, as a negative one does.
        for (int i = 0; i < position && at != entries_.end(); ++i) ++at;
    }
    entries_.insert(at, std::move(watch));
}

cWatchList::cWatch* cWatchList::At(int index) {
    if (index < 0 || index >= Count()) return nullptr;
    auto it = entries_.begin();
    std::advance(it, index);
    return it->get();
}

void cWatchList::RemoveAt(int index) {
    if (index < 0 || index >= Count()) return;
    auto it = entries_.begin();
    std::advance(it, index);
    entries_.erase(it);
}

std::string cWatchList::GetExpression(int index) const {
    if (index < 0 || index >= Count()) return "";
    auto it = entries_.begin();
    std::advance(it, index);
    return (*it)->expression;
}

int cWatchList::Find(const std::string& text) const {
    int index = 0;
    for (const auto& entry : entries_) {
        if (entry->expression == text) return index;
        ++index;
    }
    return -1;
}

// Counts the registered entries before index: with registered, unregistered, registered, index 2
// gives 1.
int cWatchList::BoardIndexOf(int index) const {
    int registered = 0;
    for (auto it = entries_.begin(); it != entries_.end() && index > 0; ++it, --index)
        if ((*it)->Registered()) ++registered;
    return registered;
}

std::string cWatchList::FormatLineAt(int index, size_t size) {
    cWatch* watch = At(index);
    return watch ? watch->FormatLine(size, BoardIndexOf(index)) : "";
}

void cWatchList::CompileAll() {
    for (auto& entry : entries_) {
        try {
            entry->Compile();
        } catch (const xErr&) {
            // Kept as the user wrote it: shown without a value, and compiled
            // again when the window opens at another stop.
        }
    }
    // Set even if entries failed. From here Insert compiles at once and, unlike this loop, lets
    // the exception reach its caller.
    active_ = 1;
    environment_.Compiler().FlushWatchCaches();
}

// New entries wait uncompiled until CompileAll; active_ is cleared so that Insert does not compile
// either.
void cWatchList::AssignTexts(const std::vector<std::string>& texts) {
    entries_.clear();
    for (const std::string& text : texts) entries_.push_back(std::make_unique<cWatch>(environment_, text, kind_));
    active_ = 0;
}

std::vector<std::string> cWatchList::Texts() const {
    std::vector<std::string> texts;
    for (const auto& entry : entries_) texts.push_back(entry->expression);
    return texts;
}
