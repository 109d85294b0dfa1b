/*
 * Checks the adapters behind the map file and the program symbol map against the parts they read:
 * an enciphered library and a description index, the operand record behind a type text, and the
 * parser's state and symbol table. It also checks that macro definitions reach the map. The
 * adapters keep references and look at the time of a call, so a test may fill an index or declare
 * a symbol after building them. Small local classes answer with fixed values or note what they
 * were given.
 */
#include "cc_mapsources.h"

#include <gtest/gtest.h>

#include "cc_crypt.h"
#include "cc_macro.h"
#include "codegen_fixture.h"
#include "enciphered_library.h"
#include "library_fixture.h"
#include "macro_reports.h"
#include "map_file_probe.h"
#include "temp_folder.h"
#include "recording_message_boxes.h"

namespace {

// The library side of masking: a real enciphered library file and a
// description index in which "twice" is described once, "both" twice.
class LibraryMasking : public ::testing::Test {
protected:
    LibraryMasking() {
        indexes.DescriptionIndex = std::make_unique<MLibMaster>(rig.links);
        Describe("/lib/one.lib", {"twice", "both"});
        Describe("/lib/two.lib", {"both"});
    }

    // Register comes last, when the library has its modules and names and is itself in the index.
    // Each function gets a module of its own, so a name given to two libraries has two
    // descriptions.
    void Describe(const std::string& path, std::initializer_list<const char*> functions) {
        auto* library = new MLibEntry(path, rig.links);
        for (const char* function : functions) {
            auto* description = new MModEntry(library);
            description->names.Put(new MVString(function));
            library->modules.Put(description);
        }
        indexes.DescriptionIndex->libraries.Put(library);
        library->Register(*indexes.DescriptionIndex, true);
    }

    LibraryTestRig rig;
    // Built after rig, whose links it takes, and before masking, which refers to it. The
    // constructor sets DescriptionIndex later still; masking sees it because it reads the member
    // at each call.
    LibraryIndexes indexes{rig.links};
    LibraryMapNameMasking masking{indexes};
    TempFolder folder;
};

TEST_F(LibraryMasking, EncryptedFilesAndDescribedNames) {
    const std::string plain = folder.AddFile("lib/Twice.c", "int twice(int value);\r\n");
    // Leaves an enciphered lib/Twice.lib beside the plain source. The last check shows that a file
    // that does not exist counts as not encrypted.
    WriteEncipheredCopy(plain, "key", "lib", "enciphered");
    EXPECT_TRUE(masking.IsEncryptedFile(folder.Path() + "lib/Twice.lib"));
    EXPECT_FALSE(masking.IsEncryptedFile(plain));
    EXPECT_FALSE(masking.IsEncryptedFile(folder.Path() + "missing.lib"));

    EXPECT_TRUE(masking.IsDocumentedName("twice"));
    EXPECT_FALSE(masking.IsDocumentedName("both"));  // two descriptions
    EXPECT_FALSE(masking.IsDocumentedName("none"));
}

TEST(LibraryMaskingWithoutIndex, NothingIsDocumented) {
    LibraryTestRig rig;
    LibraryIndexes indexes{rig.links};
    LibraryMapNameMasking masking{indexes};
    // DescriptionIndex was never set, so the answer is false before any lookup, and the names of
    // an encrypted file stay masked.
    EXPECT_FALSE(masking.IsDocumentedName("twice"));
}

// The type text comes from the operand record made from the symbol.
class ShowOperand : public StandInParsing {
public:
    // Writes the operand's fields in a fixed order, so one string comparison covers what
    // DataSymbolTypeText passed on: location, type, chain, name, value, first dimension or "-",
    // and " flags" if either flag is set.
    std::string FormatTypeText(const object& o) override {
        return std::to_string(o.location) + " " + std::to_string(o.type) + " " + std::to_string(o.typeChain) + " " +
               o.sym->name + " " + std::to_string(o.value) + " " + (o.dimensions ? std::to_string(o.dimensions[0]) : "-") +
               (o.lvalue || o.charInA ? " flags" : "");
    }
};

TEST(OperandTypeTextForTheMap, MadeFromTheSymbol) {
    CodeGenRig rig;
    ShowOperand parsing;
    CodeGenLinks links{.state = rig.state, .output = rig.output, .emission = rig.emission, .parsing = parsing,
                       .switches = rig.switches, .reporter = rig.reporter, .diagnostics = rig.diagnostics,
                       .bios = rig.bios, .tags = rig.tags, .symbols = rig.symbols};
    OperandQueries queries(links);
    OperandMapTypeText types(queries);

    alignas(symbol) std::byte storage[sizeof(symbol) + sizeof(int16_t)] = {};
    symbol* array = new (storage) symbol{};
    array->name = "main:table";
    array->kind = kKindAuto;
    array->type = 2;
    array->chain = 3;
    array->value = -6;
    array->valueCount = 1;
    array->Values()[0] = 10;
    EXPECT_EQ(types.DataSymbolTypeText(*array), "2 2 3 main:table -6 10");
    // The 10 still lies behind the symbol, but with a count of 0 the operand must get no
    // dimensions at all, hence the "-".
    array->valueCount = 0;
    EXPECT_EQ(types.DataSymbolTypeText(*array), "2 2 3 main:table -6 -");
}

// The preprocessor's macro definitions reach the map through its log.
TEST(MapFileAsMacroLog, DefinedMacrosAreListed) {
    struct Position : MapRecordPosition {
        const char* CurrentFileName() override { return "/w/prog.c"; }
        bool CurrentSourceLine(int32_t& line) override {
            line = 7;
            return true;
        }
    } position;
    struct NoMasking : MapNameMasking {
        bool IsEncryptedFile(const std::string&) override { return false; }
        bool IsDocumentedName(const char*) override { return false; }
    } masking;
    struct NoTypes : MapTypeText {
        std::string DataSymbolTypeText(symbol&) override { return {}; }
        int16_t DataSymbolSize(const symbol&) override { return 0; }
    } types;
    Addr24Window window;
    MapFile map(window, position, masking, types);
    RecordedReports reports;
    MacroDefinitions macros(reports, &map);
    macros.DefineMacro("BOARD", "1");
    ASSERT_EQ(MapFileProbe::MacroList(map).size(), 1u);
    EXPECT_EQ(MapFileProbe::MacroList(map)[0]->name, "BOARD");
    EXPECT_EQ(MapFileProbe::MacroList(map)[0]->line, 7);
    EXPECT_EQ(MapFileProbe::CurrentMapEntry(map), nullptr);
}

}  // namespace

namespace {

struct NumberReporter : SymbolReporter {
    std::vector<int> numbers;

protected:
    void VReportError(MessageId number, const std::string&) override { numbers.push_back(number); }
    void VReportSeriousWarning(MessageId number, const std::string&) override { numbers.push_back(number); }
    void VShowStatusBox(MessageId number, const std::string&) override { numbers.push_back(number); }
};

struct NoFileEnvironment : SymbolEnvironment {
    uint16_t CurrentLine() const override { return 1; }
    uint16_t CurrentColumn() const override { return 1; }
    const filenm_rec* CurrentCompiledFile() const override { return nullptr; }
    int16_t DeclaredSize(const symbol&) const override { return 2; }
};

TEST(ParserSourcesForTheSymbolMap, AttributesStorageClassAndExitSymbol) {
    const char_classes::Table classes = char_classes::English();
    NumberReporter reporter;
    NoFileEnvironment environment;
    SymbolTables tables{reporter, environment, classes};
    tables.SetUp(256, true);
    ParseState state;
    state.SetUpTables();
    state.FunctionAttributes = {1, 2, 3};
    state.StorageClassStack[0] = kStorageStatic;
    Addr24Window window;
    window.SetWindowPage(0xE);
    ParserProgramSymbolSources sources(state, tables);
    ProgramSymbolMap map(window, sources, reporter);

    // __xexit__ is not declared yet, so the search fails and 3037 is reported. The second reset
    // finds it, takes its address and adds no report, so the count stays 1.
    map.ResetProgramSymbols();
    EXPECT_EQ(reporter.numbers, std::vector<int>{3037});
    symbol* exit = tables.DeclareSymbol("__xexit__", 0, 2, 0, kKindStatic, nullptr, 0);
    ASSERT_NE(exit, nullptr);
    exit->address = 0x1234;
    map.ResetProgramSymbols();
    EXPECT_EQ(map.ProgramExitAddress, 0x1234);
    EXPECT_EQ(reporter.numbers.size(), 1u);

    // Attributes and storage class are not among the arguments: the map asks sources for them,
    // which reads the parse state.
    const FunctionRange& range = map.AddFunctionRange(4, 1, 0x100, 0x100, 0x120, 0xBF00, "main");
    EXPECT_EQ(range.attributes.first, 1);
    EXPECT_EQ(range.attributes.third, 3);
    EXPECT_EQ(range.storageClass, kStorageStatic);
}

}  // namespace
