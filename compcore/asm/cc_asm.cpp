// The assembler's line and statement level: lines and their statements,
// labels, equates, the prefix rules of the Tarvex, the debug restart byte and
// the padding byte after an I/O prefix.
#include "cc_asm.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "resources.h"
#include "xerr.h"

// Hands each part the ones it works with: the operands get the lexer and the statement, the
// encoder gets all three and this object as its line. The Z180 set is in force until
// SelectInstructionSet changes it.
Assembler::Assembler(const AssemblerLinks& links)
    : links_(links),
      lexer_({.scan = links.scan, .reporter = links.reporter, .parser = links.parser}),
      statement_(InstructionSetFor(kCpuZ180)),
      operands_({.lexer = lexer_, .statement = statement_, .scan = links.scan, .symbols = links.symbols,
                 .tags = links.tags, .macros = links.macros, .emission = links.emission, .fixups = links.fixups,
                 .parser = links.parser, .driver = links.driver}),
      encoder_({.lexer = lexer_, .statement = statement_, .operands = operands_, .line = *this,
                .emission = links.emission, .transfer = links.transfer, .symbols = links.symbols,
                .driver = links.driver}) {}

void Assembler::SelectInstructionSet(int cpuWord) {
    const InstructionSet* set = InstructionSetFor(cpuWord);
    // An unknown CPU word leaves the present set in force.
    if (!set || set == statement_.set) return;
    statement_.set = set;
    // The kept lines hold bytes encoded with the former set and would be wrong under the new one.
    fixedLines_.clear();
}

// ---- lines and statements ----

bool Assembler::LookupMnemonic() {
    // A hit also turns the current token from an identifier into the row's token, which callers
    // test next. On a miss the row found earlier stays in place.
    const InstructionRow* row = lexer_.LookupMnemonic(*statement_.set);
    if (!row) return false;
    statement_.row = row;
    return true;
}

// Assembles the statements of one source line. The scan cursor moves on only when a dollar sign
// announces another statement.
void Assembler::AssembleScanLine(bool debug) {
    ScanState& scan = links_.scan;
    while (scan.ScanCursor && *scan.ScanCursor) {
        const char* cursor = scan.ScanCursor;
        if (!AssembleLine(cursor, debug)) return;
        scan.MoveCursor(const_cast<char*>(cursor));
    }
}

// Assembles one statement and emits its bytes. True means that a dollar sign ended it and `cursor`
// now stands at the next statement; false ends the line.
bool Assembler::AssembleLine(const char*& cursor, bool debug) {
    // A line inside another line is context that a kept line must not rely on.
    if (lineDepth_ > 0) lexer_.NoteContextRead();
    ++lineDepth_;
    struct Depth {
        int& depth;
        ~Depth() { --depth; }
    } depth{lineDepth_};
    uint8_t buffer[kBufferSize];  // the statement's bytes, as many as its length says
    lexer_.StartTokens(cursor);
    lexer_.NextAsmToken();
    debug_ = debug;
    // A statement starting with c or C hands the rest of the line to the C parser, so no further
    // statement is looked for.
    if (Token().code == kTokIdentifier &&
        (std::strcmp(Token().text, "c") == 0 || std::strcmp(Token().text, "C") == 0)) {
        CompileCStatement();
        return false;
    }
    int length = 0;
    if (AssembleStatement(links_.emission.CurrentCodeAddress(), buffer, length) && length > 0) {
        // Must come before the bytes are emitted, so that the entry holds the address where the
        // buffered bytes start.
        AddAsmLineEntry();
        // Only the outermost line is captured. A second statement with bytes, or one longer than
        // kMaxBytes, spoils the capture for good, as a kept line is one short run of bytes.
        if (capture_ && lineDepth_ == 1) {
            capture_->spoiled |= capture_->count != 0 || length > FixedLine::kMaxBytes;
            if (!capture_->spoiled) {
                std::memcpy(capture_->bytes, buffer, static_cast<std::size_t>(length));
                capture_->count = length;
            }
        }
        links_.emission.EmitCodeBytes(buffer, length);
    }
    // Arming waits until the prefixed statement is finished, so NeedsIoPrefixPadding answers for
    // the instruction after it and not for the prefixed one.
    if (ioSeen_) {
        ioSeen_ = false;
        ioArmed_ = true;
    }
    if (Token().code == kTokDollar) {
        cursor = lexer_.Cursor();
        return cursor != nullptr;
    }
    return false;
}

void Assembler::CompileCStatement() {
    // What the C statement compiles to depends on more than the text, so a line containing one
    // must not be kept.
    lexer_.NoteContextRead();
    ScanState& scan = links_.scan;
    scan.SetSourceMode(kSourceCInAsm);
    const bool compiled = links_.parser.CompileCStatement(lexer_.Cursor());
    // The mode goes back before a failure is reported, whether or not the statement compiled.
    scan.SetSourceMode(kSourceAsm);
    if (!compiled) lexer_.ReportError(kMsgAsmUnsupported);
}

// Assembles text as assembler source whatever the scanner's present mode, and puts the mode and
// the generated flag back on leaving. Debug is off, so the text gets no restart bytes and no line
// entries.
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

void Assembler::EmitAsmText(const char* line) { AssembleGeneratedLine(line, std::strlen(line) <= kAsmLineLimit); }

void Assembler::AssembleGeneratedLine(const char* line, bool fits) {
    // Tested before the guard below exists; otherwise a refused inner call would clear the flag of
    // the outer call still running.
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
    // Inside another line the kept bytes are neither used nor added to, because such a line counts
    // as dependent on context.
    if (lineDepth_ == 0) {
        const auto kept = fixedLines_.find(std::string_view(line));
        // A line assembled before is answered with its bytes alone, without lexing or encoding.
        if (kept != fixedLines_.end()) {
            const FixedLine& fixed = kept->second;
            links_.emission.EmitCodeBytes(fixed.bytes, fixed.count);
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

// Plain ASCII ranges. An underscore is neither letter nor digit, so a name containing one
// disqualifies its line.
bool IsFixedLineLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsFixedLineDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// A quick look at the characters, before any lexing. "ld a,(count)" fails at "count", which is too
// long for a register name. A colon, a dollar sign or a quote also fails, so labelled lines and
// lines of several statements drop out.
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
            // Takes letters too, so a number such as 0FFh is passed over whole.
            skipWord();
        } else if (IsFixedLineLetter(c)) {
            const std::string_view word = skipWord();
            // At most three letters fit into `name` along with its terminating zero.
            if (word.size() > 3) return false;
            char name[4] = {};
            word.copy(name, word.size());
            if (AsmLexer::RegisterCode(name) == kRegNone) return false;
        } else {
            return false;
        }
    }
    return true;
}

// Assembles and emits the line in the usual way while recording its bytes, then decides whether
// they may stand in for the line next time. A line that fails the test has still been emitted
// correctly.
void Assembler::AssembleAndKeepFixedLine(const char* line) {
    FixedLine fixed;
    const int readsBefore = lexer_.ContextReads();
    // Cleared so that the test below cannot judge a row left by an earlier statement.
    statement_.row = nullptr;
    capture_ = &fixed;
    // capture_ points to a local variable and must not outlive this call.
    struct Release {
        FixedLine*& capture;
        ~Release() { capture = nullptr; }
    } release{capture_};
    AssembleGeneratedText(line);
    // Keeps the line only if it gave one run of bytes, read no context, left no I/O prefix armed
    // and used an encoder that depends on its text alone. Once the table is full, further lines
    // are assembled each time.
    if (fixed.spoiled || fixed.count == 0 || lexer_.ContextReads() != readsBefore || ioArmed_ || !statement_.row ||
        !EncoderDependsOnTextAlone(statement_.row->encoder) || fixedLines_.size() >= kFixedLineLimit)
        return;
    fixedLines_.emplace(line, fixed);
}

// Assembles one statement into `buffer`. ApplyPrefixRule calls it again for the instruction behind
// a prefix, with the buffer and address one byte further on. True with length 0 means that the
// encoder has already emitted the bytes itself.
bool Assembler::AssembleStatement(uint32_t address, uint8_t* buffer, int& length) {
    length = 0;
    operands_.BeginStatement();
    const int errorsBefore = lexer_.ErrorCount();
    // Only the outermost call sets and clears the limit. A nested call starts at buffer + 1 but
    // must stop at the same last byte.
    const bool outermost = statement_.bufferLimit == nullptr;
    if (outermost) {
        statement_.bufferLimit = buffer + kBufferSize - 1;
        statement_.bufferFull = false;
    }
    struct Limit {
        uint8_t*& limit;
        bool outermost;
        ~Limit() {
            if (outermost) limit = nullptr;
        }
    } limit{statement_.bufferLimit, outermost};

    // These counts come from prefixes around this statement, whose calls are still running.
    if (statement_.altdCount > 1 || statement_.ioCount > 1 || (statement_.altdCount && statement_.ioCount))
        lexer_.ReportError(kMsgAsmPrefixes);
    // A mnemonic takes precedence: a name is tried as a label only when the instruction set does
    // not know it.
    if (Token().code == kTokIdentifier && !LookupMnemonic() && !AssembleLabel(address)) return false;
    // An empty statement or a label standing alone yields no bytes.
    if (Token().code == kTokEnd || Token().code == kTokDollar) return false;
    // After a label the mnemonic has not necessarily been looked up yet.
    if (Token().code == kTokIdentifier) LookupMnemonic();
    if (Token().code < kTokFixed1) {
        lexer_.ReportError(kMsgAsmUnsupported);
        lexer_.SkipToStatementEnd();
        return false;
    }
    const InstructionRow* row = statement_.row;
    lexer_.NextAsmToken();
    bool backquote = false;
    // A backquote right after the mnemonic does the work of altd and puts the same byte, 0x76, in
    // front.
    if (Tarvex() && Token().code == kTokBackquote) {
        buffer[length++] = 0x76;
        if (statement_.altdCount > 1) lexer_.ReportError(kMsgAsmPrefixes);
        ++statement_.altdCount;
        backquote = true;
        lexer_.NextAsmToken();
    }
    uint32_t statementAddress = address;
    const int errorsBeforeEncoder = lexer_.ErrorCount();
    {
        // The backquote counts as a prefix only during encoding. If the count stayed up,
        // ApplyPrefixRule would add it to the 0x76 it finds in the buffer and see two prefixes
        // instead of one.
        struct Uncount {
            int& count;
            bool active;
            ~Uncount() {
                if (active) --count;
            }
        } uncount{statement_.altdCount, backquote};
        Assemble record(statement_, lexer_, address, row->token, row->Opcode(), buffer, &length);
        EncodeInstruction(record);
        // The address may have moved by one for a debug restart byte.
        statementAddress = record.address;
    }
    // An instruction whose operands were in error produces nothing.
    if (lexer_.ErrorCount() != errorsBeforeEncoder && length < Assemble::kSelfEmitted) length = 0;
    if (Tarvex() && statement_.prefixCheck && length < Assemble::kSelfEmitted)
        ApplyPrefixRule(statementAddress, buffer, length);
    if (Token().code != kTokEnd && Token().code != kTokDollar) {
        // After an operand error the rest of the statement is not judged again.
        if (lexer_.ErrorCount() == errorsBefore) lexer_.ReportError(kMsgUnexpectedItem);
        lexer_.SkipToStatementEnd();
    }
    if (length >= Assemble::kSelfEmitted) {
        length = 0;
        return true;
    }
    return length != 0;
}

// A label: "name:" local, "name::" global, "name: equ expr" an equate.
// False when the statement ends here.
bool Assembler::AssembleLabel(uint32_t address) {
    char name[kNameBufferSize];
    // Copied because reading the next token replaces the text. The copy has a fixed size, so the
    // token's text must be at least as large as `name`.
    std::memcpy(name, Token().text, sizeof name);
    lexer_.NextAsmToken();
    if (Token().code != ':') {
        // A mnemonic known only to the other processor is reported as unsupported, which says more
        // than a missing colon.
        lexer_.ReportError(IsMnemonicOfOtherProcessor(name) ? kMsgAsmUnsupported : kMsgAsmColonExpected);
        lexer_.SkipToStatementEnd();
        return false;
    }
    lexer_.NextAsmToken();
    bool global = false;
    if (Token().code == ':') {
        global = true;
        lexer_.NextAsmToken();
    }
    // Another mnemonic found here is no equate; the label is defined and the caller goes on with
    // that instruction.
    if (Token().code == kTokIdentifier && LookupMnemonic() && Token().code == kTokEqu) {
        lexer_.NextAsmToken();
        DefineEqu(name, global);
        if (Token().code != kTokEnd && Token().code != kTokDollar) {
            lexer_.ReportError(kMsgUnexpectedItem);
            lexer_.SkipToStatementEnd();
        }
        return false;
    }
    DefineLabel(name, address, global);
    return true;
}

bool Assembler::IsMnemonicOfOtherProcessor(const char* name) const {
    return AsmLexer::IsMnemonicOf(*InstructionSetFor(Tarvex() ? kCpuZ180 : kCpuTarvex), name);
}

// The prefix bytes of the Tarvex: a lone altd, ioi or ioe takes the rest of
// the line as the instruction it prefixes.
void Assembler::ApplyPrefixRule(uint32_t address, uint8_t* buffer, int& length) {
    // A single byte 0x76, 0xD3 or 0xDB is a prefix still waiting for its instruction. The rest is
    // assembled behind it, so a two-byte instruction makes three bytes in all.
    if (length == 1 && (buffer[0] == 0x76 || buffer[0] == 0xD3 || buffer[0] == 0xDB)) {
        const bool io = buffer[0] != 0x76;
        int& count = io ? statement_.ioCount : statement_.altdCount;
        ++count;
        // Must be noted before the nested call moves on to later tokens.
        const bool restEmpty = Token().code == kTokEnd || Token().code == kTokDollar;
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
            // The count is back to its value before this prefix, so zero means the outermost I/O
            // prefix, and a missing memory operand is reported once. A prefix alone in its
            // statement is accepted.
            if (statement_.ioCount == 0 && !statement_.memoryOperand && !restEmpty)
                lexer_.ReportError(kMsgAsmIoNoMemory);
        } else if (statement_.altdCount == 0 && !statement_.altdAccepted &&
                   !(statement_.row->flags & (kRowAltd | kRowAltdIndex))) {
            lexer_.ReportError(kMsgAsmAltdNotTaken);
        }
        return;
    }
    // Here the buffer holds an instruction of two or more bytes. Leading 0x76 bytes count together
    // with the prefixes outside: a backquote under altd gives 1 + 1 = 2 and is an error.
    if (length >= 2) {
        int leading = 0;
        while (leading < length && buffer[leading] == 0x76) ++leading;
        if (leading && !(statement_.row->flags & (kRowAltd | kRowAltdIndex))) lexer_.ReportError(kMsgAsmAltdNotTaken);
        if (statement_.ioCount && !statement_.memoryOperand) lexer_.ReportError(kMsgAsmIoNoMemory);
        if (statement_.altdCount + leading + statement_.ioCount > 1) lexer_.ReportError(kMsgAsmPrefixes);
    }
}

// The debug restart byte goes before every instruction of user text in a
// debug block, except data and what follows a prefix.
void Assembler::EncodeInstruction(Assemble& record) {
    const AsmEncoder encoder = statement_.row->encoder;
    if (UserText() && debug_ && encoder != AsmEncoder::Dw && encoder != AsmEncoder::Db && statement_.altdCount == 0 &&
        statement_.ioCount == 0) {
        // Emitted at once, ahead of the buffered bytes, so the instruction really stands one byte
        // later. With altd, ioi or ioe the byte goes before the prefix, as the nested instruction
        // sees a count above zero.
        links_.emission.EmitCodeByte(0xEF);
        record.address = links_.emission.Addr24Add(record.address, 1);
    }
    encoder_.Encode(encoder, record);
}

void Assembler::AddAsmLineEntry() {
    if (!UserText() || !debug_) return;
    uint16_t line = 0;
    uint16_t column = 0;
    lexer_.PositionOf(lexer_.StatementStart(), line, column);
    links_.driver.LineTableAddStatement(line, column, links_.emission.CurrentCodeAddress());
}

// Answers once for each arming: the first opcode asked about clears the flag, whatever the answer.
bool Assembler::NeedsIoPrefixPadding(uint8_t opcode) {
    if (!ioArmed_) return false;
    ioArmed_ = false;
    for (uint8_t listed : kIoPaddingOpcodes)
        if (opcode == listed) return true;
    // The mask ignores bits 3 to 5. 0x7E & 0xC7 is 0x46 and needs padding; 0x78 & 0xC7 is 0x40 and
    // does not.
    return (opcode >= 0x70 && opcode <= 0x77) || (opcode & 0xC7) == 0x46;
}

// ---- labels and equates ----

symbol* Assembler::FindLocalThenGlobal(const char* name, bool global) {
    SymbolTables& symbols = links_.symbols;
    // The local table comes first, so a local name hides a global one.
    symbol* entry = symbols.LookupSymbol(name, false, symbols.local);
    if (!entry && global) entry = symbols.LookupSymbol(name, false, symbols.global);
    return entry;
}

symbol* Assembler::DeclareLabelSymbol(const char* name, bool global) {
    if (global) return links_.symbols.DeclareNewSymbol(name, 3, 2, 0, kKindStatic);
    return links_.symbols.DeclareNewSymbol(name, 2, 11, 0, kKindAsmLabel);
}

void Assembler::ReportRedefinition(const char* name) { lexer_.ReportError(kMsgRedefinition, name); }

void Assembler::DefineLabel(const char* name, uint32_t address, bool global) {
    symbol* entry = FindLocalThenGlobal(name, global);
    if (entry) {
        const bool redefinable = links_.parser.RedefinitionAllowed();
        // A nonzero `value` marks the symbol as defined; its address is kept separately.
        if (entry->value && !redefinable) {
            ReportRedefinition(name);
            return;
        }
        if (entry->address && !redefinable) {
            // The warning names the declaring file without its folders: "lib/a.c" becomes "a.c".
            // Without a known file the name is empty.
            const std::string file = entry->declFile ? entry->declFile->name : std::string();
            const std::size_t slash = file.find_last_of("/\\");
            lexer_.ReportWarning(true, kMsgAsmLabelHasAddress, name, name, entry->declLine,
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
        // A function's end becomes known only when the next global label begins, so the previous
        // one is closed here.
        if (!lastGlobalLabel_.empty())
            links_.driver.MapFileSetFunctionEnd(lastGlobalLabel_.c_str(), links_.emission.CurrentCodeAddress());
        lastGlobalLabel_ = name;
        links_.driver.MapFileAddFunction(name, address, true);
        links_.fixups.DefineSymbol(name, address, kFixGlobal);
    }
    // Only 24 bits are kept: 0x1012345 becomes 0x012345.
    entry->address = address & 0xFFFFFF;
    entry->value = 1;
}

void Assembler::DefineEqu(const char* name, bool global) {
    // Evaluated before the name is checked, so the expression's tokens are consumed even when the
    // name is refused.
    const uint32_t value =
        static_cast<uint32_t>(operands_.EvaluateOperand16(links_.emission.CurrentCodeAddress(), kFixNoPatch, 0));
    // Searches both tables even for a local equate, so it cannot reuse the name of a global
    // already defined. Unlike a label, an equate does not ask whether redefinition is allowed.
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
    // Marks the name as defined even when the equate's own value is 0.
    entry->value = 1;
}
