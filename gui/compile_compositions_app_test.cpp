// The compile as each program puts it together, seam by seam: vlwcc's (the
// compile of a tool without a board) and vlwd's (the assembled application).
// Each row names a seam, the part each composition must hand it, and, where
// that part does nothing, why nothing is right there. A part that stands in
// for a real one (its class named No..., Plain..., Fixed..., Silent... or
// Null...) is accepted only in a row that gives its reason, so a stand-in
// put into a compile's composition fails here.
#include <cxxabi.h>

#include <QApplication>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <typeinfo>

#include "app_start_rig.h"
#include "boardless_compile.h"
#include "compile_driver_probe.h"
#include "compile_session_probe.h"
#include "compiler_probe.h"
#include "composition_probe.h"
#include "function_help.h"
#include "main_frame.h"
#include "map_file_probe.h"
#include "recording_message_boxes.h"
#include "rom_listing_probe.h"
#include "temp_folder.h"
#include "vlwapp.h"

namespace compile_compositions_test {

// The class of the object a seam holds, as its source names it.
std::string ClassOf(const std::type_info& type) {
    // A non-zero status means the demangler gave no name. The mangled name is returned then, so a
    // failure shows up as a mismatch in a row instead of a null string.
    int status = 0;
    // The demangler allocates its result with malloc, so the pointer's deleter has to be free, not
    // delete.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                std::free);
    return status == 0 ? std::string(name.get()) : std::string(type.name());
}

// typeid of a reference gives the class of the actual object only when Seam is polymorphic. For a
// class without virtual functions it would give the declared type, and a row would pass whatever
// part was put in.
template <typename Seam>
std::string Holds(Seam& part) {
    return ClassOf(typeid(part));
}

// The class name without its enclosing scopes.
std::string PlainName(const std::string& name) {
    // The last "::" decides: "BoardlessCompile::Absent::NoBoard" gives "NoBoard", and a name
    // without scopes comes back whole.
    const std::size_t colon = name.rfind("::");
    return colon == std::string::npos ? name : name.substr(colon + 2);
}

// Judges by the last part of the name alone, so an enclosing scope that starts with one of the
// prefixes does not count.
bool NamedAsAStandIn(const std::string& name) {
    const std::string plain = PlainName(name);
    for (const char* prefix : {"No", "Plain", "Fixed", "Silent", "Null"}) {
        const std::size_t n = std::string(prefix).size();
        // A capital must follow the prefix: "NoLink" counts, while a word such as "Normal" does
        // not, since its third letter is small. The size test comes first so that plain[n] exists,
        // and the cast keeps isupper defined for negative chars.
        if (plain.size() > n && plain.compare(0, n, prefix) == 0 && std::isupper(static_cast<unsigned char>(plain[n])))
            return true;
    }
    return false;
}

// One composition as a row reads it.
struct Composed {
    // Held by reference, so the composition under test must outlive the row checks.
    CompileSession& session;
    vlwApp* app = nullptr;  // vlwd's only

    Compiler& TheCompiler() { return CompileSessionProbe::CompilerOf(session); }
    CompileDriver& Driver() { return CompileSessionProbe::DriverOf(session); }
};

// What a composition must hand a seam: the class, and why a part that does
// nothing is right there (empty for a real part).
struct Expected {
    std::string part;
    // The default lets a row with a real part give the class name alone.
    std::string reason{};
};

// The two columns sit side by side, so one lookup serves both programs and a difference between
// them is visible in the row.
struct SeamRow {
    const char* seam;
    std::function<std::string(Composed&)> holds;
    Expected vlwcc;
    Expected vlwd;
};

// Serves both as a lookup's answer and as the expected text, and cannot equal a class name. It
// must stay above kSeams, whose initializers copy it: objects in one source file are constructed
// in order.
const std::string kNotThere = "(no such seam)";

// The names are compared as whole strings with what the demangler prints, scopes and "(anonymous
// namespace)" included. Moving a class to another scope therefore means changing its row.
const SeamRow kSeams[] = {
    {"the board the compile reads",
     [](Composed& c) { return Holds(c.TheCompiler().Links().board); },
     {"BoardlessCompile::Absent::NoBoard",
      "vlwcc has no board: its targetless build takes the board's values from its configuration, and a read "
      "would be a fault"},
     {"(anonymous namespace)::RequestsBoardInfo"}},
    {"the link the driver sends the board its bytes over",
     [](Composed& c) { return Holds(CompileDriverProbe::Link(c.Driver())); },
     {"BoardlessCompile::Absent::NoLink",
      "vlwcc has no board: its images go to files, and a call of the link would be a fault"},
     {"(anonymous namespace)::RequestsTargetLink"}},
    {"the progress box of the compile's status lines",
     [](Composed& c) {
         // This seam is a pointer and may be null. "(none)" turns that into a mismatch, where
         // typeid of a dereferenced null would throw.
         vl::ProgressText* progress = CompositionProbe::Progress(c.TheCompiler().frontEnd.status);
         return progress ? Holds(*progress) : std::string("(none)");
     },
     {"BoardlessCompile::Absent::NoProgressBox", "vlwcc shows no box: its status lines go nowhere"},
     {"cDialogControl"}},
    {"the progress box the driver polls and writes to",
     [](Composed& c) { return Holds(CompileDriverProbe::Progress(c.Driver())); },
     {"BoardlessCompile::Absent::NoProgressBox", "vlwcc shows no box and can be given no Cancel"},
     {"cDialogControl"}},
    {"the statement line table",
     [](Composed& c) {
         Compiler& compiler = c.TheCompiler();
         CompileRunFlags& run = CompilerProbe::RunFlags(compiler);
         // Which table is current depends on this flag, so the row sets it and does not rely on
         // what an earlier step left.
         run.watchCompile = false;
         return Holds(CompositionProbe::CurrentLines(CompilerProbe::StatementLines(compiler)));
     },
     {"(anonymous namespace)::SessionLineTable"},
     {"(anonymous namespace)::SessionLineTable"}},
    {"the statement line table during a watch compile",
     [](Composed& c) {
         Compiler& compiler = c.TheCompiler();
         CompileRunFlags& run = CompilerProbe::RunFlags(compiler);
         run.watchCompile = true;
         // The name is taken while the flag is still set; asking after the reset would give the
         // session's table.
         const std::string held = Holds(CompositionProbe::CurrentLines(CompilerProbe::StatementLines(compiler)));
         // Both rows act on the same live compiler, so the flag is cleared for the rows that
         // follow.
         run.watchCompile = false;
         return held;
     },
     {"NoLineTable", "a watch expression's code is no statement of the program: the program's table stays as it is"},
     {"NoLineTable", "a watch expression's code is no statement of the program: the program's table stays as it is"}},
    {"the editors the sources are read from",
     [](Composed& c) { return Holds(CompositionProbe::Editors(CompilerProbe::LineSources(c.TheCompiler()))); },
     {"DiskSourceEditors"},
     {"vlwApp::CompilerEditors"}},
    {"the map file's name masking",
     [](Composed& c) { return Holds(MapFileProbe::Masking(c.TheCompiler().mapFile)); },
     {"LibraryMapNameMasking"},
     {"LibraryMapNameMasking"}},
    {"the memory map's board and link flags",
     [](Composed& c) {
         // The driver itself is expected to answer for the flags, so the class named here is
         // CompileDriver and no separate part.
         return Holds(CompositionProbe::BoardFlags(CompileDriverProbe::MapBuilder(c.Driver())));
     },
     {"CompileDriver"},
     {"CompileDriver"}},
    {"the BIOS root code a flash image compiled to files begins with",
     [](Composed& c) {
         // Compares addresses, not contents: a copy holding equal bytes would still answer "other
         // bytes".
         const bool kept = &RomListingProbe::BiosRootCode(CompileDriverProbe::Listing(c.Driver())) ==
                           &CompileDriverProbe::Images(c.Driver()).BiosRootImage();
         return kept ? std::string("the BIOS bytes the image writer kept") : std::string("other bytes");
     },
     {"the BIOS bytes the image writer kept"},
     {"the BIOS bytes the image writer kept"}},
    {"the HL look-back's instruction decoder",
     [](Composed& c) { return Holds(c.TheCompiler().compilers.mover.Decoder()); },
     {"DisassemblerDecoder"},
     {"DisassemblerDecoder"}},
    {"the inline assembler's jumps and calls",
     [](Composed& c) { return Holds(CompositionProbe::Transfers(c.TheCompiler().assembler)); },
     {"Compiler::CodeGeneratorTransfers"},
     {"Compiler::CodeGeneratorTransfers"}},
    {"the inline assembler's parser services",
     [](Composed& c) { return Holds(CompositionProbe::ParserServices(c.TheCompiler().assembler)); },
     {"Compiler::AsmParser"},
     {"Compiler::AsmParser"}},
    {"the costatement a firsttime function's call takes the data block from",
     [](Composed& c) { return Holds(CompositionProbe::CallsCostate(c.TheCompiler().compilers)); },
     {"WaitfordoneServices"},
     {"WaitfordoneServices"}},
    {"the size the symbol tables give a declared object",
     [](Composed& c) { return Holds(CompositionProbe::Environment(c.TheCompiler().symbols)); },
     {"Compiler::DeclaredSymbolServices"},
     {"Compiler::DeclaredSymbolServices"}},
    {"the function lookup of the debugger windows",
     [](Composed& c) {
         // Must come before the lookup, which dereferences app; vlwcc's composition leaves it
         // null.
         if (!c.app) return kNotThere;
         return Holds(CompositionProbe::Lookup(*c.app->Parts().debuggerWindows));
     },
     {kNotThere},
     {"FunctionHelp"}},
};

// Checks each row against one composition; `which` picks the column.
void CheckSeams(const char* program, Composed composed, Expected SeamRow::*which) {
    for (const SeamRow& row : kSeams) {
        SCOPED_TRACE(std::string(program) + ": " + row.seam);
        const Expected& expected = row.*which;
        const std::string held = row.holds(composed);
        // EXPECT, not ASSERT, so one wrong seam does not hide the rows after it.
        EXPECT_EQ(held, expected.part);
        // Tests the class found, not the one expected. "NoBoard" without a reason fails even when
        // the row names it correctly, while "(no such seam)" matches no prefix and needs none.
        if (NamedAsAStandIn(held)) {
            EXPECT_FALSE(expected.reason.empty()) << held << " stands in for a real part without a reason";
        }
    }
}

class CompileCompositions : public ::testing::Test {
protected:
    TempFolder folder_;
};

TEST_F(CompileCompositions, VlwccHandsEachSeamItsPart) {
    // These locals are declared before the compile that is built from them, so they are destroyed
    // after it.
    FrontEndSettings settings;
    CompilerSettings config;
    CommunicationSettings communication;
    ProjectOptions project;
    EnvironmentOwner environment{communication, project};
    vl::RecordingMessageBoxes boxes;
    BoardlessCompile compile({.settings = settings,
                              .config = config,
                              .environment = environment,
                              .boxes = boxes,
                              .programDirectory = folder_.Path()});
    // app keeps its null default, which makes the debugger window row answer kNotThere.
    CheckSeams("vlwcc", {.session = compile.Session()}, &SeamRow::vlwcc);
}

TEST_F(CompileCompositions, VlwdHandsEachSeamItsPart) {
    const std::string program = folder_.Path() + "program/";
    CopyInstallTree(VLW_INSTALL_TREE, program);
    folder_.AddFile("program/vlwd", "program");
    vl::FakeLinkClock clock;
    MemoryLinkFactory factory;
    vl::RecordingMessageBoxes boxes;
    vl::AppStart start = AppStartIn(folder_, program, clock);
    // The link factory and the message boxes are set before the application is constructed from
    // start.
    start.linkFactory = &factory;
    start.boxes = &boxes;
    vlwApp app(start, std::make_unique<NoBoardStartup>());
    ASSERT_TRUE(app.InitInstance());
    CheckSeams("vlwd", {.session = app.Parts().session, .app = &app}, &SeamRow::vlwd);

    // The parts the application made are the ones handed over, not copies.
    Compiler& compiler = CompileSessionProbe::CompilerOf(app.Parts().session);
    // The rows compare class names only, so a second object of the right class would pass them.
    // Comparing addresses rules that out.
    EXPECT_EQ(CompositionProbe::Progress(compiler.frontEnd.status), &app.Parts().progress);
    // The cast gives both sides the same pointer type, with the address adjusted if the base does
    // not lie at the object's start.
    EXPECT_EQ(&CompositionProbe::Lookup(*app.Parts().debuggerWindows),
              static_cast<FunctionLookup*>(app.Parts().functionHelp));
    app.TermInstance();
}

}  // namespace compile_compositions_test
