/*
 * Checks what a MapFile records, formats and writes, with fakes for source position, name masking
 * and type text so that a test sets just the facts it needs. MapRig wires the fakes to one map; a
 * test moves the position, adds records, then reads the formatted text or looks into the lists
 * through MapFileProbe. Order matters: a record takes the position set before it, a call goes to
 * the function or label recorded last, and an end is given by name once its function exists. A
 * test of the written file reopens the map with a path.
 */
#include "cc_mapfile.h"

#include <sys/stat.h>

#include <fstream>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "library_fixture.h"
#include "map_file_probe.h"
#include "temp_folder.h"

namespace {

// Answers with the position a test has set. The file name is copied, but the pointer from
// CurrentFileName holds only until the next At.
class FakePosition : public MapRecordPosition {
public:
    void At(const char* file, int32_t line) {
        file_ = file ? file : "";
        hasFile_ = file != nullptr;
        line_ = line;
    }
    void Nowhere() { hasFile_ = false; }
    const char* CurrentFileName() override { return hasFile_ ? file_.c_str() : nullptr; }
    bool CurrentSourceLine(int32_t& line) override {
        line = line_;
        return true;
    }

private:
    std::string file_;
    bool hasFile_ = false;
    int32_t line_ = 0;
};

// Matches names exactly against sets that start empty, so no file counts as encrypted until a test
// adds it, spelled as the position gives it.
class FakeMasking : public MapNameMasking {
public:
    std::set<std::string> encryptedFiles;
    std::set<std::string> documentedNames;
    bool IsEncryptedFile(const std::string& file) override { return encryptedFiles.count(file) != 0; }
    bool IsDocumentedName(const char* name) override { return documentedNames.count(name) != 0; }
};

// The type text by the symbol's type code, so that a copy shows the text of
// the entry it was made from.
class FakeTypes : public MapTypeText {
public:
    std::string DataSymbolTypeText(symbol& entry) override {
        switch (entry.type) {
        case 1: return "char";
        case 2: return "int";
        case 3: return "unsigned long";
        default: return "struct a_very_long_tag_name";
        }
    }
    int16_t DataSymbolSize(const symbol& entry) override { return entry.size; }
};

// Fields not set here are zero, so the symbol has an empty value list. The name is kept as a
// pointer, not copied: pass a literal or text that outlives the symbol.
symbol MakeSymbol(const char* name, uint8_t kind, int32_t type, ADDR24 address, int16_t size, uint16_t line) {
    symbol entry{};
    entry.name = name;
    entry.kind = kind;
    entry.type = type;
    entry.address = address;
    entry.size = size;
    entry.declLine = line;
    return entry;
}

struct MapRig {
    MapRig() {
        window.SetWindowPage(0xE);
        map.MapFileOpen("");
    }
    Addr24Window window;
    FakePosition position;
    FakeMasking masking;
    FakeTypes types;
    // Declared after the fakes because members are built in the order of declaration, and the map
    // is built from them.
    MapFile map{window, position, masking, types};

    CompilerMmuView View() const {
        CompilerMmuView view;
        view.rootCodeStart = MakeAddr24(0, 0x0000);
        view.rootCodeEnd = MakeAddr24(0, 0x12AB);
        view.rootDataStart = MakeAddr24(0, 0xC000);
        view.rootDataEnd = MakeAddr24(0, 0xBF00);
        view.xmemCodeStart = MakeAddr24(0x10, 0xE000);
        view.xmemCodeEnd = MakeAddr24(0x12, 0xE010);
        return view;
    }
    std::string Text() { return map.FormatMapFile(View()); }
    // A C function recorded at the line of its opening, ended at once.
    void Function(const char* name, ADDR24 start, ADDR24 end, int32_t line, const char* file = "/w/prog.c") {
        position.At(file, line);
        map.MapFileAddFunction(name, start, MapEntryKind::kCFunction);
        // Ending a function leaves it the current entry, so a MapFileAddCall after this helper
        // still counts for it.
        map.MapFileSetFunctionEnd(name, end);
    }
};

// Splits at CR LF. A bare LF stays inside its line and an unended tail is marked, so a wrong line
// ending shows in a comparison: "a\r\nb" gives "a" and "b<no CR LF>". A final CR LF adds no empty
// line.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos) {
            lines.push_back(text.substr(at) + "<no CR LF>");
            break;
        }
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

// The part of the text after the "// Function call graph." line.
std::vector<std::string> CallGraph(const std::string& text) {
    std::vector<std::string> lines = Lines(text);
    auto header = std::find(lines.begin(), lines.end(), "// Function call graph.");
    return header == lines.end() ? std::vector<std::string>{} : std::vector<std::string>(header + 1, lines.end());
}

// Records the program of the golden map: every kind of entry and the cases
// the format has to get right.
void RecordGoldenProgram(MapRig& rig, symbol& counter, symbol& calls, symbol& index, symbol& argument) {
    MapFile& map = rig.map;
    rig.position.At("/w/prog.c", 1);
    map.MapFileAddCall("lost");  // before any function: dropped
    map.MapFileAddMacro("BOARD_TYPE");
    rig.position.At("/w/lib/STARTUP.LIB", 41);
    map.MapFileAddFunction("premain", MakeAddr24(0, 0x0100), MapEntryKind::kAssemblyLabel);
    map.MapFileAddCall("main");
    map.MapFileSetFunctionEnd("premain", MakeAddr24(0, 0x0140));  // sized, still a label

    rig.Function("helper", MakeAddr24(0, 0x0200), MakeAddr24(0, 0x0230), 6);
    rig.position.At("/w/prog.c", 6);
    map.MapFileAddCall("leaf");

    // main lies in the window but is recorded among the root functions.
    rig.position.At("/w/prog.c", 20);
    map.MapFileAddFunction("main", MakeAddr24(0x10, 0xE000), MapEntryKind::kCFunction);
    map.MapFileAddCall("helper");
    map.MapFileAddCall("Banana");
    rig.position.At("/w/prog.c", 24);
    map.MapFileAddMacro("IN_MAIN");
    // The macro added before did not become current, so this call and those after it still belong
    // to main.
    map.MapFileAddCall("apple");
    map.MapFileAddCall("f");
    map.MapFileAddCall("printf");
    map.MapFileAddCall("helper");  // a second call of a name adds nothing
    map.MapFileSetFunctionEnd("main", MakeAddr24(0x10, 0xE080));

    // A function of no code waits for the size of the next one.
    rig.Function("stub", MakeAddr24(0, 0x0230), MakeAddr24(0, 0x0230), 31);
    // stub runs from 0230 to 0230 and so has size 0; when leaf ends at 0240, both are given leaf's
    // 0x10 bytes.
    rig.Function("leaf", MakeAddr24(0, 0x0230), MakeAddr24(0, 0x0240), 34);
    rig.Function("Banana", MakeAddr24(0, 0x0240), MakeAddr24(0, 0x0250), 40);
    map.MapFileAddCall("leaf");
    rig.Function("apple", MakeAddr24(0, 0x0250), MakeAddr24(0, 0x0260), 45);
    map.MapFileAddCall("leaf");
    map.MapFileAddCall("helper");
    rig.Function("f", MakeAddr24(0, 0x0260), MakeAddr24(0, 0x0270), 50, "/home/developer/projects/board/controller.c");
    map.MapFileAddCall("f");
    rig.Function("a_function_name_of_exactly_forty_chars__", MakeAddr24(0, 0x0270), MakeAddr24(0, 0x0290), 60);
    rig.position.At("/w/prog.c", 70);
    map.MapFileAddFunction("never_sized", MakeAddr24(0, 0x0290), MapEntryKind::kCFunction);
    rig.position.Nowhere();
    map.MapFileAddFunction("no_file_label", MakeAddr24(0, 0x02A0), MapEntryKind::kAssemblyLabel);

    rig.position.At("/w/prog.c", 3);
    map.MapFileAddGlobalSymbol(counter);
    rig.position.At("/w/prog.c", 22);
    map.MapFileAddStaticLocal(calls, "main");
    map.MapFileAddAutoSymbol(index, "main", -4, true);
    rig.position.At("/w/prog.c", 50);
    map.MapFileAddAutoSymbol(argument, "f", 2, false);
}

TEST(MapFile, GoldenMapOfAProgram) {
    MapRig rig;
    symbol counter = MakeSymbol("counter", kKindStatic, 2, MakeAddr24(0, 0xBFFE), 2, 3);
    symbol calls = MakeSymbol("calls", kKindLocalStatic, 3, MakeAddr24(0, 0xBFFA), 4, 22);
    symbol index = MakeSymbol("i", kKindAuto, 2, 0, 2, 23);
    symbol argument = MakeSymbol("a_parameter_whose_name_is_long", kKindAuto, 9, 0, 12, 50);
    RecordGoldenProgram(rig, counter, calls, index, argument);

    const std::string expected = ReadWholeFile((TestDataDirectory() / "mapfile" / "golden.map").string());
    ASSERT_FALSE(expected.empty());
    const std::vector<std::string> want = Lines(expected);
    const std::vector<std::string> got = Lines(rig.Text());
    // Runs to the longer of the two, so a line too few or too many is reported with its number.
    for (std::size_t i = 0; i < std::max(want.size(), got.size()); ++i)
        EXPECT_EQ(i < got.size() ? got[i] : "<missing>", i < want.size() ? want[i] : "<extra>") << "line " << i + 1;

    // The same bytes reach the file, and the records are gone afterwards.
    TempFolder folder;
    // Opening again drops the records of the first pass; without it the program would be listed
    // twice.
    rig.map.MapFileOpen(folder.Path() + "prog.c");
    RecordGoldenProgram(rig, counter, calls, index, argument);
    rig.map.MapFileWrite(rig.View());
    EXPECT_EQ(ReadWholeFile(folder.Path() + "prog.map"), expected);
    EXPECT_TRUE(MapFileProbe::RootFunctionList(rig.map).empty());
    EXPECT_TRUE(MapFileProbe::DataSymbolList(rig.map).empty());
    EXPECT_EQ(MapFileProbe::CurrentMapEntry(rig.map), nullptr);
    // The copies were the list's own: the originals are untouched.
    EXPECT_STREQ(index.name, "i");
    EXPECT_EQ(index.value, 0);
}

// Root data grows downwards, so C000 to BF00 is 0x100 bytes. Xmem code is measured in physical
// addresses, where one bank is 0x1000 bytes: 10:E000 to 12:E010 is 2 * 0x1000 + 0x10 = 0x2010. The
// headers stand even in a map without records.
TEST(MapFile, HeadersHaveTheirWidths) {
    MapRig rig;
    const std::vector<std::string> lines = Lines(rig.Text());
    EXPECT_EQ(lines[1], "//Segment           Origin     Size");
    EXPECT_EQ(lines[2], "Root Code           00:0000    0012ab");
    EXPECT_EQ(lines[3], "Root Data           00:c000    000100");
    EXPECT_EQ(lines[4], "Xmem Code           10:e000    002010");
    const std::string functions =
        "//  Addr     Size   Function                        File                         Line Num";
    EXPECT_EQ(functions.size(), 89u);
    EXPECT_EQ(lines[10], functions);
}

// The graph starts from premain. main alone gives no tree, just the notice, which has to be the
// last thing in the text.
TEST(MapFile, CallGraphWithoutPremain) {
    MapRig rig;
    rig.Function("main", MakeAddr24(0, 0x100), MakeAddr24(0, 0x110), 5);
    const std::string text = rig.Text();
    const std::string ending = "// Function call graph.\r\nNo call graph information available.\r\n";
    ASSERT_GE(text.size(), ending.size());
    EXPECT_EQ(text.substr(text.size() - ending.size()), ending);
}

// premain calls g, g calls h and h calls g again. A name already on the path from the root is
// printed once more with the recursion mark and not followed, or the walk would never end. Each
// level is indented by three blanks.
TEST(MapFile, MutualCallsEndInRecursion) {
    MapRig rig;
    rig.Function("premain", MakeAddr24(0, 0x100), MakeAddr24(0, 0x110), 1);
    // A call may name a function that is recorded later.
    rig.map.MapFileAddCall("g");
    rig.Function("g", MakeAddr24(0, 0x110), MakeAddr24(0, 0x120), 2);
    rig.map.MapFileAddCall("h");
    rig.Function("h", MakeAddr24(0, 0x120), MakeAddr24(0, 0x130), 3);
    rig.map.MapFileAddCall("g");
    EXPECT_EQ(CallGraph(rig.Text()),
              (std::vector<std::string>{"premain", "   g", "      h", "         g->***recurses***"}));
}

TEST(MapFile, SizesParkReplaceAndIgnoreUnknownNames) {
    MapRig rig;
    MapFile& map = rig.map;
    rig.position.At("/w/prog.c", 10);
    map.MapFileAddFunction("first", MakeAddr24(0, 0x100), MapEntryKind::kCFunction);
    map.MapFileAddFunction("second", MakeAddr24(0, 0x100), MapEntryKind::kCFunction);
    // Both ends equal their starts, so neither function has a size yet; they wait at 0 for the
    // next function with code.
    map.MapFileSetFunctionEnd("first", MakeAddr24(0, 0x100));
    map.MapFileSetFunctionEnd("second", MakeAddr24(0, 0x100));
    // No entry has this name. Were the end given to a waiting function, first would have the size
    // 0x80.
    map.MapFileSetFunctionEnd("unknown", MakeAddr24(0, 0x180));
    EXPECT_EQ(MapFileProbe::RootFunctionList(map)[0]->size, 0);
    map.MapFileAddFunction("third", MakeAddr24(0, 0x100), MapEntryKind::kCFunction);
    // third gives 0x120 - 0x100 = 0x20, and the two functions waiting at the same address take it
    // too.
    map.MapFileSetFunctionEnd("third", MakeAddr24(0, 0x120));
    for (const auto& entry : MapFileProbe::RootFunctionList(map)) EXPECT_EQ(entry->size, 0x20) << entry->name;
    map.MapFileSetFunctionEnd("first", MakeAddr24(0, 0x140));  // a later end replaces the size
    EXPECT_EQ(MapFileProbe::RootFunctionList(map)[0]->size, 0x40);
    // An end in the window counts physically: 0F:F050 is 10:E050.
    map.MapFileAddFunction("far", MakeAddr24(0x10, 0xE000), MapEntryKind::kCFunction);
    // With 0x1000 bytes to a bank, 0F:F050 is 0x1E050 and 10:E000 is 0x1E000, so the size is 0x50;
    // the 16-bit offsets alone would give 0x1050.
    map.MapFileSetFunctionEnd("far", MakeAddr24(0x0F, 0xF050));
    EXPECT_EQ(MapFileProbe::XmemFunctionList(map)[0]->size, 0x50);
}

// The end goes to the first entry of the name, 0x210 - 0x100 = 0x110, where the second would have
// had 0x10. The second stays at 0, yet it is the current entry.
TEST(MapFile, FirstEntryOfANameKeepsTheIndex) {
    MapRig rig;
    rig.position.At("/w/prog.c", 10);
    rig.map.MapFileAddFunction("twice", MakeAddr24(0, 0x100), MapEntryKind::kCFunction);
    rig.map.MapFileAddFunction("twice", MakeAddr24(0, 0x200), MapEntryKind::kCFunction);
    rig.map.MapFileSetFunctionEnd("twice", MakeAddr24(0, 0x210));
    EXPECT_EQ(MapFileProbe::RootFunctionList(rig.map)[0]->size, 0x110);
    EXPECT_EQ(MapFileProbe::RootFunctionList(rig.map)[1]->size, 0);
    EXPECT_EQ(MapFileProbe::CurrentMapEntry(rig.map), MapFileProbe::RootFunctionList(rig.map)[1].get());
}

TEST(MapFile, PositionOfRecords) {
    MapRig rig;
    rig.position.At("/w/prog.c", 20);
    rig.map.MapFileAddFunction("fn", 0x100, MapEntryKind::kCFunction);
    rig.map.MapFileAddFunction("label", 0x100, MapEntryKind::kAssemblyLabel);
    rig.map.MapFileAddMacro("M");
    rig.position.Nowhere();
    rig.map.MapFileAddFunction("nowhere", 0x100, MapEntryKind::kCFunction);
    const auto& list = MapFileProbe::RootFunctionList(rig.map);
    EXPECT_EQ(list[0]->line, 20);
    EXPECT_EQ(list[1]->line, 20);
    EXPECT_EQ(MapFileProbe::MacroList(rig.map)[0]->line, 20);
    EXPECT_EQ(MapFileProbe::MacroList(rig.map)[0]->file, "/w/prog.c");
    EXPECT_EQ(list[2]->file, "");
    EXPECT_EQ(list[2]->line, 0);
    // A macro is neither indexed nor current.
    EXPECT_EQ(MapFileProbe::CurrentMapEntry(rig.map), list[2].get());
}

TEST(MapFile, CopiesKeepTheValueListAndOwnTheirName) {
    MapRig rig;
    // A symbol's value list lies behind it in the same block, so there is room for two values
    // here. Copying the struct alone would lose them.
    alignas(symbol) std::byte storage[sizeof(symbol) + 2 * sizeof(int16_t)] = {};
    symbol* table = new (storage) symbol(MakeSymbol("table", kKindLocalStatic, 2, 0xB000, 12, 9));
    table->valueCount = 2;
    table->Values()[0] = 2;
    table->Values()[1] = 3;
    rig.position.At("/w/prog.c", 9);
    rig.map.MapFileAddStaticLocal(*table, "main");
    // Changing the original after it was recorded shows that the copy stands alone: it keeps the
    // value 3 and its own name, made of function and symbol as "main:table".
    table->Values()[1] = 99;
    table->name = "changed";
    const DataSymbolRecord& record = MapFileProbe::DataSymbolList(rig.map).at(0);
    EXPECT_NE(&record.Symbol(), table) << "a copy, not the table's entry";
    EXPECT_STREQ(record.Symbol().name, "main:table");
    EXPECT_EQ(record.Symbol().Values()[0], 2);
    EXPECT_EQ(record.Symbol().Values()[1], 3);
    EXPECT_EQ(record.Symbol().address, 0xB000u);
    EXPECT_EQ(record.File(), "/w/prog.c");
}

// One file with what is known of it: a name is expected masked when the file is encrypted and the
// name is not documented.
struct MaskCase {
    const char* file;
    bool encrypted;
    bool documented;
    bool masked;
};

TEST(MapFile, MaskedNamesInEverySection) {
    const MaskCase cases[] = {
        {"/lib/SECRET.LIB", true, true, false},
        {"/lib/SECRET.LIB", true, false, true},
        {"/lib/PLAIN.LIB", false, false, false},
    };
    for (const MaskCase& c : cases) {
        MapRig rig;
        if (c.encrypted) rig.masking.encryptedFiles.insert(c.file);
        if (c.documented) {
            for (const char* name : {"premain", "hidden_label", "HIDDEN", "hidden_data"})
                rig.masking.documentedNames.insert(name);
        }
        rig.Function("premain", MakeAddr24(0, 0x100), MakeAddr24(0, 0x110), 1, c.file);
        rig.position.At(c.file, 5);
        rig.map.MapFileAddFunction("hidden_label", MakeAddr24(0, 0x110), MapEntryKind::kAssemblyLabel);
        rig.map.MapFileAddMacro("HIDDEN");
        symbol data = MakeSymbol("hidden_data", kKindStatic, 2, 0xB000, 2, 5);
        rig.map.MapFileAddGlobalSymbol(data);
        const std::string text = rig.Text();
        for (const char* name : {"premain", "hidden_label", "HIDDEN", "hidden_data"})
            EXPECT_EQ(text.find(name) == std::string::npos, c.masked) << c.file << " " << name;
        // 4 names plus the graph's node; the file column still shows the file.
        std::size_t count = 0;
        for (std::size_t at = text.find("####", 0); at != std::string::npos; at = text.find("####", at + 4)) ++count;
        EXPECT_EQ(count, c.masked ? 6u : (c.encrypted ? 1u : 0u)) << c.file;  // the notice has one too
        EXPECT_NE(text.find(ShortenMapPath(c.file)), std::string::npos);
        // rfind from position 0 tests the start of the text. The first case documents its names
        // and still has the notice, so a masked name is not what calls for it.
        EXPECT_EQ(text.rfind("Encrypted file symbols will show as \"####\"\r\n", 0) == 0, c.encrypted) << c.file;
    }
}

// The one record is a C function of an encrypted file: its name is masked, yet the text opens with
// the MMU section. The notice therefore needs another kind of record, as in the cases above.
TEST(MapFile, NoNoticeForAnEncryptedFunctionAlone) {
    MapRig rig;
    rig.masking.encryptedFiles.insert("/lib/SECRET.LIB");
    rig.Function("secret", MakeAddr24(0, 0x100), MakeAddr24(0, 0x110), 1, "/lib/SECRET.LIB");
    const std::string text = rig.Text();
    EXPECT_EQ(text.rfind("// Compilers view of MMU.", 0), 0u);
    EXPECT_NE(text.find("   ####   "), std::string::npos);
}

// The column shows the path from its last separator on, slash or backslash, and of that at most
// the last 31 characters. A bare name of 32 loses its first character; a last part that is too
// long loses its separator too.
TEST(MapFile, ShortenedPaths) {
    const std::pair<const char*, const char*> cases[] = {
        {"abcdefghijklmnopqrstuvwxyz012345", "bcdefghijklmnopqrstuvwxyz012345"},  // 32, no separator
        {"C:\\WORK\\MAIN.C", "\\MAIN.C"},
        {"/w/prog.c", "/prog.c"},
        {"prog.c", "prog.c"},
        {"/a/folder/whose/name/runs/past/the/column.c", "/column.c"},
        {"/x/a_file_name_longer_than_the_column_itself.c", "longer_than_the_column_itself.c"},
        {"", ""},
    };
    for (const auto& [file, shown] : cases) EXPECT_EQ(ShortenMapPath(file), shown) << file;
}

// Only a dot after the last separator starts an extension: "/w/proj.v2/main" has none and gains
// ".map", while "/w/prog.tar.c" loses just ".c". Backslashes come out as slashes.
TEST(MapFile, MapFileNames) {
    const std::pair<const char*, const char*> cases[] = {
        {"/w/prog.c", "/w/prog.map"},
        {"/w/proj.v2/main", "/w/proj.v2/main.map"},
        {"./prog", "./prog.map"},
        {"prog", "prog.map"},
        {"\\w\\proj.v2\\main", "/w/proj.v2/main.map"},
        {"/w/prog.tar.c", "/w/prog.tar.map"},
        {"", ""},
    };
    for (const auto& [source, map] : cases) EXPECT_EQ(MapFileName(source), map) << source;
}

// A map named after an empty path would be a relative name (".map"), written
// into the current directory: the case makes an empty folder the current one
// and finds it still empty.
TEST(MapFile, EmptyMainPathWritesNoFile) {
    TempFolder folder;
    folder.EnterSubfolder("work");
    MapRig rig;
    rig.map.MapFileOpen("");
    rig.Function("main", 0x100, 0x110, 2);
    // With no path there is nothing to write to, but the call still clears the records.
    rig.map.MapFileWrite(rig.View());
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path() + "work"));
    EXPECT_TRUE(MapFileProbe::RootFunctionList(rig.map).empty());
}

TEST(MapFile, UnwritableFolderKeepsTheOldMap) {
    TempFolder folder;
    const std::string old = folder.AddFile("ro/prog.map", "old map\r\n");
    // An ordinary user can make no new file in a folder without write permission, so the write
    // fails and the old map has to survive it.
    chmod((folder.Path() + "ro").c_str(), 0555);
    MapRig rig;
    rig.map.MapFileOpen(folder.Path() + "ro/prog.c");
    rig.Function("main", 0x100, 0x110, 2);
    rig.map.MapFileWrite(rig.View());
    // Given back before the checks, since files cannot be removed from a folder without write
    // permission.
    chmod((folder.Path() + "ro").c_str(), 0755);
    EXPECT_EQ(ReadWholeFile(old), "old map\r\n");
    EXPECT_TRUE(MapFileProbe::RootFunctionList(rig.map).empty());
    // The old map is the one entry left: a failed write leaves no temporary behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path() + "ro"),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(MapFile, OpenDropsEarlierRecordsAndReplacesTheFile) {
    TempFolder folder;
    folder.AddFile("prog.map", "old map\r\n");
    MapRig rig;
    rig.Function("stale", 0x100, 0x110, 2);
    rig.map.MapFileAddMacro("STALE");
    // A second opening, as the rig has already opened the map: functions, macros and the current
    // entry must go, or they would turn up in the next map.
    rig.map.MapFileOpen(folder.Path() + "prog.c");
    EXPECT_TRUE(MapFileProbe::RootFunctionList(rig.map).empty());
    EXPECT_TRUE(MapFileProbe::MacroList(rig.map).empty());
    EXPECT_EQ(MapFileProbe::CurrentMapEntry(rig.map), nullptr);
    EXPECT_EQ(ReadWholeFile(folder.Path() + "prog.map"), "old map\r\n");  // until the write
    rig.map.MapFileWrite(rig.View());
    const std::string text = ReadWholeFile(folder.Path() + "prog.map");
    EXPECT_EQ(text.rfind("// Compilers view of MMU.", 0), 0u);
    EXPECT_EQ(text.find("stale"), std::string::npos);
}

// Values are stored low byte first: 0x00010203 gives 03 02 01 00, and the 16-bit 0x1234 gives 34
// 12. The differing digits show a misplaced field as well as a swapped byte.
TEST(CompilerMmuView, BytesInRecordOrder) {
    CompilerMmuView view;
    view.rootCodeStart = 0x00010203;
    view.xdataEnd = 0x00ABCDEF;
    view.auxStackStart = 0x1234;
    view.watchCodeEnd = 0xBEEF;
    view.lineCount = 0x01020304;
    view.endTick = 0xFFFFFFFF;
    const auto bytes = view.ToBytes();
    EXPECT_EQ(bytes[0], 0x03);
    EXPECT_EQ(bytes[2], 0x01);
    EXPECT_EQ(bytes[28], 0xEF);
    EXPECT_EQ(bytes[30], 0xAB);
    EXPECT_EQ(bytes[32], 0x34);
    EXPECT_EQ(bytes[33], 0x12);
    EXPECT_EQ(bytes[50], 0xEF);
    EXPECT_EQ(bytes[51], 0xBE);
    EXPECT_EQ(bytes[52], 0x04);
    EXPECT_EQ(bytes[60], 0xFF);
    EXPECT_EQ(bytes[63], 0xFF);
    // endTick ends at byte 63; from there the record is zero up to kSize.
    for (std::size_t i = 64; i < CompilerMmuView::kSize; ++i) EXPECT_EQ(bytes[i], 0) << i;
}

}  // namespace
