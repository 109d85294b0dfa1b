// Tag definitions: the bodies of struct, union and enum specifiers. Members
// are packed without padding; a union's members all start at offset 0.
#include <cstdio>
#include <cstring>

#include "cc_decl.h"
#include "cc_parseutil.h"
#include "cc_stab.h"
#include "cc_tag.h"
#include "resources.h"

// Passing the text through "%s" keeps a percent sign inside it from being read as a format
// specifier.
void ReportParseWarningText(MessageReporter& reporter, const std::string& text) {
    reporter.ReportTrivialWarning("%s", text.c_str());
}

// Blanks are skipped first, so the cursor moves even when the answer is false. A null cursor and a
// terminating NUL both count as the end.
bool DeclarationCompiler::AtSourceEnd() {
    links_.util.SkipBlanks();
    const char* cursor = links_.scan.ScanCursor;
    return !cursor || *cursor == '\0';
}

// Depth starts at 1 because the caller has already consumed the opening brace. A nested "{ }"
// raises and lowers the count, so the function returns just past the brace that matches the
// caller's, or at the end of the source if there is none.
void DeclarationCompiler::SkipToClosingBrace() {
    int depth = 1;
    while (!AtSourceEnd()) {
        const char c = *links_.scan.ScanCursor;
        links_.util.ConsumeTracked();
        if (c == '{') ++depth;
        if (c == '}' && --depth == 0) return;
    }
}

// Tells whether the declarator just parsed may be a member although its type may still be
// unfinished. Base types, enums and complete tags pass at once. For an open struct or union, one
// pointer level anywhere in the chain is enough, so inside struct n both "struct n *p" and "struct
// n *p[3]" pass while "struct n x" does not.
bool DeclarationCompiler::ReachedThroughPointer(int32_t baseType) const {
    const TagTables& tags = links_.tags;
    if (baseType < kTypeFirstTag || tags.GetTagKind(baseType) == kTagEnum || tags.IsTagComplete(baseType))
        return true;
    for (uint32_t chain = state_.declarator.chain; chain & kLevelKindMask; chain >>= 4)
        if ((chain & kLevelKindMask) == kLevelPointer) return true;
    return false;
}

// Expects the cursor on "{" and leaves it after the matching "}" unless the source ends first.
// Returns the new tag, or -1 when the tag was a redefinition or a member had no type. Bodies nest,
// because a member's type specifier can lead back here.
int32_t DeclarationCompiler::CompileTagDefinition(int kind, const char* name, int existing) {
    DeclaratorState& d = state_.declarator;
    TagTables& tags = links_.tags;
    links_.util.CheckNestingRoom(kMsgBlocksTooDeep);
    links_.util.ConsumeTracked();  // "{"
    // A tag defined again in its scope: the body is read, nothing is declared.
    int tag = TagTables::kNoTag;
    // An existing tag counts as a redefinition only in the current scope; one from another scope
    // does not stop a new tag of the same name.
    if (existing != TagTables::kNoTag && tags.GetTagScope(existing) == links_.function.scopeLevel)
        links_.util.ReportRedefinition(name);
    else
        tag = tags.DefineTag(kind, name);
    // Members are parsed into the same declarator state as the declaration around the body, so the
    // outer chain, with its const bit, is put back on each way out.
    const uint32_t savedChain = d.chain;

    int32_t offset = 0;
    int32_t size = 0;
    for (;;) {
        if (AtSourceEnd()) {
            links_.util.ReportExpectedCharacter('}');
            break;
        }
        if (AtChar('}')) {
            links_.util.ConsumeTracked();
            break;
        }
        // The selector belongs to one member declaration and covers each declarator up to the
        // semicolon.
        uint8_t selector = 0;
        if (links_.util.MatchKeyword("shared"))
            selector = kAccessShared;
        else if (links_.util.MatchKeyword("protected"))
            selector = kAccessProtected;
        // Without this reset, a const on the outer declaration would carry over into the member's
        // chain.
        d.chain = 0;
        const int32_t baseType = ParseTypeSpecifier();
        if (baseType == 0) {
            char text[kNameBufferSize] = {};
            const char* cursor = links_.scan.ScanCursor;
            // Only the offending word goes into the message: it ends at a blank, a semicolon or
            // the length limit, so "x; }" yields "x".
            std::size_t n = 0;
            while (cursor[n] && n < kMaxNameLength && !links_.scan.IsBlank(cursor[n]) && cursor[n] != ';') ++n;
            std::memcpy(text, cursor, n);
            ReportParseError(links_.reporter, kMsgMemberWithoutType, text);
            // Completing the tag keeps later members of this type from being reported as
            // incomplete as well.
            if (tag != TagTables::kNoTag) tags.MarkTagComplete(tag);
            SkipToClosingBrace();
            d.chain = savedChain;
            return -1;
        }
        CompileMemberDeclarators(kind, tag, baseType, selector, offset, size);
        ExpectSemicolon();
        // A typedef left here from the last member would add its levels to the declarator that
        // follows the closing brace.
        d.typedefSymbol = nullptr;
    }
    d.chain = savedChain;
    if (tag == TagTables::kNoTag) return -1;
    // Size and completeness are set after the whole body, which is why a struct cannot hold itself
    // by value.
    tags.SetTagSize(tag, size);
    tags.MarkTagComplete(tag);
    return tag;
}

// Handles one comma-separated list. The offset and size are references to the running totals of
// the whole body, and the semicolon is left to the caller.
void DeclarationCompiler::CompileMemberDeclarators(int kind, int tag, int32_t baseType, uint8_t selector,
                                                   int32_t& offset, int32_t& size) {
    DeclaratorState& d = state_.declarator;
    SymbolTables& symbols = links_.symbols;
    const bool local = links_.function.scopeLevel != 0;
    for (;;) {
        // Reads the next declarator and leaves its name, chain, dimensions and size in the shared
        // state, where the checks below and AddMember pick them up.
        ComputeTypeSize(baseType, true);
        if (!ReachedThroughPointer(baseType)) {
            ReportParseError(links_.reporter, kMsgIncompleteMember);
        } else if (tag != TagTables::kNoTag) {
            char memberName[kNameBufferSize + 4];
            std::snprintf(memberName, sizeof memberName, "%s", d.name);
            // The tag's suffix makes the name distinct per tag, so two structs can each have a
            // member "a" in the same symbol table.
            symbols.AppendNameSuffix(memberName, tag);
            const symbol* same = symbols.PeekSymbol(symbols.local, memberName);
            if (!same) same = symbols.PeekSymbol(symbols.global, memberName);
            if (same && (same->kind == kKindLocalMember || same->kind == kKindGlobalMember)) {
                // An exact repeat is accepted: in a union, "int a; int a;" agrees in offset, chain
                // and type. In a struct, "int a; char a;" compares offset 0 with 2 and is
                // reported.
                if (same->value != offset || same->chain != d.chain || same->type != baseType)
                    links_.util.ReportRedefinition(d.name);
                else
                    AddMember(tag, const_cast<symbol*>(same), kind, offset, size);
            } else if (symbol* member = symbols.DeclareSymbol(
                           memberName, d.chain, static_cast<int16_t>(baseType), static_cast<int16_t>(offset),
                           local ? kKindLocalMember : kKindGlobalMember, d.dimensions, d.dimensionCount)) {
                // Replaces just the access class bits; the other flags of the symbol stay.
                member->flags = static_cast<uint16_t>((member->flags & ~kSymAccessClassMask) | (selector << 2));
                AddMember(tag, member, kind, offset, size);
            }
        }
        links_.util.SkipBlanks();
        if (!AtChar(',')) return;
        links_.util.ConsumeTracked();
    }
}

// Must run after the symbol has been declared with the current offset, since it moves the offset
// on for the next member. With "char c; long l;" c gets 0, the size becomes 1, l gets 1 and the
// size ends at 5. In a union the offset stays put and the size is the largest member's.
void DeclarationCompiler::AddMember(int tag, symbol* member, int kind, int32_t& offset, int32_t& size) {
    const int32_t memberSize = state_.declarator.size;
    if (memberSize == 0) ReportParseError(links_.reporter, kMsgSizeZero);
    if (kind == kTagUnion) {
        if (memberSize > size) size = memberSize;
    } else if (size + memberSize > kMaxObjectSize) {
        // The size stays the last one that fitted 16 signed bits.
        ReportParseError(links_.reporter, kMsgArrayTooLarge, kMaxObjectSize);
    } else {
        size += memberSize;
        offset = size;
    }
    // The member joins the tag even when its size was refused.
    links_.tags.AddTagMember(tag, member);
}

void DeclarationCompiler::CompileEnumDefinition(const char* name, int existing) {
    TagTables& tags = links_.tags;
    links_.util.ConsumeTracked();  // "{"
    bool declare = true;
    if (existing != TagTables::kNoTag && tags.GetTagScope(existing) == links_.function.scopeLevel) {
        links_.util.ReportRedefinition(name);
        // The enumerators of a rejected body are still read and checked, but not declared.
        declare = false;
    } else if (name[0]) {
        tags.DefineTag(kTagEnum, name);
    }
    // On failure the message is already out and the cursor stays where the list broke off.
    if (!CompileEnumerators(declare)) return;
    links_.util.SkipBlanks();
    if (AtChar('}'))
        links_.util.ConsumeTracked();
    else
        ReportParseError(links_.reporter, kMsgBraceMissing);
}

// Returns 1 with the cursor still on "}", or 0 once an error that ends the list has been reported.
int DeclarationCompiler::CompileEnumerators(bool declare) {
    int16_t value = 0;
    for (;;) {
        if (AtSourceEnd()) {
            ReportParseError(links_.reporter, kMsgEnumSeparator);
            return 0;
        }
        // Testing for the brace before a name lets an empty list and a trailing comma pass.
        if (AtChar('}')) return 1;
        char name[kNameBufferSize];
        if (!ReadIdentifier(links_.cursor, name, false)) {
            ReportParseError(links_.reporter, kMsgEnumeratorName);
            return 0;
        }
        links_.util.SkipBlanks();
        if (AtChar('=')) {
            links_.util.ConsumeTracked();
            int32_t type = 0;
            // The result also restarts the count: in "A, B = 5, C" the values are 0, 5 and 6.
            value = links_.constants.EvaluateConstantExpression(type);
            if (type == kTypeUnsigned || type == kTypeLong || type == kTypeUnsignedLong)
                ReportParseWarning(links_.reporter, kMsgEnumeratorWide);
            else if (type != kTypeInt && type != kTypeChar)
                ReportParseError(links_.reporter, kMsgEnumeratorNotIntegral);
        }
        if (declare) {
            const bool local = links_.function.scopeLevel != 0;
            // Declared before the next enumerator is read, so a later expression can use this one,
            // as in "P = 7, R = P << 2".
            links_.symbols.DeclareSymbol(name, kLevelConst, kTypeInt, value,
                                         local ? kKindLocalEnumConst : kKindGlobalEnumConst, nullptr, 0);
        }
        links_.util.SkipBlanks();
        if (AtChar(',')) {
            links_.util.ConsumeTracked();
        } else if (!AtChar('}')) {
            ReportParseError(links_.reporter, kMsgEnumSeparator);
            return 0;
        }
        ++value;
    }
}
