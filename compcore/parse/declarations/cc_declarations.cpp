// Declarations: the specifier keywords, the declarators with every storage
// class, the two forms of parameter lists and the scalar initialisers.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cc_codegen.h"
#include "cc_decl.h"
#include "cc_parseutil.h"
#include "cc_stab.h"
#include "cc_tag.h"

namespace {

// True when the object itself is read-only, not merely what it points to. For "const int *p" the
// chain is 0x42: the low nibble holds only the pointer, so p may change and the answer is false.
// For "const int x" there is no level, the base's bit falls in the low nibble (0x4) and the answer
// is true.
bool IsObjectConst(uint32_t chain) {
    // The outermost level, or the base when there is no level.
    return (chain & kLevelConst) != 0;
}

}  // namespace

// Compares the cursor with the start of the line, so a "#" after leading blanks does not count.
// The declaration loops stop here and leave the directive unread. A null cursor answers false.
bool DeclarationCompiler::AtLineStartHash() {
    ScanState& scan = links_.scan;
    return scan.ScanCursor && *scan.ScanCursor == '#' && scan.ScanCursor == scan.LineStart;
}

// ---- specifier keywords ----

void DeclarationCompiler::ParseSpecifierKeywords(bool topLevel) {
    ParseUtilities& u = links_.util;
    DeclarationState& s = state_;
    DeclarationAttributes& a = links_.parse.DeclaredAttributes;
    // Keywords are accepted in any order and number; the loop ends at the first word that is none
    // of them, which the caller then tries as a type. For the storage class and the selector the
    // last keyword wins.
    for (;;) {
        u.SkipBlanks();
        if (u.MatchKeyword("Typed")) {
            a.first |= kCodeTyped;
        } else if (u.MatchKeyword("firsttime")) {
            a.first |= kCodeFirstTime;
        } else if (u.MatchKeyword("debug")) {
            links_.services.SelectDebugMode(a, true);
        } else if (u.MatchKeyword("nodebug")) {
            links_.services.SelectDebugMode(a, false);
        } else if (u.MatchKeyword("step") || u.MatchKeyword("rst")) {
            a.first |= kCodeStep;
        } else if (u.MatchKeyword("nostep") || u.MatchKeyword("norst")) {
            a.first &= static_cast<uint8_t>(~kCodeStep);
        } else if (u.MatchKeyword("useix")) {
            a.second |= kCodeUseIx;
        } else if (u.MatchKeyword("nouseix")) {
            if (CofunctionInstanceCount(a) != 0)
                ReportParseWarning(links_.reporter, kMsgNoUseIxInCofunction);
            else
                a.second &= static_cast<uint8_t>(~kCodeUseIx);
        } else if (u.MatchKeyword("interrupt")) {
            u.SkipBlanks();
            // Kind 2 stands both for an explicit "ret" and for no word at all. The kind must not
            // be 0 here, because InterruptKind() answering 0 means "no interrupt function".
            int kind = 2;
            if (u.MatchKeyword("reti"))
                kind = 1;
            else if (u.MatchKeyword("ret"))
                kind = 2;
            else if (links_.services.TargetIsZ180() && u.MatchKeyword("retn"))
                kind = 3;
            // The old kind bits are cleared first; otherwise a repeated keyword would mix the
            // kinds, 1 | 2 giving 3.
            a.second = static_cast<uint8_t>((a.second & ~kCodeInterruptKind) | kind);
        } else if (u.MatchKeyword("cofunc")) {
            // The placeholder is not 0, so the count already marks a cofunction and a later
            // "nouseix" is refused with a warning. An earlier "nouseix" is overridden by the IX
            // bit set next.
            SetCofunctionInstanceCount(a, kInstanceCountUnset);
            a.second |= kCodeUseIx;
        } else if (u.MatchKeyword("scofunc")) {
            SetCofunctionInstanceCount(a, kInstanceCountUnset);
            a.second |= kCodeUseIx;
            a.third |= kCodeSingleUser;
        } else if (u.MatchKeyword("speed")) {
            a.second &= static_cast<uint8_t>(~kCodeForSize);
        } else if (u.MatchKeyword("size")) {
            a.second |= kCodeForSize;
        } else if (links_.services.ParseDeclarationMemoryClass()) {
        } else if (u.MatchKeyword("volatile")) {
        } else if (u.MatchKeyword("shared")) {
            s.selector = kAccessShared;
        } else if (u.MatchKeyword("protected")) {
            s.selector = kAccessProtected;
        } else if (u.MatchKeyword("extern")) {
            s.storageClass = kKindExtern;
        } else if (u.MatchKeyword("typedef")) {
            // The class depends on where the declaration stands; the local codes are what
            // ResolveStorageClass and DeclareOne test later.
            s.storageClass = topLevel ? kKindTypedef : kKindLocalTypedef;
        } else if (u.MatchKeyword("static")) {
            s.storageClass = topLevel ? kKindStaticGlobal : kKindLocalStatic;
        } else if (u.MatchKeyword("const")) {
            // No level has been parsed yet, so this bit is the base type's. CompileDeclarators
            // saves it before it rebuilds the chain for each declarator.
            state_.declarator.chain |= kLevelConst;
        } else if (u.MatchKeyword("register")) {
            // After the error the class stays as it was, so the declaration is still compiled, as
            // if the keyword were absent.
            if (topLevel)
                ReportParseError(links_.reporter, kMsgRegisterAtTopLevel);
            else
                s.storageClass = kKindRegister;
        } else if (u.MatchKeyword("auto")) {
            if (topLevel)
                ReportParseError(links_.reporter, kMsgAutoAtTopLevel);
            else
                s.storageClass = kKindAuto;
        } else {
            return;
        }
    }
}

int DeclarationCompiler::InterruptKind() const {
    return links_.parse.DeclaredAttributes.second & kCodeInterruptKind;
}

// ---- declarations ----

bool DeclarationCompiler::CompileDeclarations(bool topLevel) {
    DeclaratorState& d = state_.declarator;
    ParseUtilities& u = links_.util;
    links_.parse.CurrentMemoryClass = kMemoryAnymem;
    // Bytes of auto storage taken by the declarations of this block so far. It must start at 0,
    // because DeclareOne subtracts it from each new auto's offset.
    if (!topLevel) links_.function.localBytes = 0;
    d.typedefSymbol = nullptr;
    d.chain = 0;
    bool compiled = false;
    for (;;) {
        u.SkipBlanks();
        if (links_.services.CompileXdataDeclaration()) return true;
        if (topLevel) {
            state_.startLine = links_.scan.CurrentLine();
            state_.startColumn = links_.scan.CurrentColumn();
        } else {
            ParseState& p = links_.parse;
            // Each local declaration starts again from the defaults, so that a keyword on one does
            // not carry over to the next. At top level the attributes are not reset here.
            p.DeclaredAttributes = p.DefaultAttributes;
            // A watch expression is compiled inside the function it belongs
            // to: its locals use that function's frame.
            if (p.WatchModeWord != 0)
                p.DeclaredAttributes.second = static_cast<uint8_t>((p.DeclaredAttributes.second & ~kCodeUseIx) |
                                                                   (p.FunctionAttributes.second & kCodeUseIx));
        }
        state_.selector = 0;
        // At top level kKindStatic means that no class keyword was given; an explicit "static"
        // gives kKindStaticGlobal instead. The test for an untyped function definition below
        // relies on that difference.
        state_.storageClass = topLevel ? uint16_t{kKindStatic} : uint16_t{kStorageNone};
        d.chain = 0;
        state_.lineDiscarded = false;

        ParseSpecifierKeywords(topLevel);
        int32_t base = ParseTypeSpecifier();
        // An interrupt function may leave out its type. Making it int here also keeps it out of
        // the untyped branch below, which could end a block's declarations.
        if (base == 0 && InterruptKind() != 0) base = kTypeInt;

        const bool inCofunction = CofunctionInstanceCount(links_.parse.FunctionAttributes) != 0;
        if (!topLevel && base != 0 && state_.storageClass == kStorageNone && !inCofunction &&
            links_.parse.WatchModeWord == 0 && links_.services.WarnMissingStorageClass())
            ReportParseWarning(links_.reporter, kMsgNoStorageClass);

        u.SkipBlanks();
        // "const" may also follow the type. Both positions set the same bit, so "const int const
        // x" is reported.
        if (u.MatchKeyword("const")) {
            if (d.chain & kLevelConst) ReportParseError(links_.reporter, kMsgConstTwice);
            d.chain |= kLevelConst;
        }

        // After a failed struct, union or enum specifier there is no type to declare with, so the
        // declarators are skipped and only the semicolon is looked for.
        if (base != -1) {
            bool allowDefinition = false;
            if (base == 0) {
                const bool typed = (links_.parse.DeclaredAttributes.first & kCodeTyped) != 0;
                // The normal end of a block's declarations: no type, no class keyword and no
                // "Typed", so the cursor is taken to stand at the first statement.
                if (!topLevel && state_.storageClass == kStorageNone && !typed && InterruptKind() == 0)
                    return compiled;
                // With neither type nor class keyword, only a function declarator is accepted:
                // "f(a)" goes on as int, while a plain "x" is reported in CompileDeclarators and
                // answers 2.
                if (topLevel && state_.storageClass == kKindStatic) allowDefinition = true;
                if (state_.storageClass == kKindAuto && (d.chain & kLevelConst))
                    ReportParseError(links_.reporter, kMsgConstNotAllowed);
                base = kTypeInt;
            }
            const int16_t result =
                CompileDeclarators(base, state_.storageClass, topLevel ? 1 : 0, allowDefinition);
            if (!topLevel) {
                // The answer is minus the auto bytes of this declaration. Adding its magnitude
                // places the next declaration's autos below these.
                links_.function.localBytes = static_cast<int16_t>(links_.function.localBytes + std::abs(result));
                compiled = true;
            } else if (result == 1) {
                // A function definition ends with its body, so no semicolon is expected.
                return true;
            } else if (result == 2) {
                return false;
            } else if (result == 0) {
                ExpectSemicolon();
                return true;
            }
        }
        // When an initialised auto discarded its line, the semicolon went with it, and asking for
        // one would report a second error.
        if (!state_.lineDiscarded) ExpectSemicolon();
        u.SkipBlanks();
        if (AtSourceEnd() || AtLineStartHash()) return true;
        // A top-level declaration gets this far only after a failed tag specifier; it still
        // answers true, so the failure does not count as the untyped-object error.
        if (topLevel) return true;
    }
}

// Settles the class an object is declared with. A function declarator reserves no storage of its
// own, so outside the typedef and static cases it becomes extern, even when "auto" was written.
uint16_t DeclarationCompiler::ResolveStorageClass(uint16_t storage, bool functionLevel) {
    // The default class stack holds the same codes as the symbol kinds (auto 2, static 3).
    if (functionLevel && storage != kKindLocalStatic) {
        if (storage == kKindLocalTypedef) return kKindTypedef;
        if (storage == kKindStaticGlobal) return kKindStaticGlobal;
        return kKindExtern;
    }
    if (storage != kStorageNone) return storage;
    // Inside a cofunction the default is auto whatever the class stack says; an explicit keyword
    // has already been honoured above.
    if (CofunctionInstanceCount(links_.parse.FunctionAttributes) != 0) return kKindAuto;
    return links_.parse.CurrentStorageClass() == kStorageStatic ? kKindLocalStatic : kKindAuto;
}

int16_t DeclarationCompiler::CompileDeclarators(int32_t baseType, uint16_t storageClass, int context,
                                               bool allowDefinition) {
    DeclaratorState& d = state_.declarator;
    ParseUtilities& u = links_.util;
    int16_t offset = 0;
    // Kept apart because each declarator of the list overwrites the chain. In "const int *p, q"
    // the saved bit is 0x4: p ends with 0x42, and q starts again from 0x4 without p's pointer
    // level.
    const uint32_t baseConst = d.chain & kLevelConst;
    u.SkipBlanks();
    // A type alone declares no object, as in "struct s { int a; };". The semicolon is left for the
    // caller.
    if (AtChar(';')) return 0;
    for (;;) {
        d.chain = baseConst;
        const int form = ComputeTypeSize(baseType, true);
        // A copy, so that DeclareOne can set it to -1 where a zero size is allowed, without
        // changing the declarator.
        int16_t sizeCheck = d.size;
        const bool functionLevel = OutermostLevel(d.chain) == kLevelFunction;

        // Only file level hands functions over. An answer of 0 means a prototype without a body,
        // after which a comma may still bring another declarator; a definition ends the list at
        // once.
        if (form != 0 && context == 1) {
            links_.parse.DeclaredAttributes.second |= kCodeAsmOrBody;
            if (links_.services.CompileFunctionDefinition(form, baseType, storageClass, links_.parse.CurrentMemoryClass))
                return 1;
        } else if (allowDefinition) {
            ReportParseError(links_.reporter, kMsgNoTypeNoFunction);
            return 2;
        } else if (!DeclareOne(baseType, storageClass, context, functionLevel, baseConst, offset, sizeCheck)) {
            // The rest of the line is gone, so there is no comma to look for. The offset already
            // includes the auto that caused this.
            return offset;
        }
        u.SkipBlanks();
        // For a single prototype parameter the comma separates parameters, not declarators, and
        // ParsePrototypeParameters consumes it.
        if (context == -2 || !AtChar(',')) return offset;
        u.ConsumeTracked();
    }
}

// Declares the name in the declarator record. It answers false only when the rest of the line was
// discarded; other errors answer true, so that the remaining declarators are still compiled.
bool DeclarationCompiler::DeclareOne(int32_t baseType, uint16_t storageClass, int context, bool functionLevel,
                                     uint32_t baseConst, int16_t& offset, int16_t& sizeCheck) {
    DeclaratorState& d = state_.declarator;
    ParseUtilities& u = links_.util;
    FunctionContext& f = links_.function;
    SymbolTables& symbols = links_.symbols;
    // "void" with no level at all; "void *p" has one and is an ordinary object. A const base does
    // not count as a level, so "const void" is still plain.
    const bool plainVoid = baseType == kTypeVoid && CountChainLevels(d.chain) == 0;
    state_.valueSupplied = false;

    if (!d.name[0]) {
        if (context != -2) {
            char text[kNameBufferSize] = {};
            const char* cursor = links_.scan.ScanCursor;
            for (std::size_t n = 0; cursor && cursor[n] && n < kMaxNameLength && !links_.scan.IsBlank(cursor[n]); ++n)
                text[n] = cursor[n];
            u.ReportAndSkipName(text);
            return true;
        }
        // A prototype parameter may lack a name. A generated label gives it an entry of its own in
        // the local table. The flag below is not raised for the "void" of "f(void)".
        std::snprintf(d.name, sizeof d.name, "%s", u.MakeUniqueLabel("___"));
        if (!f.readingLocals && !plainVoid) f.unnamedParameter = true;
    } else if (plainVoid) {
        ReportParseError(links_.reporter, kMsgVoidObject);
        return true;
    }

    // Tests the class as it was passed, before a missing one is resolved, so a const local without
    // a class keyword is not reported here even if it becomes auto.
    if (storageClass == kKindAuto && baseConst) ReportParseError(links_.reporter, kMsgConstNotAllowed);
    storageClass = ResolveStorageClass(storageClass, functionLevel);

    if (context < 0) {
        if (storageClass == kKindAuto || storageClass == kKindLocalStatic)
            DeclareParameter(baseType, storageClass, context, offset);
        return true;
    }
    const symbol* earlier = symbols.PeekSymbol(symbols.global, d.name);
    // Must be read before DeclareSymbol runs for the same name; FinishDeclaration needs to know
    // whether this declaration completes an earlier extern.
    const bool wasExtern = earlier && earlier->kind == kKindExtern;

    uint32_t placement = kNoPlacement;
    bool initialised = false;
    bool declare = false;
    switch (storageClass) {
        case kKindLocalTypedef:
        case kKindTypedef:
            declare = true;
            break;
        case kKindExtern:
            declare = true;
            // The size may be left open in an extern such as "extern int a[];", so the zero-size
            // test is switched off.
            sizeCheck = -1;
            break;
        case kKindRegister:
        case kKindStatic:
        case kKindLocalStatic:
        case kKindStaticGlobal:
            if (storageClass == kKindRegister && d.size != 2 && !functionLevel)
                ReportParseError(links_.reporter, kMsgRegisterSize, d.size);
            declare = true;
            // A function has no data to place, so both the placement and the size test are
            // skipped.
            if (functionLevel) {
                sizeCheck = -1;
                break;
            }
            if (storageClass == kKindRegister) {
                // A register object is only counted; it gets no static address and takes no
                // initialiser here.
                f.registerBytes = static_cast<int16_t>(f.registerBytes + d.size);
                break;
            }
            placement = PlaceStaticObject(baseType, initialised);
            // Read again because the initialiser may have completed an open dimension: with 2-byte
            // ints, "int a[] = {1, 2, 3}" can go from 0 to 6.
            sizeCheck = d.size;
            break;
        case kKindAuto: {
                // The offset runs downwards within one declaration. For "int a, b;" with 2-byte
                // ints a gets -2 and b -4; localBytes then becomes 4, and a following "char c;"
                // gets -1 - 4 = -5.
                offset = static_cast<int16_t>(offset - d.size);
                symbols.DeclareSymbol(d.name, d.chain, static_cast<int16_t>(baseType),
                                      static_cast<int16_t>(offset - f.localBytes), kKindAuto, d.dimensions,
                                      d.dimensionCount);
                u.SkipBlanks();
                if (AtChar('=')) {
                    ReportParseError(links_.reporter, kMsgAutoInitialised);
                    links_.scan.DiscardLine();
                    state_.lineDiscarded = true;
                    return false;
                }
                break;
            }
        default:
            sizeCheck = -1;
            break;
    }

    if (declare) {
        symbol* entry = symbols.DeclareSymbol(d.name, d.chain, static_cast<int16_t>(baseType), 0, storageClass,
                                              d.dimensions, d.dimensionCount);
        if (entry) FinishDeclaration(*entry, storageClass, functionLevel, placement, wasExtern);
    }
    // Objects of size 0 are refused unless the initialiser supplied a value; -1 marks the cases
    // that are exempt.
    if (sizeCheck == 0 && !state_.valueSupplied) ReportParseError(links_.reporter, kMsgSizeZero);
    return true;
}

// Compiles the optional initialiser of a static object and answers its address. A const object
// must have a value, as nothing could give it one later; a non-const one with a value draws a
// warning outside watch mode.
uint32_t DeclarationCompiler::PlaceStaticObject(int32_t baseType, bool& initialised) {
    DeclaratorState& d = state_.declarator;
    ParseUtilities& u = links_.util;
    StaticStorage& storage = links_.storage;
    u.SkipBlanks();
    if (AtChar('=')) {
        u.ConsumeTracked();
        initialised = true;
    }
    const bool objectConst = IsObjectConst(d.chain);
    if (!initialised && objectConst) ReportParseError(links_.reporter, kMsgConstWithoutValue);
    if (initialised && links_.parse.WatchModeWord == 0 && !objectConst) {
        ReportParseWarning(links_.reporter, kMsgInitialisedStatic);
        const uint32_t outer = OutermostLevel(d.chain);
        if (outer == kLevelPointer || outer == kLevelFunction)
            ReportParseWarning(links_.reporter, kMsgInitialisedPointer);
    }
    const bool fromXmem = storage.XmemCodeCacheCurrent();
    // Remembered in fromXmem, so that the xmem cache is selected again below only when it was
    // current before.
    if (fromXmem) storage.SelectRootCodeCache();
    // Taken before the initialiser writes, since its bytes move the destination on. It lives in
    // the shared state, and the answer is read back from there after CompileInitializer.
    state_.placement = storage.ConstantsAddress();
    int16_t* lastDimension = d.dimensions + d.dimensionCount;
    // Must be worked out before the initialiser runs, because that receives the dimensions for
    // writing and may replace the 0. Only then is the object sized again.
    const bool openDimension = std::find(d.dimensions, lastDimension, int16_t{0}) != lastDimension;
    CompileInitializer(d.chain, baseType, d.dimensions, 2, initialised);
    if (openDimension && state_.valueSupplied) SizeDeclarator(baseType);
    if (fromXmem) storage.SelectXmemCodeCache();
    links_.emission.ForgetConditionFlags();
    return state_.placement;
}

void DeclarationCompiler::FinishDeclaration(symbol& entry, uint16_t storageClass, bool functionLevel,
                                            uint32_t placement, bool wasExtern) {
    const DeclaratorState& d = state_.declarator;
    const bool pointerLevel = OutermostLevel(d.chain) == kLevelPointer;
    // "shared" and "protected" are accepted on file-level statics, externs and pointers; elsewhere
    // they are reported as misplaced.
    if (storageClass == kKindStatic || storageClass == kKindExtern || pointerLevel) {
        entry.flags |= kSymDefinedHere;
        // The selector is kept in the flags two bits up: "protected", 2, is stored as 8. Both an
        // old and a new selector must be present for a clash; the new one replaces the old even
        // after the error.
        const uint16_t earlier = static_cast<uint16_t>((entry.flags & kSymAccessClassMask) >> 2);
        if (state_.selector != 0 && earlier != 0 && earlier != state_.selector)
            ReportParseError(links_.reporter, kMsgSelectorDiffers, d.name);
        if (state_.selector != 0)
            entry.flags = static_cast<uint16_t>((entry.flags & ~kSymAccessClassMask) | (state_.selector << 2));
    } else if (state_.selector != 0) {
        ReportParseError(links_.reporter, kMsgSelectorMisplaced);
    }
    if (links_.parse.DeclaredAttributes.first & kCodeTyped) entry.flags |= kSymTyped;

    if (!functionLevel && storageClass != kKindTypedef && storageClass != kKindLocalTypedef &&
        storageClass != kKindExtern) {
        // A file-level definition of a name known as extern: references made so far are resolved
        // to the placement, and the entry turns static. Its address is then overwritten even if
        // one was set; otherwise an existing address is kept.
        const bool externDefined = wasExtern && storageClass == kKindStatic;
        if (externDefined) {
            links_.storage.DefineSymbol(entry.name, placement);
            entry.kind = kKindStatic;
        }
        if (entry.address == kNoPlacement || externDefined) entry.address = placement;
    }
    if (entry.kind == kKindStatic && !functionLevel) {
        links_.recorder.RecordDataSymbol(entry, nullptr);
    } else if (entry.kind == kKindLocalStatic) {
        // A local static is recorded under its function, as in "main:count", so that equal names
        // in different functions stay distinct.
        char name[2 * kNameBufferSize + 2];
        std::snprintf(name, sizeof name, "%s:%s", links_.function.name, entry.name);
        links_.recorder.RecordDataSymbol(entry, name);
    }
}

// Completes a parameter's entry in the local table. A prototype parameter is entered first and
// then found again; an old-style one must already be there from the list of names, or it is
// reported.
void DeclarationCompiler::DeclareParameter(int32_t baseType, uint16_t storageClass, int context, int16_t offset) {
    DeclaratorState& d = state_.declarator;
    SymbolTables& symbols = links_.symbols;
    if (context == -2) {
        // All seven dimension slots are handed over, not just those in use, because the values are
        // rewritten further down within the entry's valueCount.
        int16_t all[kMaxDimensions] = {};
        std::memcpy(all, d.dimensions, sizeof all);
        symbols.DeclareSymbol(d.name, d.chain, static_cast<int16_t>(baseType),
                              static_cast<int16_t>(offset - links_.function.localBytes), storageClass, all,
                              kMaxDimensions);
    }
    // An array parameter is passed as a pointer to its first element.
    if (OutermostLevel(d.chain) == kLevelArray) {
        // Only the kind bits change, so a const mark survives. For "int a[3][4]" the chain goes
        // from 0x11 to 0x12 and the dimensions from {3, 4} to {4}: a pointer to rows of 4.
        d.chain = (d.chain & ~kLevelKindMask) | kLevelPointer;
        if (d.dimensionCount > 0) {
            std::memmove(d.dimensions, d.dimensions + 1, sizeof(int16_t) * (kMaxDimensions - 1));
            --d.dimensionCount;
        }
    }
    symbol* entry = const_cast<symbol*>(symbols.PeekSymbol(symbols.local, d.name));
    if (!entry) {
        ReportParseError(links_.reporter, kMsgParameterNotListed, d.name);
        return;
    }
    entry->chain = d.chain;
    entry->type = baseType;
    const int count = std::min<int>(entry->valueCount, kMaxDimensions);
    // Slots beyond the remaining dimensions are cleared, so the dimension dropped above leaves no
    // stale value.
    for (int i = 0; i < count; ++i) entry->Values()[i] = i < d.dimensionCount ? d.dimensions[i] : 0;
    d.size = 2;
}

// ---- parameter lists ----

void DeclarationCompiler::ParseParameterKeywords(uint16_t& storageClass) {
    ParseUtilities& u = links_.util;
    for (;;) {
        u.SkipBlanks();
        if (u.MatchKeyword("shared")) {
            state_.selector = kAccessShared;
        } else if (u.MatchKeyword("protected")) {
            state_.selector = kAccessProtected;
        } else if (u.MatchKeyword("register")) {
            storageClass = kKindAuto;
        } else if (u.MatchKeyword("const")) {
            ReportParseError(links_.reporter, kMsgConstNotAllowed);
        } else {
            return;
        }
    }
}

int32_t DeclarationCompiler::ParseParameterType() {
    const int32_t base = ParseTypeSpecifier();
    links_.util.SkipBlanks();
    if (base != 0 && links_.util.MatchKeyword("const")) ReportParseError(links_.reporter, kMsgConstNotAllowed);
    return base;
}

int16_t DeclarationCompiler::ParsePrototypeParameters() {
    ParseUtilities& u = links_.util;
    DeclaratorState& d = state_.declarator;
    // Counts typed parameters with one added: "(int a, char b)" goes from -1 to 2 to 3. "(a, b)"
    // gives 0, and "..." sets 1 whatever came before, so a positive answer is not the number of
    // parameters.
    int16_t count = -1;
    bool typedBefore = false;
    for (;;) {
        uint16_t storageClass = kKindAuto;
        ParseParameterKeywords(storageClass);
        if (AtChar('.') && links_.util.MatchKeyword("...")) {
            links_.function.variadic = true;
            count = 1;
        }
        storageClass = links_.function.memoryLines && links_.parse.WatchModeWord != 0 ? kKindLocalStatic : kKindAuto;
        u.SkipBlanks();
        const char c = links_.scan.ScanCursor ? *links_.scan.ScanCursor : '\0';
        if (!links_.scan.HasClass(c, kIdentifierStart)) {
            if (AtSourceEnd() || AtChar(')') || AtChar(';') || AtChar('{')) return count;
        } else {
            d.chain = 0;
            int32_t base = ParseParameterType();
            if (base == 0) {
                if (typedBefore)
                    ReportParseWarning(links_.reporter, kMsgUntypedAfterTyped);
                else
                    count = 0;
                base = kTypeInt;
            } else {
                // Once a name without a type has set the count to 0 it stays 0, so "(a, int b)"
                // warns and still answers as a list of names only.
                if (count == 0) ReportParseWarning(links_.reporter, kMsgTypedAfterUntyped);
                else count = static_cast<int16_t>(std::abs(count) + 1);
                typedBefore = true;
            }
            CompileDeclarators(base, storageClass, -2, false);
        }
        u.SkipBlanks();
        if (AtChar(',')) {
            u.ConsumeTracked();
            continue;
        }
        // These characters end the list and are left for the caller; anything else but a comma is
        // reported, and the count so far is returned.
        if (AtSourceEnd() || AtChar(')') || AtChar(';') || AtChar('{')) return count;
        u.ReportExpectedText("','");
        return count;
    }
}

int16_t DeclarationCompiler::ParseParameterDeclarations() {
    ParseUtilities& u = links_.util;
    int16_t compiled = 0;
    for (;;) {
        u.SkipBlanks();
        if (AtSourceEnd() || AtLineStartHash()) break;
        uint16_t storageClass = kKindAuto;
        ParseParameterKeywords(storageClass);
        state_.declarator.chain = 0;
        const int32_t base = ParseParameterType();
        // Whatever starts no type ends the declarations, normally the "{" of the body.
        if (base == 0) break;
        // The answer is dropped on purpose: with context -1 no offset is accumulated, and
        // DeclareParameter changes the entry's chain, type and dimensions but not its address.
        CompileDeclarators(base, kKindAuto, -1, false);
        ExpectSemicolon();
        compiled = 1;
    }
    if (!compiled) ReportParseError(links_.reporter, kMsgParameterWithoutType);
    return compiled;
}
