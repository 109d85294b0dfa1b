/*
 * Turns machine code bytes back into assembler text for either processor. DisassembleInstruction
 * peels off a Tarvex prefix and hands the rest to DecodeOne, which measures the instruction, finds
 * its table entry and has FormatOperand write up to two operands. A Decoding carries the index
 * prefix, the displacement and the pending alternate mark between these steps; whoever writes the
 * mark clears it. Word operands may be replaced by a name from SymbolNameAt. Tables and lengths
 * are selected separately and must be set for the same CPU.
 */
#include "cc_dis.h"

#include <cstdio>

#include "cc_addr24.h"
#include "cc_stab.h"

namespace {

// The position is the three-bit register field of an opcode; 6 is the memory operand, not a
// register.
const char* const kReg8[8] = {"b", "c", "d", "e", "h", "l", "(hl)", "a"};
// The row is Decoding's prefix (0 none, 1 DDh, 2 FDh) and the column is opcode bits 4 and 5, so
// 21h picks hl, and ix behind DDh.
const char* const kPairs[3][4] = {{"bc", "de", "hl", "sp"}, {"bc", "de", "ix", "sp"}, {"bc", "de", "iy", "sp"}};
const char* const kIndexRegisters[3] = {"hl", "ix", "iy"};
const char* const kStackPairs[4] = {"bc", "de", "hl", "af"};
const char* const kZ180ConditionNames[8] = {"nz", "z", "nc", "c", "po", "pe", "p", "m"};
const char* const kTarvexConditionNames[8] = {"nz", "z", "nc", "c", "lz", "lo", "p", "m"};
const char* const kRestarts[8] = {"00h", "08h", "10h", "18h", "20h", "28h", "30h", "38h"};
// Indexed by opcode bits 3 and 4: 46h gives 0, 56h gives index 2 and so "1", 5Eh gives "2".
const char* const kInterruptModes[4] = {"0", "", "1", "2"};

// Upper-case hexadecimal with at least `digits` digits, appended.
void AppendHex(std::string& text, unsigned value, int digits) {
    // Digits are collected lowest first and then appended backwards; 5 with two digits becomes
    // "05". Eight places hold any 32-bit value, so digits must not exceed 8.
    static constexpr char kDigits[] = "0123456789ABCDEF";
    char field[8];
    int count = 0;
    do {
        field[count++] = kDigits[value & 0xF];
        value >>= 4;
    } while (value != 0 || count < digits);
    while (count > 0) text += field[--count];
}

// A decimal number with its sign always written ("+5", "-3", "+0").
void AppendSigned(std::string& text, int value) {
    text += value < 0 ? '-' : '+';
    // Negating as unsigned keeps the most negative int from overflowing.
    unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
    char field[12];
    int count = 0;
    do {
        field[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    while (count > 0) text += field[--count];
}

bool IsTarvexPrefix(uint8_t byte) { return byte == 0x76 || byte == 0xD3 || byte == 0xDB; }

// Copies exactly six characters, so each mnemonic text must be at least that long, blanks
// included.
std::string Padded(const char* mnemonic) { return std::string(mnemonic, 6); }

// "(" name ")" appended.
void AppendParenthesised(std::string& text, const char* name) {
    text += '(';
    text += name;
    text += ')';
}

}  // namespace

// Without a host the object's own default one answers, so host_ is never null; symbols may be
// null, and then only BIOS names are found.
Disassembler::Disassembler(const SymbolTables* symbols, DisassemblerHost* host)
    : symbols_(symbols),
      host_(host ? host : &defaultHost_),
      tables_(&DisassemblerTablesFor(0)),
      lengths_(&InstructionLengthTablesFor(0)) {}

// Any word other than 1 selects processor 0. The length tables do not follow;
// SelectInstructionLengthTables needs the same word.
void Disassembler::SelectDisassemblerTables(int cpuWord) {
    cpu_ = cpuWord == 1 ? 1 : 0;
    tables_ = &DisassemblerTablesFor(cpu_);
}

void Disassembler::SelectInstructionLengthTables(int cpuWord) {
    lengths_ = &InstructionLengthTablesFor(cpuWord == 1 ? 1 : 0);
}

// May answer more than count, which is how DecodeOne notices a cut-off instruction. In the main
// table's low nibble, 7 sends the lookup to the ED table, and 8 or 9 to the index table.
int Disassembler::InstructionLength(const uint8_t* bytes, std::size_t count) const {
    if (count == 0) return 0;
    int n = lengths_->main[bytes[0]] & 0x0F;
    if (n == 7) {
        n = count > 1 ? lengths_->ed[bytes[1]] : 2;
    } else if (n == 8 || n == 9) {
        if (count < 2) return 1;
        const int extra = lengths_->index[bytes[1]];
        // The second byte's own length plus the index table's extra, so 1 and 2 make 3. An extra
        // of 0 means no indexed form exists, and the prefix counts as a single byte.
        n = extra ? (lengths_->main[bytes[1]] & 0x0F) + extra : 1;
    }
    return n;
}

bool Disassembler::DisassembleInstruction(uint32_t address, const uint8_t* bytes, std::size_t count, int& length,
                                          std::string& text) const {
    text.clear();
    length = 0;
    if (count == 0) return false;
    Decoding decoding;
    if (cpu_ != 1 || !IsTarvexPrefix(bytes[0]))
        return DecodeOne(address, bytes, count, decoding, length, text);

    // A Tarvex prefix and the instruction it prefixes; a prefix before a
    // prefix or before the end of the bytes stands alone.
    const char* name = tables_->mnemonics[tables_->main[bytes[0]].mnemonic];
    if (count < 2 || IsTarvexPrefix(bytes[1])) {
        text = Padded(name);
        length = 1;
        return false;
    }
    std::string inner;
    int innerLength = 0;
    bool result = false;
    // The altd mark is pending until DecodeOne finds a place for it. If it is still set
    // afterwards, the prefix's name is written in front instead. The address moves past the prefix
    // because relative targets count from the instruction itself: at 1000h, an offset of 5 gives
    // 1001h + 2 + 5 = 1008h.
    if (bytes[0] == 0x76) {
        decoding.alternate = true;
        result = DecodeOne(address + 1, bytes + 1, count - 1, decoding, innerLength, inner);
        text = decoding.alternate ? Padded(name) + inner : inner;
    } else {
        result = DecodeOne(address, bytes + 1, count - 1, decoding, innerLength, inner);
        text = std::string(name, 3) + " " + inner;
    }
    length = 1 + innerLength;
    return result;
}

bool Disassembler::DecodeOne(uint32_t address, const uint8_t* bytes, std::size_t count, Decoding& decoding,
                             int& length, std::string& text) const {
    const bool tarvex = cpu_ == 1;
    length = InstructionLength(bytes, count);
    // Fewer bytes are left than the instruction needs; checking here, before operands are read,
    // keeps those reads within the buffer.
    if (static_cast<std::size_t>(length) > count) {
        length = static_cast<int>(count);
        text = "???";
        return false;
    }
    bool result = true;
    std::size_t at = 0;  // the opcode byte
    const uint8_t first = bytes[0];
    if (first == 0xDD || first == 0xFD) {
        if (length == 1) {
            text = "???";
            return false;
        }
        decoding.prefix = first == 0xDD ? 1 : 2;
        at = 1;
        // These two opcodes take an unsigned offset: F0h is +240 here, but -16 after other
        // opcodes.
        const bool unsignedOffset = tarvex && (bytes[1] == 0xC4 || bytes[1] == 0xD4);
        // The third byte may really be an immediate; that does no harm, as the displacement is
        // printed only for indexed operands.
        if (length > 2) decoding.displacement = unsignedOffset ? bytes[2] : static_cast<int8_t>(bytes[2]);
    } else if (first == 0xE4 || first == 0xF4 || first == 0xD4) {
        result = false;
        if (tarvex) decoding.displacement = first == 0xD4 ? bytes[1] : static_cast<int8_t>(bytes[1]);
    } else if (first == 0xC4 && tarvex) {
        decoding.displacement = bytes[1];
    }

    const uint8_t opcode = bytes[at];
    OpcodeEntry entry;
    if (opcode == 0xCB) {
        // Behind an index prefix the displacement comes before the last opcode byte, as in DD CB d
        // op, so that opcode is at 3 instead of 1.
        const std::size_t cbAt = decoding.prefix ? at + 2 : at + 1;
        entry = tables_->cb[bytes[cbAt]];
        // Only low bits 6, the memory operand, have an indexed form; other codes get an empty
        // entry.
        if (decoding.prefix && (bytes[cbAt] & 7) != 6) entry = OpcodeEntry{};
        at = cbAt;
        decoding.displacementPresent = decoding.prefix != 0;
    } else if (!decoding.prefix && opcode == 0xED) {
        entry = tables_->ed[bytes[1]];
        at = 1;
    } else if (decoding.prefix) {
        const OpcodeEntry& own = tables_->index[opcode];
        // A deferring entry means the main table's row applies, with the operand formatter putting
        // ix or iy in place of hl.
        entry = own.mnemonic != kMnemonicDefer ? own : tables_->main[opcode];
        decoding.displacementPresent = ((entry.First() | entry.Second()) & kOpIndexedForm) != 0 ||
                                       (entry.First() & 0xFFF) == kOpSwappedIndexed ||
                                       (entry.Second() & 0xFFF) == kOpSwappedIndexed;
    } else {
        entry = tables_->main[opcode];
    }
    if (entry.mnemonic == kMnemonicUnknown || entry.mnemonic >= kMnemonicCount) {
        text = "???";
        return false;
    }

    text.assign(tables_->mnemonics[entry.mnemonic], 6);
    // For mnemonics other than ex and ld the mark replaces the first blank, "add   " becoming
    // "add`  ", so each needs a blank within its six characters. For ex and ld, FormatOperand may
    // mark an operand instead.
    if (tarvex && decoding.alternate && entry.mnemonic != kMnEx && entry.mnemonic != kMnLd) {
        text[text.find(' ')] = '`';
        decoding.alternate = false;
    }
    const uint8_t* op = bytes + at;
    const bool two = entry.Second() != 0;
    if (entry.First()) {
        // The call stands apart from the && so that the operand is written even when the result is
        // already false.
        const bool firstResult = FormatOperand(entry.First(), address, op, decoding, two, text);
        result = result && firstResult;
        if (two) {
            text += ',';
            const bool secondResult = FormatOperand(entry.Second(), address, op, decoding, false, text);
            const uint8_t m = entry.mnemonic;
            // Only for ex, res and set does the second operand affect the result; ld a,(hl) is not
            // turned false by its source.
            if (m == kMnEx || m == kMnRes || m == kMnSet) result = result && secondResult;
        } else if (entry.mnemonic == kMnAnd || entry.mnemonic == kMnCp || entry.mnemonic == kMnOr ||
                   entry.mnemonic == kMnXor) {
            result = true;
        }
    }
    if (!tables_->passOver[entry.mnemonic]) result = false;
    return result;
}

// The prefix is a parameter because kOpSwappedIndexed names a different register than the one
// decoded.
void Disassembler::AppendIndexed(const Decoding& decoding, int prefix, std::string& text) const {
    text += '(';
    text += kIndexRegisters[prefix];
    AppendSigned(text, decoding.displacement);
    text += ')';
}

// Appends one operand; answers its own result. at points at the opcode byte.
bool Disassembler::FormatOperand(uint16_t descriptor, uint32_t address, const uint8_t* at, Decoding& decoding,
                                 bool firstOfTwo, std::string& text) const {
    // The low twelve bits name the operand kind; flags are tested on the whole descriptor.
    const int kind = descriptor & 0xFFF;
    const int prefix = decoding.prefix;
    const bool tarvex = cpu_ == 1;
    const uint8_t code = at[0];
    bool result = true;
    bool markable = false;
    // A displacement pushes the immediate back by one byte: in DD 36 05 0A, counted from 36h, 05
    // is at 1 and 0A at 2.
    const int immediate = decoding.displacementPresent ? 2 : 1;
    auto word = [&](int offset) { return static_cast<unsigned>(at[offset] | at[offset + 1] << 8); };
    auto reg8 = [&](int field) {
        // An indexed form replaces the register field altogether, so neither the field nor an
        // alternate mark applies.
        if (prefix && (descriptor & kOpIndexedForm)) {
            AppendIndexed(decoding, prefix, text);
            result = false;
            return;
        }
        text += kReg8[field];
        if (field == 4 || field == 5 || field == 6) result = false;
        markable = field != 6;
    };
    switch (kind) {
        case kOpAf: text += "af"; break;
        case kOpAfAlt: text += "af'"; break;
        case kOpDe:
            text += "de";
            markable = !prefix;
            break;
        case kOpIndexRegister:
            text += kIndexRegisters[prefix];
            if (!prefix) result = false;
            markable = !prefix;
            break;
        case kOpA:
            text += "a";
            markable = !prefix;
            break;
        case kOpSpIndirect: text += "(sp)"; result = false; break;
        case kOpCIndirect: text += "(c)"; result = false; break;
        case kOpByte: AppendHex(text, at[immediate], 2); break;
        case kOpPort:
            text += '(';
            AppendHex(text, at[1], 2);
            text += ')';
            result = false;
            break;
        // Counts from the end of a two-byte jump and wraps at 64K; FEh (-2) leads back to the jump
        // itself.
        case kOpRelative: AppendHex(text, (address + static_cast<int8_t>(at[1]) + 2) & 0xFFFF, 4); break;
        case kOpWord: {
            const unsigned value = word(1);
            uint32_t target = host_->RootAddressToAddr24(static_cast<uint16_t>(value));
            // Paged operands have three bytes, low first: 34 12 05 prints as 051234 when no symbol
            // matches.
            const bool paged = tarvex && (code == 0xC7 || code == 0xCF);
            if (paged) {
                result = false;
                target = Addr24FromBytes(at + 1);
            }
            const std::string name = (descriptor & kOpSymbol) ? SymbolNameAt(target) : std::string();
            if (!name.empty()) {
                text += name;
                break;
            }
            if (paged) AppendHex(text, at[3], 2);
            AppendHex(text, value, 4);
            break;
        }
        case kOpWordIndirect:
            text += '(';
            AppendHex(text, word(1), 4);
            text += ')';
            result = false;
            break;
        case kOpSpecialRegister:
            if (tarvex) text += (code & 8) ? "iir" : "eir";
            else text += (code & 8) ? "r" : "i";
            break;
        case kOpReg8High: reg8((code >> 3) & 7); break;
        case kOpReg8Low: reg8(code & 7); break;
        case kOpPair:
            text += kPairs[prefix][(code >> 4) & 3];
            markable = !prefix;
            break;
        case kOpStackPair:
            text += prefix ? kIndexRegisters[prefix] : kStackPairs[(code >> 4) & 3];
            result = false;
            markable = !prefix;
            break;
        case kOpPairIndirect:
            if (prefix && (descriptor & kOpIndexedForm)) AppendIndexed(decoding, prefix, text);
            else AppendParenthesised(text, kPairs[prefix][(code >> 4) & 3]);
            result = false;
            break;
        case kOpRestart: text += kRestarts[(code >> 3) & 7]; break;
        case kOpCondition: text += (tarvex ? kTarvexConditionNames : kZ180ConditionNames)[(code >> 3) & 7]; break;
        // Two bits suffice here, and the first four names are the same for both processors; 28h
        // gives 1, z.
        case kOpShortCondition: text += kZ180ConditionNames[(code >> 3) & 3]; break;
        case kOpBitNumber: text += static_cast<char>('0' + ((code >> 3) & 7)); break;
        case kOpInterruptMode: text += kInterruptModes[(code >> 3) & 3]; break;
        case kOpPageAddress:
            AppendHex(text, at[1], 2);
            text += ':';
            AppendHex(text, word(2), 4);
            break;
        case kOpSp: text += "sp"; break;
        case kOpDeAlt:
            if (prefix) {
                text += "(sp)";
                result = false;
            } else {
                text += "de'";
            }
            break;
        case kOpPriority:
            // Not the plain bit field: 4Eh is 2 and 56h is 1, so the codes are matched one by one.
            text += code == 0x46 ? "0" : code == 0x4E ? "2" : code == 0x56 ? "1" : code == 0x5E ? "3" : "?";
            break;
        case kOpIp: text += "ip"; break;
        case kOpXpc: text += "xpc"; break;
        case kOpIndexed: AppendIndexed(decoding, prefix, text); result = false; break;
        case kOpSpOffset:
            text += "(sp";
            AppendSigned(text, decoding.displacement);
            text += ')';
            result = false;
            break;
        case kOpHl:
            text += "hl";
            result = false;
            markable = true;
            break;
        case kOpIndexIndirect:
            AppendParenthesised(text, kIndexRegisters[prefix]);
            result = false;
            break;
        case kOpPairAlt:
            text += kPairs[prefix][(code >> 4) & 3];
            text += '\'';
            markable = !prefix;
            break;
        case kOpBc:
            text += "bc";
            markable = true;
            break;
        case kOpSwappedIndexed:
            // Swaps hl and ix: no prefix gives ix, DDh gives hl, and FDh stays iy.
            AppendIndexed(decoding, prefix == 0 ? 1 : prefix == 1 ? 0 : 2, text);
            result = false;
            break;
        default: break;
    }
    const bool refused = firstOfTwo ? (descriptor & kOpNoMarkFirst) : (descriptor & kOpNoMarkSecond);
    // Clearing the flag limits the mark to one operand and tells DisassembleInstruction not to
    // write altd in front.
    if (markable && decoding.alternate && !refused) {
        text += '\'';
        decoding.alternate = false;
    }
    return result;
}

bool Disassembler::Addr24Equal(uint32_t a, uint32_t b) const {
    const uint16_t window = host_->XmemWindowStart();
    // Below the window the page is ignored. With a window at E000h, 051234h equals 001234h, but
    // 05E100h differs from 06E100h.
    if ((a & 0xFFFF) < window || (b & 0xFFFF) < window) return (a & 0xFFFF) == (b & 0xFFFF);
    return (a & 0xFFFFFF) == (b & 0xFFFFFF);
}

// BIOS names win over the program's symbols, and among those the first match in table order wins.
// The BIOS lookup sees the address before it is remapped. An empty string means no name.
std::string Disassembler::SymbolNameAt(uint32_t address) const {
    if (const char* bios = host_->FindBiosSymbolName(address)) return bios;
    if ((address & 0xFFFF) >= host_->XmemWindowStart()) address = host_->ReverseRemapAddress(address);
    if (!symbols_) return {};
    const SymbolTable& global = symbols_->global;
    const std::byte* base = symbols_->EntryAreaBegin();
    for (const std::byte* p = global.entryBegin; p && p < global.nextFree;) {
        const symbol* entry = reinterpret_cast<const symbol*>(p);
        const bool member = entry->kind == kKindLocalMember || entry->kind == kKindGlobalMember;
        if (entry->value || entry->address || member) {
            // Members and autos, except autos of type 11, are matched by the low 16 bits of their
            // value; other entries by address.
            const bool byValue = (entry->kind == kKindAuto && entry->type != 11) || member;
            if (byValue ? static_cast<uint16_t>(entry->value) == (address & 0xFFFF)
                        : Addr24Equal(entry->address, address))
                return entry->name;
        }
        const std::byte* next = base + entry->link;
        // A link that does not lead forward ends the walk, so a damaged chain can't loop forever.
        if (next <= p) break;
        p = next;
    }
    return {};
}
