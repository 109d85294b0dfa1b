/*
 * Compiles short sources with xstring, xdata and #ximport and checks the resulting bytes,
 * addresses, macros and messages. All tests but the last two use XdataRig, which opens an xmem
 * code region, hooks an XdataCompiler into its base's compile steps and starts the placement;
 * CompileText then runs the source and the helpers read the target back by physical address. The
 * cases share one layout: a block is written at the current xmem code position, which moves on
 * behind it, and a declared name becomes a 4-byte root variable holding a physical address. The
 * last two run the whole compiler through CompileHarness.
 */
#include "cc_xdata.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "appglobals.h"
#include "compile_harness.h"
#include "cc_literal.h"
#include "init_fixture.h"
#include "temp_folder.h"

namespace {

// The xmem code region lies at page 0x10, logical 0xE000: physical 0x1E000.
constexpr ADDR24 kXmemStart = MakeAddr24(0x10, 0xE000);
// A page counts 0x1000 bytes: 0x10 * 0x1000 + 0xE000 = 0x1E000.
constexpr uint32_t kXmemPhysical = 0x1E000;

// The hooks capture this, so a rig must stay where it was built and not be copied or moved. The
// region is declared before InitXdataPlacement runs, because the placement takes its start from
// the xmem code position.
struct XdataRig : InitRig {
    explicit XdataRig(int32_t xmemSize = 0x1000) {
        w.XmemRegion(kXmemStart, xmemSize);
        world.xdata = [this] { return xdata.CompileXdataDeclaration(); };
        directive = [this] {
            if (util.MatchKeyword("#ximport")) xdata.HandleXimportDirective();
        };
        xdata.InitXdataPlacement(0, false, 0);
    }

    // Target bytes by physical address, wherever they are now: in a cache or in the image.
    std::vector<uint8_t> Image(uint32_t physical, std::size_t count) {
        std::vector<uint8_t> bytes;
        // Each byte address is converted by itself, so a range may run over a page end and still
        // be read in physical order.
        for (std::size_t i = 0; i < count; ++i)
            bytes.push_back(w.ByteAt(w.emission.window.PhysicalToAddr24(physical + static_cast<uint32_t>(i))));
        return bytes;
    }
    std::string ImageHex(uint32_t physical, std::size_t count) { return hex_text::Row(Image(physical, count)); }
    // Physical address at which the next xmem code byte goes; its distance from a block's start is
    // the block's length.
    uint32_t XmemHere() { return w.emission.window.Addr24ToPhysical(w.emission.slots.XmemCodeCache->CurrentAddress()); }
    // The 4-byte root variable of an xstring or xdata declaration.
    uint32_t Variable(const char* name) {
        const symbol* entry = Symbol(name);
        // A missing symbol gives 0xFFFFFFFF, which stays apart from the 0 that a refused
        // declaration leaves in its variable.
        if (!entry) return 0xFFFFFFFF;
        uint32_t value = 0;
        // Low byte first: 05 E0 01 00 gives 0x1E005.
        for (int i = 0; i < 4; ++i) value |= uint32_t{w.ByteAt(entry->address + i)} << (8 * i);
        return value;
    }

    // This member and placement stand before xdata, since members are built in declaration order
    // and xdata takes both in its initializer. programDirectory may be filled after construction,
    // as the #ximport cases do.
    std::string programDirectory;
    XdataPlacement placement;
    XdataCompiler xdata{{.scan = w.scan, .cursor = feed, .util = util, .reporter = w.reporter, .symbols = w.symbols,
                         .literals = literals, .constants = constants, .types = types, .emission = w.emission,
                         .fixups = w.fixups, .stubs = w.stubs, .bios = w.bios, .macros = w.frontEnd.macros,
                         .programDirectory = programDirectory},
                        placement};
};

// ---- xstring ----

TEST(XstringTest, StringsThenTheTableOfTheirAddresses) {
    XdataRig r;
    r.CompileText({"xstring msgs { \"ab\", \"c\" };"});
    EXPECT_TRUE(r.w.Messages().empty()) << r.MessageText();
    const uint32_t a = kXmemPhysical;
    // "ab" takes 3 bytes and "c" 2, so the table starts at a + 5. Its entries are the physical
    // addresses 0x1E000 and 0x1E003, low byte first, and 5 + 2 * 4 = 13 bytes are used.
    EXPECT_EQ(r.ImageHex(a, 13), "61 62 00 63 00 00 E0 01 00 03 E0 01 00");
    EXPECT_EQ(r.Variable("msgs"), a + 5);
    EXPECT_EQ(r.Symbol("msgs")->type, kTypeUnsignedLong);
    // The xmem code goes on behind the block; the code is back in root.
    EXPECT_EQ(r.XmemHere(), a + 13);
    EXPECT_EQ(r.w.emission.slots.CurrentCodeCache, r.w.emission.slots.RootCodeCache);
}

TEST(XstringTest, TheTableHoldsAtMost1023Strings) {
    // The expected block takes 2 * 1023 + 4 * 1023 = 6138 bytes, more than the rig's default of
    // 0x1000, so the region has to be larger here for the string limit to be what stops the list.
    XdataRig r(0x4000);
    std::vector<std::string> lines{"xstring many {"};
    for (int line = 0; line < 21; ++line) {
        std::string text;
        // Each string but the very first brings its own comma, so the list runs on across the line
        // ends.
        for (int i = 0; i < 50; ++i) text += (line == 0 && i == 0 ? " \"a\"" : ", \"a\"");
        lines.push_back(text);
    }
    lines.push_back("};");
    r.CompileText(lines);  // 1050 strings
    // 1050 - 1023 = 27 strings are surplus, yet the message comes once.
    EXPECT_EQ(r.w.Count(614), 1) << r.MessageText();
    // Each "a" takes 2 bytes with its terminator. The last string kept has index 1022 and stands
    // at 2 * 1022 = 2044 = 0x7FC, hence the entry 0x1E7FC.
    const uint32_t table = kXmemPhysical + 2 * 1023;
    EXPECT_EQ(r.Variable("many"), table);
    EXPECT_EQ(r.XmemHere(), table + 4 * 1023);
    EXPECT_EQ(r.ImageHex(table + 4 * 1022, 4), "FC E7 01 00");  // the 1023rd string at A + 2044
}

TEST(XstringTest, LongStringIsCutWithAWarning) {
    XdataRig r;
    r.w.reporter.SeriousWarningsEnabled = 1;
    // Of the 256 characters 255 are kept; with the zero byte the string fills offsets 0 to 255,
    // and the table follows at 256.
    r.CompileText({"xstring s { \"" + std::string(256, 'x') + "\" };"});
    EXPECT_EQ(r.w.Count(455), 1) << r.MessageText();
    EXPECT_EQ(r.Variable("s"), kXmemPhysical + 256);
    EXPECT_EQ(r.Image(kXmemPhysical + 254, 2), (std::vector<uint8_t>{'x', 0}));
}

TEST(XstringTest, MissingPunctuation) {
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"xstring s;", "{...}"},
        {"xstring s { \"a\" \"b\" };", "','"},
        {"xstring s { b };", "'\"'"},
        {"xdata t;", "{...} / [...]"},
        {"xdata t { 1 2 };", ", / {"},
        {"xstring s { \"a\" }", "';'"},
    };
    // Each case gets its own rig, so the messages of one cannot satisfy the next. Only the
    // expected text is searched for; further messages do not fail the case.
    for (const Case& c : cases) {
        XdataRig r;
        r.CompileText({c.text});
        EXPECT_NE(r.MessageText().find(std::string(c.expected) + " expected"), std::string::npos)
            << c.text << "\n" << r.MessageText();
    }
}

// ---- xdata ----

TEST(XdataTest, ValuesInTheirSizesAndAFunctionPatchedLater) {
    XdataRig r;
    symbol* main = r.w.symbols.DeclareSymbol("main", kLevelFunction, kTypeInt, 0, kKindStatic, nullptr, 0);
    ASSERT_NE(main, nullptr);
    r.CompileText({"xdata tbl { 1, 1.5, \"hi\", main };"}, false);
    EXPECT_TRUE(r.w.Messages().empty()) << r.MessageText();
    EXPECT_EQ(r.Variable("tbl"), kXmemPhysical);
    // 1 is an int of 2 bytes, 1.5 a float of 4 (0x3FC00000), "hi" takes 3 with its zero and main a
    // word: 2 + 4 + 3 + 2 = 11. main has no address yet, so its word at offset 9 is 00 00.
    EXPECT_EQ(r.ImageHex(kXmemPhysical, 11), "01 00 00 00 C0 3F 68 69 00 00 00");
    EXPECT_EQ(r.XmemHere(), kXmemPhysical + 11);

    // The definition and the closing of the scopes are done by hand, after the block has been
    // checked unpatched. The word at offset 9 then turns into 21 43, which is 0x4321 low byte
    // first.
    main->address = 0x4321;
    r.w.fixups.DefineSymbol("main", 0x4321, kFixGlobal);
    r.w.CloseScopes();
    EXPECT_TRUE(r.w.Messages().empty()) << r.MessageText();
    EXPECT_EQ(r.ImageHex(kXmemPhysical + 9, 2), "21 43");
}

TEST(XdataTest, FunctionsThroughTheirStubOrTheBios) {
    XdataRig r;
    // Without "No Bouncers" the address of a function in extended memory
    // cannot be taken at all (446).
    r.w.switches.noBouncers = true;
    symbol* far = r.w.symbols.DeclareSymbol("far", kLevelFunction, kTypeInt, 0, kKindStatic, nullptr, 0);
    far->address = MakeAddr24(0x10, 0xE100);
    // The table must hold the stub's 0x4567 and not the function's own address, which with its
    // page does not fit a 16-bit word.
    far->stubAddress = 0x4567;
    r.w.symbols.DeclareSymbol("bf", kLevelFunction, kTypeInt, 0, kKindStatic, nullptr, 0);
    // bf is declared without an address; its value comes from the BIOS table.
    r.w.bios.values["bf"] = 0x0123;
    r.CompileText({"xdata tbl { far, bf };"});
    EXPECT_TRUE(r.w.Messages().empty()) << r.MessageText();
    EXPECT_EQ(r.ImageHex(kXmemPhysical, 4), "67 45 23 01");
}

TEST(XdataTest, KnownAddressesPlusOffsets) {
    XdataRig r;
    r.CompileText({"const int k[4] = {0};", "xdata tbl { k, k + 2, 'c', 7L };"});
    EXPECT_TRUE(r.w.Messages().empty()) << r.MessageText();
    // k stands at 0x4000. k + 2 steps over two ints of 2 bytes and gives 0x4004, 'c' takes a
    // single byte and 7L four: 2 + 2 + 1 + 4 = 9.
    EXPECT_EQ(r.ImageHex(kXmemPhysical, 9), "00 40 04 40 63 07 00 00 00");
}

TEST(XdataTest, ExternDefinedLaterIsPatchedWithItsOffset) {
    XdataRig r;
    r.CompileText({"extern int buf[];", "xdata tbl { buf, buf + 3 };", "int buf[4];"});
    EXPECT_TRUE(r.w.Messages().empty()) << r.MessageText();
    EXPECT_EQ(r.Symbol("buf")->address, 0xC000u - 8);
    // buf takes 4 * 2 = 8 bytes just below 0xC000, so it stands at 0xBFF8, and buf + 3 is 0xBFF8 +
    // 6 = 0xBFFE. The table is compiled before this address is known, so the offset has to survive
    // until the patch.
    EXPECT_EQ(r.ImageHex(kXmemPhysical, 4), "F8 BF FE BF");
}

TEST(XdataTest, ExternAlreadyResolvedTakesItsOffset) {
    XdataRig r;
    r.w.fixups.DefineSymbol("lib", 0x5000, kFixGlobal);  // placed by a library module
    // The address is known before the extern is read; 0x5000 plus one int of 2 bytes is 0x5002.
    r.CompileText({"extern int lib[];", "xdata tbl { lib + 1 };"});
    EXPECT_TRUE(r.w.Messages().empty()) << r.MessageText();
    EXPECT_EQ(r.ImageHex(kXmemPhysical, 2), "02 50");
}

TEST(XdataTest, ArrayFormIsRefused) {
    XdataRig r;
    r.CompileText({"xdata tbl [ 10 ];"});
    EXPECT_EQ(r.w.Count(2055), 1);
    EXPECT_EQ(r.w.Messages().size(), 1u) << r.MessageText();
    // 0 and not 0xFFFFFFFF: the name is declared although the form is refused, and its variable
    // stays zero.
    EXPECT_EQ(r.Variable("tbl"), 0u);
}

// ---- placement ----

TEST(XdataPlacementTest, BlockTooLargeGoesToTheFollowOnRegion) {
    // The 12 bytes of tbl do not fit the 8 of this region. The block is not split: all of it goes
    // to the follow-on region at 0x20 * 0x1000 + 0xE000 = 0x2E000, and the xmem code position
    // moves there too.
    XdataRig r(8);
    OriginDirective& next =
        r.w.emission.Regions().DeclareRegion("more", kKindXmemCode, MakeAddr24(0x20, 0xE000), 0x1000,
                                             *r.w.emission.slots.XmemCodeCache);
    r.w.emission.slots.XmemCodeCache->CurrentRegion().followOn = &next;
    r.CompileText({"xdata tbl { 1L, 2L, 3L };"});
    EXPECT_TRUE(r.w.Messages().empty()) << r.MessageText();
    const uint32_t a = 0x2E000;
    EXPECT_EQ(r.Variable("tbl"), a);
    EXPECT_EQ(r.ImageHex(a, 12), "01 00 00 00 02 00 00 00 03 00 00 00");
    EXPECT_EQ(r.XmemHere(), a + 12);
}

TEST(XdataPlacementTest, NoRoomAnywhereLeavesTheImageAlone) {
    XdataRig r(8);
    // tbl needs 12 bytes; s needs 9 for its string and 4 for its table, 13 in all. Neither fits 8
    // bytes and no follow-on region is set, so each gives one 433.
    r.CompileText({"xdata tbl { 1L, 2L, 3L };", "xstring s { \"abcdefgh\" };"});
    EXPECT_EQ(r.w.Count(433), 2) << r.MessageText();
    EXPECT_EQ(r.Variable("tbl"), 0u);
    EXPECT_EQ(r.Variable("s"), 0u);
    EXPECT_EQ(r.ImageHex(kXmemPhysical, 12), "00 00 00 00 00 00 00 00 00 00 00 00");
    EXPECT_EQ(r.XmemHere(), kXmemPhysical);
}

TEST(XdataPlacementTest, PlacementStartsAtTheXmemCodeOrTheFlashSegment) {
    XdataRig r;
    r.xdata.InitXdataPlacement(0x40, false, 0x80000);
    EXPECT_EQ(r.xdata.GetXdataAddress(), kXmemPhysical);
    // The limit is given in pages of 0x1000 bytes: 0x40 * 0x1000 = 0x40000.
    EXPECT_EQ(r.placement.limit, 0x40000u);
    // With the second argument true GetXdataAddress starts from the third one, while
    // placement.pointer still holds the xmem code position.
    r.xdata.InitXdataPlacement(0x40, true, 0x80000);
    EXPECT_EQ(r.xdata.GetXdataAddress(), 0x80000u);
    EXPECT_EQ(r.placement.pointer, kXmemPhysical);
}

// ---- #ximport ----

class XimportTest : public ::testing::Test {
protected:
    void SetUp() override {
        logo_ = files.AddFile("data/logo.bin", "0123456789");
        files.AddFile("prog/only/here.bin", "abc");
        // One byte more than 1 MiB (0x100000).
        files.AddFile("big.bin", std::string(0x100001, 'b'));
        // The variable is set just for the call of FindProgramDirectory and removed at once,
        // because the environment belongs to the whole process and would reach later cases.
        setenv("VLW_PROGRAM_DIR", (files.Path() + "prog").c_str(), 1);
        r.programDirectory = vl::FindProgramDirectory();
        unsetenv("VLW_PROGRAM_DIR");
    }
    std::string Import(const std::string& line) {
        r.CompileText({line});
        return r.MessageText();
    }

    TempFolder files;
    std::string logo_;
    XdataRig r{0x3000};
};

TEST_F(XimportTest, LengthThenTheFileAndAMacroWithItsAddress) {
    const std::string messages = Import("#ximport \"" + logo_ + "\" LOGO");
    EXPECT_EQ(messages, "");
    // The 10 file bytes follow their length, a 4-byte number, which makes 14. The macro names the
    // address of the length, not of the first file byte, and its L makes it a long constant.
    EXPECT_EQ(r.ImageHex(kXmemPhysical, 14), "0A 00 00 00 30 31 32 33 34 35 36 37 38 39");
    ASSERT_NE(r.w.frontEnd.macros.GetMacroText("LOGO"), nullptr);
    EXPECT_STREQ(r.w.frontEnd.macros.GetMacroText("LOGO"), "0x1e000L");
    EXPECT_EQ(r.XmemHere(), kXmemPhysical + 14);
}

TEST_F(XimportTest, BackslashesAndCaseFindTheSameFile) {
    for (const std::string& name : {files.Path() + "data\\logo.bin", files.Path() + "DATA/LOGO.BIN"}) {
        // A fresh rig puts each import at the start of the region, so both spellings can be
        // checked at the same address.
        XdataRig fresh;
        fresh.CompileText({"#ximport \"" + name + "\" LOGO"});
        EXPECT_TRUE(fresh.w.Messages().empty()) << name << "\n" << fresh.MessageText();
        EXPECT_EQ(fresh.ImageHex(kXmemPhysical, 5), "0A 00 00 00 30") << name;
    }
}

// The compiler looks for a relative name in the process's current directory
// before the program's: the case makes the data folder the current one.
TEST_F(XimportTest, NameRelativeToTheWorkingDirectoryFirst) {
    files.EnterSubfolder("data");
    EXPECT_EQ(Import("#ximport \"logo.bin\" LOGO"), "");
    EXPECT_EQ(r.ImageHex(kXmemPhysical, 5), "0A 00 00 00 30");
}

TEST_F(XimportTest, NameFoundOnlyInTheProgramDirectory) {
    // here.bin was created below prog alone, so the name resolves through programDirectory, which
    // SetUp filled after the rig was built.
    EXPECT_EQ(Import("#ximport \"only/here.bin\" HERE"), "");
    EXPECT_EQ(r.ImageHex(kXmemPhysical, 7), "03 00 00 00 61 62 63");
    EXPECT_NE(r.w.frontEnd.macros.GetMacroText("HERE"), nullptr);
}

TEST_F(XimportTest, FilesThatAreNotThereEmitNothing) {
    // An absent file, a name with a drive letter and a folder: all three end in one 2014, with no
    // macro and no bytes placed.
    for (const std::string& name : {std::string("missing.bin"), std::string("C:\\logo.bin"), files.Path() + "data"}) {
        XdataRig fresh;
        // Gives the fresh rig the program directory as well, so that a failed search there is part
        // of the case.
        fresh.programDirectory = r.programDirectory;
        fresh.CompileText({"#ximport \"" + name + "\" LOGO"});
        EXPECT_EQ(fresh.w.Count(2014), 1) << name << "\n" << fresh.MessageText();
        EXPECT_EQ(fresh.w.Messages().size(), 1u) << fresh.MessageText();
        EXPECT_EQ(fresh.w.frontEnd.macros.GetMacroText("LOGO"), nullptr);
        EXPECT_EQ(fresh.XmemHere(), kXmemPhysical);
    }
}

TEST_F(XimportTest, NameWithoutItsClosingQuote) {
    EXPECT_EQ(r.w.Count(2013), 0);
    Import("#ximport \"" + logo_ + " LOGO");
    // The missing quote costs the whole directive: neither the macro nor the block appears.
    EXPECT_EQ(r.w.Count(2013), 1);
    EXPECT_EQ(r.w.frontEnd.macros.GetMacroText("LOGO"), nullptr);
    EXPECT_EQ(r.XmemHere(), kXmemPhysical);
}

TEST_F(XimportTest, WithoutASymbolTheBlockIsStillPlaced) {
    Import("#ximport \"" + logo_ + "\"");
    // The missing symbol is reported, but the 4 + 10 bytes are written all the same.
    EXPECT_EQ(r.w.Count(2015), 1) << r.MessageText();
    EXPECT_EQ(r.XmemHere(), kXmemPhysical + 14);
}

TEST_F(XimportTest, NoRoomEmitsNothing) {
    XdataRig small(12);
    // The first file needs 4 + 10 = 14 bytes, two more than the region has, and the second far
    // more. Each is refused with one 433 and leaves macros, bytes and the xmem code position
    // untouched.
    small.CompileText({"#ximport \"" + logo_ + "\" LOGO", "#ximport \"" + files.Path() + "big.bin\" BIG"});
    EXPECT_EQ(small.w.Count(433), 2) << small.MessageText();
    EXPECT_EQ(small.w.Messages().size(), 2u) << small.MessageText();
    EXPECT_EQ(small.w.frontEnd.macros.GetMacroText("LOGO"), nullptr);
    EXPECT_EQ(small.ImageHex(kXmemPhysical, 4), "00 00 00 00");
    EXPECT_EQ(small.XmemHere(), kXmemPhysical);
}

TEST_F(XimportTest, BlockCrossingThePageEndGoesOnInTheNextPage) {
    // The xmem code stands 6 bytes before the end of the window.
    r.w.emission.SelectCodeCache(MakeAddr24(0x10, 0xEFFA));
    r.w.SelectRoot();
    // The rig's constructor took the region's first byte as the start; after the move the start
    // has to be taken anew.
    r.xdata.InitXdataPlacement(0, false, 0);
    EXPECT_EQ(Import("#ximport \"" + logo_ + "\" LOGO"), "");
    // 6 bytes fit in page 0x10 up to 0xF000 and 8 go on at 0xE000 of page 0x11. Physically the
    // block has no gap: 0x1EFFA + 14 = 0x1F008, which is 0x11 * 0x1000 + 0xE008.
    const uint32_t a = kXmemPhysical + 0xFFA;
    EXPECT_EQ(r.ImageHex(a, 14), "0A 00 00 00 30 31 32 33 34 35 36 37 38 39");
    EXPECT_EQ(r.w.emission.slots.XmemCodeCache->CurrentAddress(), MakeAddr24(0x11, 0xE008));
    EXPECT_EQ(r.XmemHere(), a + 14);
}

// ---- through the whole compiler ----

TEST(XdataProgramTest, BlocksFollowTheXmemCodeOnBothProcessors) {
    TempFolder files;
    const std::string logo = files.AddFile("logo.bin", "0123456789");
    for (int cpu : {kCpuZ180, kCpuTarvex}) {
        CompileHarness harness;
        CompileOptions options;
        options.cpu = cpu;
        const CompileResult r = harness.Compile("xstring msgs { \"ab\", \"c\" };\n#ximport \"" + logo +
                                                    "\" LOGO\nconst long where = LOGO;\n",
                                                options);
        EXPECT_TRUE(r.diagnostics.empty()) << cpu << "\n" << r.Messages();
        const CompiledRegion* xmem = r.Region("programxmem");
        ASSERT_NE(xmem, nullptr);
        // 27 bytes of data and one that ends the xmem code on an even address.
        ASSERT_EQ(xmem->bytes.size(), 28u) << cpu;
        auto longAt = [](const std::vector<uint8_t>& bytes, std::size_t at) {
            return uint32_t{bytes[at]} | uint32_t{bytes[at + 1]} << 8 | uint32_t{bytes[at + 2]} << 16 |
                   uint32_t{bytes[at + 3]} << 24;
        };
        // The first table entry is the address of "ab", the block's first byte, so a is read from
        // the output and not assumed. Offsets from a: strings 0 to 4, table 5 to 12, file length
        // 13 to 16, file bytes from 17.
        const uint32_t a = longAt(xmem->bytes, 5);
        EXPECT_EQ(longAt(xmem->bytes, 9), a + 3);
        EXPECT_EQ(std::vector<uint8_t>(xmem->bytes.begin(), xmem->bytes.begin() + 5),
                  (std::vector<uint8_t>{'a', 'b', 0, 'c', 0}));
        EXPECT_EQ(longAt(xmem->bytes, 13), 10u);
        EXPECT_EQ(xmem->bytes[17], '0');
        char macro[32];
        std::snprintf(macro, sizeof macro, "0x%xL", a + 13);
        EXPECT_EQ(harness.Macro("LOGO"), std::string(macro));
        // The root variable, then the long made from the macro.
        const CompiledRegion* code = r.Region("programcode");
        ASSERT_EQ(code->bytes.size(), 8u);
        EXPECT_EQ(longAt(code->bytes, 0), a + 5);
        EXPECT_EQ(longAt(code->bytes, 4), a + 13);
    }
}

TEST(XdataProgramTest, FunctionDefinedLaterIsPatchedIntoTheBlock) {
    CompileHarness harness;
    // main is known by its prototype when the table is compiled, but its address comes only from
    // the definition behind it.
    const CompileResult r = harness.Compile("int main();\nxdata tbl { 1, 1.5, \"hi\", main };\nnodebug root int main() { }\n");
    EXPECT_TRUE(r.diagnostics.empty()) << r.Messages();
    const CompiledRegion* xmem = r.Region("programxmem");
    ASSERT_NE(xmem, nullptr);
    ASSERT_GE(xmem->bytes.size(), 11u);
    const std::vector<uint8_t> values(xmem->bytes.begin(), xmem->bytes.begin() + 9);
    EXPECT_EQ(values, (std::vector<uint8_t>{0x01, 0x00, 0x00, 0x00, 0xC0, 0x3F, 'h', 'i', 0}));
    ASSERT_TRUE(harness.Global("main"));
    // The table holds just the low 16 bits of the address, hence the mask.
    EXPECT_EQ(xmem->bytes[9] | xmem->bytes[10] << 8, static_cast<int>(*harness.Global("main") & 0xFFFF));
}

}  // namespace
