// The assembler's line and statement level: the tokenizer, labels, equates,
// the prefix rules of the Tarvex, the debug restart byte and the padding byte
// after an I/O prefix.
#include "cc_asm.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "cc_expand.h"
#include "resources.h"
#include "xerr.h"

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameIgnoringCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (Lower(*a) != Lower(*b)) return false;
    return *a == *b;
}

// A name of at most eight bytes packed into one word (0: longer, or empty),
// optionally lowered as SameIgnoringCase compares.
uint64_t PackName(const char* name, bool lower) {
    uint64_t packed = 0;
    int length = 0;
    for (; name[length]; ++length) {
        if (length == 8) return 0;
        const char c = lower ? Lower(name[length]) : name[length];
        packed |= static_cast<uint64_t>(static_cast<unsigned char>(c)) << (8 * length);
    }
    return packed;
}

// Packed names to small numbers in an open table of 256 cells; the first
// value given for a name stays.
class PackedNameMap {
public:
    void Add(uint64_t key, int value) {
        std::size_t i = Home(key);
        while (cells_[i].key && cells_[i].key != key) i = (i + 1) % kCells;
        if (!cells_[i].key) cells_[i] = {key, value};
    }
    int Find(uint64_t key, int absent) const {
        if (!key) return absent;
        for (std::size_t i = Home(key); cells_[i].key; i = (i + 1) % kCells)
            if (cells_[i].key == key) return cells_[i].value;
        return absent;
    }

private:
    static constexpr std::size_t kCells = 256;
    static std::size_t Home(uint64_t key) { return (key * 0x9E3779B97F4A7C15ull) >> 56; }
    struct Cell {
        uint64_t key = 0;
        int value = 0;
    };
    Cell cells_[kCells];
};

// The row that the probe over the table (from the first two characters,
// onward with a case-blind compare) finds for a name, or -1.
int ProbeRow(const InstructionSet& set, const char* text) {
    const int n = set.rowCount;
    const int second = text[0] ? Lower(text[1]) : 0;
    int row = (static_cast<unsigned char>(Lower(text[0])) + 2 * second) % n;
    for (int tries = 0; tries < n; ++tries, row = (row + 1) % n)
        if (SameIgnoringCase(set.rows[row].mnemonic, text)) return row;
    return -1;
}

// Every mnemonic of the set, lowered, to the row the probe finds for it: a
// name in any case then costs one packing and a probe or two.
PackedNameMap MnemonicMapOf(const InstructionSet& set) {
    PackedNameMap map;
    for (int i = 0; i < set.rowCount; ++i) {
        const char* name = set.rows[i].mnemonic;
        map.Add(PackName(name, true), ProbeRow(set, name));
    }
    return map;
}

const PackedNameMap& MnemonicMap(const InstructionSet& set) {
    static const PackedNameMap z180 = MnemonicMapOf(*InstructionSetFor(kCpuZ180));
    static const PackedNameMap tarvex = MnemonicMapOf(*InstructionSetFor(kCpuTarvex));
    return set.cpu == kCpuTarvex ? tarvex : z180;
}

// Register names as written (the table lists both cases); the first row of a name counts.
const PackedNameMap& RegisterMap() {
    static const PackedNameMap map = [] {
        PackedNameMap names;
        for (const RegisterName& reg : kRegisterNames) names.Add(PackName(reg.name, false), reg.code);
        return names;
    }();
    return map;
}

bool IsHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// A C reading of the text (base by prefix), 32 bits; the characters used.
std::size_t ReadCNumber(const char* text, uint32_t& value) {
    char* end = nullptr;
    unsigned long long number = std::strtoull(text, &end, 0);
    value = static_cast<uint32_t>(number);
    return static_cast<std::size_t>(end - text);
}

// ReadCNumber on a run of hex digits (after "0x" when it has one), without
// copying it: the digits as C reads them, hex after "0x", octal after a
// leading 0, decimal otherwise. Runs too long to add up safely go to
// ReadCNumber.
std::size_t ReadCNumberInRun(std::string_view run, uint32_t& value) {
    const bool hex = run.size() > 2 && run[0] == '0' && (run[1] == 'x' || run[1] == 'X');
    const unsigned base = hex ? 16 : run[0] == '0' ? 8 : 10;
    std::size_t i = hex ? 2 : 0;
    uint64_t number = 0;
    for (; i < run.size(); ++i) {
        const char c = run[i];
        const unsigned digit = c <= '9' ? static_cast<unsigned>(c - '0') : static_cast<unsigned>((c | 0x20) - 'a' + 10);
        if (digit >= base) break;
        number = number * base + digit;
    }
    if (i > 15) return ReadCNumber(std::string(run).c_str(), value);
    value = static_cast<uint32_t>(number);
    return i;
}

}  // namespace

Assemble::Assemble(Assembler& owner, uint32_t address_, int token_, uint16_t opcode_, uint8_t* out_, int* length_)
    : assembler(owner), address(address_), token(token_), opcode(opcode_), out(out_), length(length_) {
    if (assembler.nesting_++ == 0) {
        assembler.altdAccepted_ = false;
        assembler.prefixCheck_ = true;
        assembler.memoryOperand_ = false;
    }
}

Assemble::~Assemble() { --assembler.nesting_; }

Assembler::Assembler(const AssemblerLinks& links) : links_(links), set_(InstructionSetFor(kCpuZ180)) {}

void Assembler::Reset() {
    row_ = nullptr;
    structContext_ = 0;
    parenBase_ = 0;
    nesting_ = 0;
    altdCount_ = 0;
    ioCount_ = 0;
    ioSeen_ = false;
    ioArmed_ = false;
    generatedText_ = false;
    emitAsmLineRunning_ = false;
    lastGlobalLabel_.clear();
    fixedLines_.clear();
    lineDepth_ = 0;
    capture_ = nullptr;
}

void Assembler::SelectInstructionSet(int cpuWord) {
    const InstructionSet* set = InstructionSetFor(cpuWord);
    if (!set || set == set_) return;
    set_ = set;
    fixedLines_.clear();
}

// ---- the tokenizer ----

void Assembler::StartTokens(const char* text) {
    cursor_ = text;
    statementStart_ = text;
    token_ = AsmToken{};
}

namespace {

// Punctuation as std::ispunct tells it: the ASCII marks in any locale, the
// locale's answer for the other bytes.
bool IsPunctuation(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x80) return std::ispunct(u) != 0;
    return (u >= '!' && u <= '/') || (u >= ':' && u <= '@') || (u >= '[' && u <= '`') || (u >= '{' && u <= '~');
}

}  // namespace

int Assembler::NextAsmToken() {
    const ScanState& scan = links_.scan;
    const char* p = cursor_;
    for (;;) {
        if (*p && scan.IsBlank(*p))
            ++p;
        else if (*p == kMarkBytes[0] && IsExpansionMarkAt(p))
            p += kMarkLength;
        else
            break;
    }
    cursor_ = p;
    // Only the text's first byte is cleared: every reader of the name stops at its end.
    token_.code = kTokEnd;
    token_.text[0] = 0;
    token_.value = 0;
    token_.start = nullptr;
    token_.length = 0;
    token_.column = static_cast<int>(p - statementStart_);
    const char c = *p;
    const uint32_t classes = scan.ClassOf(c);
    if (!c || c == ';' || (c == '/' && p[1] == '/') || (classes & kClassLineEnd)) return kTokEnd;
    if (c == 's' && std::strncmp(p, "sizeof", 6) == 0 && !scan.HasClass(p[6], kIdentifierChar) && ReadSizeof())
        return token_.code;
    if (c == '@' || (classes & kIdentifierStart)) {
        ReadIdentifier();
    } else if (c == '"') {
        ReadString();
    } else if (c >= '0' && c <= '9') {
        ReadNumber();
    } else if (IsPunctuation(c)) {
        token_.code = static_cast<unsigned char>(c);
        ++cursor_;
    } else {
        ReportAsmError(kMsgAsmBadCharacter);
        token_.code = kTokBad;
        ++cursor_;
    }
    return token_.code;
}

// "sizeof" as a whole word: the C compiler reads the unary expression.
bool Assembler::ReadSizeof() {
    ++contextReads_;
    std::size_t consumed = 0;
    int32_t value = 0;
    const bool constant = links_.parser.CompileSizeof(cursor_, consumed, value);
    if (!constant) ReportAsmError(kMsgAsmBadSizeof);
    cursor_ += consumed > 0 ? consumed : 6;
    token_.code = kTokNumber;
    token_.value = constant ? value : 0;
    return true;
}

void Assembler::ReadIdentifier() {
    const ScanState& scan = links_.scan;
    // Most names are single bytes to their end: found in one run and kept
    // whole, up to the length a name keeps.
    const char* end = cursor_ + 1;
    uint32_t classes = 0;
    while ((classes = scan.ClassOf(*end)) & kIdentifierChar && !(classes & kClassLeadByte) && *end) ++end;
    if (!*end || !(classes & kIdentifierChar)) {
        const auto length = std::min(static_cast<std::size_t>(end - cursor_), static_cast<std::size_t>(kMaxNameLength));
        std::memcpy(token_.text, cursor_, length);
        token_.text[length] = 0;
        token_.code = kTokIdentifier;
        cursor_ = end;
        return;
    }
    std::size_t kept = 0;
    auto keep = [&](char ch) {
        if (kept < static_cast<std::size_t>(kMaxNameLength)) token_.text[kept++] = ch;
    };
    keep(*cursor_++);
    while (*cursor_ && scan.HasClass(*cursor_, kIdentifierChar)) {
        if (scan.IsLeadByte(*cursor_) && cursor_[1]) keep(*cursor_++);
        keep(*cursor_++);
    }
    token_.text[kept] = 0;
    token_.code = kTokIdentifier;
}

void Assembler::ReadString() {
    const ScanState& scan = links_.scan;
    const char* start = ++cursor_;
    while (*cursor_ && *cursor_ != '"') {
        if (scan.IsLeadByte(*cursor_) && cursor_[1]) ++cursor_;
        ++cursor_;
    }
    token_.start = start;
    token_.length = static_cast<std::size_t>(cursor_ - start);
    if (*cursor_ == '"')
        ++cursor_;
    else
        ReportAsmError(kMsgAsmBadConstant);
    token_.code = kTokString;
}

// A number: "0x" and hexadecimal digits are collected first; an "h" suffix
// reads them as hexadecimal, an "l" suffix as a C number with a warning, a
// final "b" after binary digits as binary; anything else is the C reading,
// and what it leaves unread is given back.
void Assembler::ReadNumber() {
    const char* begin = cursor_;
    const char* p = cursor_;
    const bool hexPrefix = p[0] == '0' && (p[1] == 'x' || p[1] == 'X');
    if (hexPrefix) p += 2;
    const char* digits = p;
    while (IsHexDigit(*p)) ++p;
    const std::string_view collected(begin, static_cast<std::size_t>(p - begin));
    uint32_t value = 0;
    if (*p == 'h' || *p == 'H') {
        value = static_cast<uint32_t>(std::strtoul(std::string(digits, p).c_str(), nullptr, 16)) & 0xFFFF;
        cursor_ = p + 1;
    } else if (*p == 'l' || *p == 'L') {
        ReadCNumber(std::string(collected).c_str(), value);
        ReportWarning(false, kMsgPrecisionLost);
        cursor_ = p + 1;
    } else if (!hexPrefix && collected.size() >= 2 && (collected.back() == 'b' || collected.back() == 'B') &&
               collected.find_first_not_of("01") == collected.size() - 1) {
        for (std::size_t i = 0; i + 1 < collected.size(); ++i) value = (value << 1 | (collected[i] - '0')) & 0xFFFF;
        cursor_ = p;
    } else {
        cursor_ = begin + ReadCNumberInRun(collected, value);
        if (cursor_ == begin) cursor_ = begin + 1;
    }
    token_.code = kTokNumber;
    token_.value = static_cast<int32_t>(value);
}

bool Assembler::LookupMnemonic() {
    if (token_.code != kTokIdentifier) return false;
    const int row = MnemonicMap(*set_).Find(PackName(token_.text, true), -1);
    if (row < 0) return false;
    row_ = &set_->rows[row];
    token_.code = row_->token;
    return true;
}

int Assembler::LookupRegisterToken() {
    // Register names have at most three characters.
    if (token_.code != kTokIdentifier || (token_.text[1] && token_.text[2] && token_.text[3])) return kRegNone;
    return RegisterMap().Find(PackName(token_.text, false), kRegNone);
}

bool Assembler::IsMnemonicOfOtherProcessor(const char* name) const {
    const InstructionSet* other = InstructionSetFor(set_->cpu == kCpuZ180 ? kCpuTarvex : kCpuZ180);
    for (int i = 0; i < other->rowCount; ++i)
        if (SameIgnoringCase(other->rows[i].mnemonic, name)) return true;
    return false;
}

// ---- lines and statements ----

void Assembler::AssembleUserText(const std::string& text, bool debug) {
    ScanState& scan = links_.scan;
    const int16_t saved = scan.SourceMode;
    scan.SetSourceMode(kSourceAsm);
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        const char* cursor = line.c_str();
        while (AssembleLine(cursor, debug)) {
        }
        start = end + 1;
    }
    scan.SetSourceMode(saved);
}

bool Assembler::AssembleLine(const char*& cursor, bool debug) {
    // A line inside another line is context that a kept line must not rely on.
    if (lineDepth_ > 0) ++contextReads_;
    ++lineDepth_;
    struct Depth {
        int& depth;
        ~Depth() { --depth; }
    } depth{lineDepth_};
    uint8_t buffer[kBufferSize];  // the statement's bytes, as many as its length says
    StartTokens(cursor);
    NextAsmToken();
    debug_ = debug;
    if (token_.code == kTokIdentifier && (std::strcmp(token_.text, "c") == 0 || std::strcmp(token_.text, "C") == 0)) {
        CompileCStatement();
        return false;
    }
    int length = 0;
    if (AssembleStatement(links_.emission.CurrentCodeAddress(), buffer, length) && length > 0) {
        AddAsmLineEntry();
        if (capture_ && lineDepth_ == 1) {
            capture_->spoiled |= capture_->count != 0 || length > FixedLine::kMaxBytes;
            if (!capture_->spoiled) {
                std::memcpy(capture_->bytes, buffer, static_cast<std::size_t>(length));
                capture_->count = length;
            }
        }
        for (int i = 0; i < length; ++i) links_.emission.EmitCodeByte(buffer[i]);
    }
    if (ioSeen_) {
        ioSeen_ = false;
        ioArmed_ = true;
    }
    if (token_.code == kTokDollar) {
        cursor = cursor_;
        return cursor != nullptr;
    }
    return false;
}

void Assembler::CompileCStatement() {
    ++contextReads_;
    ScanState& scan = links_.scan;
    scan.SetSourceMode(kSourceCInAsm);
    const bool compiled = links_.parser.CompileCStatement(cursor_);
    scan.SetSourceMode(kSourceAsm);
    if (!compiled) ReportAsmError(kMsgAsmUnsupported);
}

void Assembler::AssembleGeneratedText(const char* text) {
    ScanState& scan = links_.scan;
    const int16_t savedMode = scan.SourceMode;
    const bool savedGenerated = generatedText_;
    scan.SetSourceMode(kSourceAsm);
    generatedText_ = true;
    struct Restore {
        ScanState& scan;
        int16_t mode;
        bool& generated;
        bool was;
        ~Restore() {
            scan.SetSourceMode(mode);
            generated = was;
        }
    } restore{scan, savedMode, generatedText_, savedGenerated};
    const char* cursor = text;
    while (AssembleLine(cursor, false)) {
    }
}

void Assembler::EmitAsmLine(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    VEmitAsmLine(format, arguments);
    va_end(arguments);
}

void Assembler::VEmitAsmLine(const char* format, va_list arguments) {
    char line[kAsmLineLimit + 1];
    const int length = std::vsnprintf(line, sizeof line, format, arguments);
    AssembleGeneratedLine(line, length >= 0 && static_cast<std::size_t>(length) <= kAsmLineLimit);
}

void Assembler::EmitAsmText(const char* line) { AssembleGeneratedLine(line, std::strlen(line) <= kAsmLineLimit); }

void Assembler::AssembleGeneratedLine(const char* line, bool fits) {
    if (emitAsmLineRunning_) {
        links_.reporter.ReportFatalError("%s", GetResourceString(kMsgAsmLineReentered));
        return;
    }
    emitAsmLineRunning_ = true;
    struct Running {
        bool& flag;
        ~Running() { flag = false; }
    } running{emitAsmLineRunning_};
    if (!fits) {
        links_.reporter.ReportFatalError("%s", GetResourceString(kMsgAsmLineTooLong));
        return;
    }
    if (lineDepth_ == 0) {
        const auto kept = fixedLines_.find(std::string_view(line));
        if (kept != fixedLines_.end()) {
            const FixedLine& fixed = kept->second;
            for (int i = 0; i < fixed.count; ++i) links_.emission.EmitCodeByte(fixed.bytes[i]);
            return;
        }
        if (HasOnlyRegisterAndNumberOperands(line)) {
            AssembleAndKeepFixedLine(line);
            return;
        }
    }
    AssembleGeneratedText(line);
}

namespace {

// Encoders whose bytes follow from the mnemonic and operands alone: no jump
// or call (their form depends on where they stand), no I/O (prefix rules),
// no data directive, no block move (a runtime call on some boards).
bool EncoderDependsOnTextAlone(AsmEncoder encoder) {
    switch (encoder) {
        case AsmEncoder::Fixed:
        case AsmEncoder::Rst:
        case AsmEncoder::Im:
        case AsmEncoder::Mlt:
        case AsmEncoder::IncDec:
        case AsmEncoder::Arith8:
        case AsmEncoder::Arith16:
        case AsmEncoder::RotateShift:
        case AsmEncoder::Ex:
        case AsmEncoder::PushPop:
        case AsmEncoder::Ld:
            return true;
        default:
            return false;
    }
}

bool IsFixedLineLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsFixedLineDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool Assembler::HasOnlyRegisterAndNumberOperands(const char* line) const {
    const char* p = line;
    auto skipWord = [&p] {
        const char* start = p;
        while (IsFixedLineLetter(*p) || IsFixedLineDigit(*p)) ++p;
        return std::string_view(start, static_cast<std::size_t>(p - start));
    };
    while (*p == ' ' || *p == '\t') ++p;
    if (!IsFixedLineLetter(*p)) return false;
    skipWord();  // the mnemonic; the row it names is judged after assembling
    while (*p) {
        const char c = *p;
        if (c == ' ' || c == '\t' || c == ',' || c == '(' || c == ')' || c == '+' || c == '-') {
            ++p;
        } else if (IsFixedLineDigit(c)) {
            skipWord();
        } else if (IsFixedLineLetter(c)) {
            const std::string_view word = skipWord();
            if (word.size() > 3) return false;
            char name[4] = {};
            word.copy(name, word.size());
            if (RegisterMap().Find(PackName(name, false), kRegNone) == kRegNone) return false;
        } else {
            return false;
        }
    }
    return true;
}

void Assembler::AssembleAndKeepFixedLine(const char* line) {
    FixedLine fixed;
    const int readsBefore = contextReads_;
    row_ = nullptr;
    capture_ = &fixed;
    struct Release {
        FixedLine*& capture;
        ~Release() { capture = nullptr; }
    } release{capture_};
    AssembleGeneratedText(line);
    if (fixed.spoiled || fixed.count == 0 || contextReads_ != readsBefore || ioArmed_ || !row_ ||
        !EncoderDependsOnTextAlone(row_->encoder) || fixedLines_.size() >= kFixedLineLimit)
        return;
    fixedLines_.emplace(line, fixed);
}

// Skips the rest of a statement after an error that ends it.
void Assembler::SkipToStatementEnd() {
    while (token_.code != kTokEnd && token_.code != kTokDollar) NextAsmToken();
}

bool Assembler::AssembleStatement(uint32_t address, uint8_t* buffer, int& length) {
    length = 0;
    structContext_ = 0;
    const int errorsBefore = statementErrors_;
    const bool outermost = bufferLimit_ == nullptr;
    if (outermost) {
        bufferLimit_ = buffer + kBufferSize - 1;
        bufferFull_ = false;
    }
    struct Limit {
        uint8_t*& limit;
        bool outermost;
        ~Limit() {
            if (outermost) limit = nullptr;
        }
    } limit{bufferLimit_, outermost};

    if (altdCount_ > 1 || ioCount_ > 1 || (altdCount_ && ioCount_)) ReportAsmError(kMsgAsmPrefixes);
    if (token_.code == kTokIdentifier && !LookupMnemonic() && !AssembleLabel(address)) return false;
    if (token_.code == kTokEnd || token_.code == kTokDollar) return false;
    if (token_.code == kTokIdentifier) LookupMnemonic();
    if (token_.code < kTokFixed1) {
        ReportAsmError(kMsgAsmUnsupported);
        SkipToStatementEnd();
        return false;
    }
    const InstructionRow* row = row_;
    NextAsmToken();
    bool backquote = false;
    if (Tarvex() && token_.code == kTokBackquote) {
        buffer[length++] = 0x76;
        if (altdCount_ > 1) ReportAsmError(kMsgAsmPrefixes);
        ++altdCount_;
        backquote = true;
        NextAsmToken();
    }
    uint32_t statementAddress = address;
    const int errorsBeforeEncoder = statementErrors_;
    {
        struct Uncount {
            int& count;
            bool active;
            ~Uncount() {
                if (active) --count;
            }
        } uncount{altdCount_, backquote};
        Assemble record(*this, address, row->token, row->Opcode(), buffer, &length);
        EncodeInstruction(record);
        statementAddress = record.address;
    }
    // An instruction whose operands were in error produces nothing.
    if (statementErrors_ != errorsBeforeEncoder && length < kSelfEmitted) length = 0;
    if (Tarvex() && prefixCheck_ && length < kSelfEmitted) ApplyPrefixRule(statementAddress, buffer, length);
    if (token_.code != kTokEnd && token_.code != kTokDollar) {
        // After an operand error the rest of the statement is not judged again.
        if (statementErrors_ == errorsBefore) ReportAsmError(kMsgUnexpectedItem);
        SkipToStatementEnd();
    }
    if (length >= kSelfEmitted) {
        length = 0;
        return true;
    }
    return length != 0;
}

// A label: "name:" local, "name::" global, "name: equ expr" an equate.
// False when the statement ends here.
bool Assembler::AssembleLabel(uint32_t address) {
    char name[kNameBufferSize];
    std::memcpy(name, token_.text, sizeof name);
    NextAsmToken();
    if (token_.code != ':') {
        ReportAsmError(IsMnemonicOfOtherProcessor(name) ? kMsgAsmUnsupported : kMsgAsmColonExpected);
        SkipToStatementEnd();
        return false;
    }
    NextAsmToken();
    bool global = false;
    if (token_.code == ':') {
        global = true;
        NextAsmToken();
    }
    if (token_.code == kTokIdentifier && LookupMnemonic() && token_.code == kTokEqu) {
        NextAsmToken();
        DefineEqu(name, global);
        if (token_.code != kTokEnd && token_.code != kTokDollar) {
            ReportAsmError(kMsgUnexpectedItem);
            SkipToStatementEnd();
        }
        return false;
    }
    DefineLabel(name, address, global);
    return true;
}

// The prefix bytes of the Tarvex: a lone altd, ioi or ioe takes the rest of
// the line as the instruction it prefixes.
void Assembler::ApplyPrefixRule(uint32_t address, uint8_t* buffer, int& length) {
    if (length == 1 && (buffer[0] == 0x76 || buffer[0] == 0xD3 || buffer[0] == 0xDB)) {
        const bool io = buffer[0] != 0x76;
        int& count = io ? ioCount_ : altdCount_;
        ++count;
        const bool restEmpty = token_.code == kTokEnd || token_.code == kTokDollar;
        int restLength = 0;
        {
            struct Uncount {
                int& count;
                ~Uncount() { --count; }
            } uncount{count};
            AssembleStatement(links_.emission.Addr24Add(address, 1), buffer + 1, restLength);
        }
        length += restLength;
        if (io) {
            ioSeen_ = true;
            if (ioCount_ == 0 && !memoryOperand_ && !restEmpty) ReportAsmError(kMsgAsmIoNoMemory);
        } else if (altdCount_ == 0 && !altdAccepted_ && !(row_->flags & (kRowAltd | kRowAltdIndex))) {
            ReportAsmError(kMsgAsmAltdNotTaken);
        }
        return;
    }
    if (length >= 2) {
        int leading = 0;
        while (leading < length && buffer[leading] == 0x76) ++leading;
        if (leading && !(row_->flags & (kRowAltd | kRowAltdIndex))) ReportAsmError(kMsgAsmAltdNotTaken);
        if (ioCount_ && !memoryOperand_) ReportAsmError(kMsgAsmIoNoMemory);
        if (altdCount_ + leading + ioCount_ > 1) ReportAsmError(kMsgAsmPrefixes);
    }
}

// The debug restart byte goes before every instruction of user text in a
// debug block, except data and what follows a prefix.
void Assembler::EncodeInstruction(Assemble& record) {
    const AsmEncoder encoder = row_->encoder;
    if (UserText() && debug_ && encoder != AsmEncoder::Dw && encoder != AsmEncoder::Db && altdCount_ == 0 &&
        ioCount_ == 0) {
        links_.emission.EmitCodeByte(0xEF);
        record.address = links_.emission.Addr24Add(record.address, 1);
    }
    RunEncoder(record);
}

void Assembler::RunEncoder(Assemble& record) {
    switch (row_->encoder) {
        case AsmEncoder::Fixed: EncodeFixed(record); break;
        case AsmEncoder::Ret: EncodeRet(record); break;
        case AsmEncoder::Rst: EncodeRst(record); break;
        case AsmEncoder::Im: EncodeIm(record); break;
        case AsmEncoder::Ipset: EncodeIpset(record); break;
        case AsmEncoder::Tst: EncodeTst(record); break;
        case AsmEncoder::Tstio: EncodeTstio(record); break;
        case AsmEncoder::Mlt: EncodeMlt(record); break;
        case AsmEncoder::Out: EncodeOut(record); break;
        case AsmEncoder::In: EncodeIn(record); break;
        case AsmEncoder::IncDec: EncodeIncDec(record); break;
        case AsmEncoder::Arith8: EncodeArith8(record, record.Opcode1()); break;
        case AsmEncoder::Arith16: EncodeArith16(record); break;
        case AsmEncoder::RotateShift: EncodeRotateShift(record); break;
        case AsmEncoder::BitOp: EncodeBitOp(record); break;
        case AsmEncoder::Ex: EncodeEx(record); break;
        case AsmEncoder::PushPop: EncodePushPop(record); break;
        case AsmEncoder::Ld: EncodeLd(record); break;
        case AsmEncoder::Ldp: EncodeLdp(record); break;
        case AsmEncoder::BlockMove: EncodeBlockMove(record); break;
        case AsmEncoder::Jump: EncodeJump(record); break;
        case AsmEncoder::RelativeJump: EncodeRelativeJump(record); break;
        case AsmEncoder::Call: EncodeCall(record); break;
        case AsmEncoder::Dw: EncodeDw(record); break;
        case AsmEncoder::Db: EncodeDb(record); break;
    }
}

void Assembler::AddAsmLineEntry() {
    if (!UserText() || !debug_) return;
    uint16_t line = 0;
    uint16_t column = 0;
    PositionOf(statementStart_, line, column);
    links_.driver.LineTableAddStatement(line, column, links_.emission.CurrentCodeAddress());
}

bool Assembler::NeedsIoPrefixPadding(uint8_t opcode) {
    if (!ioArmed_) return false;
    ioArmed_ = false;
    for (uint8_t listed : kIoPaddingOpcodes)
        if (opcode == listed) return true;
    return (opcode >= 0x70 && opcode <= 0x77) || (opcode & 0xC7) == 0x46;
}

// ---- labels and equates ----

symbol* Assembler::FindLocalThenGlobal(const char* name, bool global) {
    SymbolTables& symbols = links_.symbols;
    symbol* entry = symbols.LookupSymbol(name, false, symbols.local);
    if (!entry && global) entry = symbols.LookupSymbol(name, false, symbols.global);
    return entry;
}

symbol* Assembler::DeclareLabelSymbol(const char* name, bool global) {
    if (global) return links_.symbols.DeclareSymbol(name, 3, 2, 0, kKindStatic, nullptr, 0);
    return links_.symbols.DeclareSymbol(name, 2, 11, 0, kKindAsmLabel, nullptr, 0);
}

void Assembler::ReportRedefinition(const char* name) { ReportAsmError(kMsgRedefinition, name); }

void Assembler::DefineLabel(const char* name, uint32_t address, bool global) {
    symbol* entry = FindLocalThenGlobal(name, global);
    if (entry) {
        const bool redefinable = links_.parser.RedefinitionAllowed();
        if (entry->value && !redefinable) {
            ReportRedefinition(name);
            return;
        }
        if (entry->address && !redefinable) {
            const std::string file = entry->declFile ? entry->declFile->name : std::string();
            const std::size_t slash = file.find_last_of("/\\");
            ReportWarning(true, kMsgAsmLabelHasAddress, name, name, entry->declLine,
                          (slash == std::string::npos ? file : file.substr(slash + 1)).c_str());
        }
        entry->value = 1;
    } else {
        entry = DeclareLabelSymbol(name, global);
        if (!entry) return;
    }
    if (!global) {
        links_.fixups.DefineLocalLabel(name, address);
    } else {
        if (!lastGlobalLabel_.empty())
            links_.driver.MapFileSetFunctionEnd(lastGlobalLabel_.c_str(), links_.emission.CurrentCodeAddress());
        lastGlobalLabel_ = name;
        links_.driver.MapFileAddFunction(name, address, true);
        links_.fixups.DefineSymbol(name, address, kFixGlobal);
    }
    entry->address = address & 0xFFFFFF;
    entry->value = 1;
}

void Assembler::DefineEqu(const char* name, bool global) {
    const uint32_t value = static_cast<uint32_t>(
        EvaluateOperand16(links_.emission.CurrentCodeAddress(), kFixNoPatch, 0));
    symbol* entry = FindLocalThenGlobal(name, true);
    if (entry && entry->value) {
        ReportRedefinition(name);
        return;
    }
    if (!entry) entry = DeclareLabelSymbol(name, global);
    if (!entry) return;
    if (!global) {
        links_.fixups.DefineLocalLabel(name, value);
    } else {
        links_.fixups.DefineSymbol(name, value, kFixGlobal);
    }
    entry->address = value;
    entry->value = 1;
}

uint32_t Assembler::LookupSymbolAddress(const char* name) {
    SymbolTables& symbols = links_.symbols;
    const symbol* entry = symbols.LookupSymbol(name, false, symbols.global);
    if (!entry) return static_cast<uint32_t>(links_.driver.LookupBiosSymbol(name, 0));
    const bool member = entry->kind == kKindLocalMember || entry->kind == kKindGlobalMember;
    if (!entry->value && !member && (entry->address & 0xFFFF) == 0) return 0;
    if ((entry->kind == kKindAuto && entry->type != 11) || member) return static_cast<uint16_t>(entry->value);
    return entry->address;
}

bool Assembler::ResolveMacroValue(const char* name, int32_t& value) {
    ++contextReads_;
    const char* text = links_.macros.GetMacroText(name);
    if (!text) return false;
    char* end = nullptr;
    const long number = std::strtol(text, &end, 0);
    if (end != text && (!*end || links_.scan.IsBlank(*end))) {
        value = static_cast<int32_t>(number);
    } else {
        value = links_.driver.LookupBiosSymbol(text, -1);
        if (value == -1) {
            std::string prefixed = std::string("IOP_") + text;
            if (prefixed.size() > static_cast<std::size_t>(kMaxNameLength)) prefixed.resize(kMaxNameLength);
            value = links_.driver.LookupBiosSymbol(prefixed.c_str(), -1);
        }
    }
    return value != -1;
}

// ---- messages ----

// The source position of a character of the line being assembled.
void Assembler::PositionOf(const char* text, uint16_t& line, uint16_t& column) {
    ScanState& scan = links_.scan;
    char* saved = scan.ScanCursor;
    const bool inLine = scan.PositionBase && text && text >= scan.PositionBase &&
                        text <= scan.PositionBase + std::strlen(scan.PositionBase);
    if (inLine) scan.ScanCursor = const_cast<char*>(text);
    line = scan.CurrentLine();
    column = scan.CurrentColumn();
    scan.ScanCursor = saved;
}

void Assembler::ReportAsmError(int number, ...) {
    ++contextReads_;
    char text[1024];
    va_list arguments;
    va_start(arguments, number);
    std::vsnprintf(text, sizeof text, GetResourceString(number), arguments);
    va_end(arguments);
    uint16_t line = 0;
    uint16_t column = 0;
    PositionOf(statementStart_, line, column);
    ++statementErrors_;
    links_.reporter.ReportErrorAt(line, static_cast<uint16_t>(token_.column + 1), "%s", text);
}

void Assembler::ReportWarning(bool serious, int number, ...) {
    ++contextReads_;
    char text[1024];
    va_list arguments;
    va_start(arguments, number);
    std::vsnprintf(text, sizeof text, GetResourceString(number), arguments);
    va_end(arguments);
    if (serious)
        links_.reporter.ReportSeriousWarning("%s", text);
    else
        links_.reporter.ReportTrivialWarning("%s", text);
}
