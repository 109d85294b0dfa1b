// What the environment hands the compiler, as a user meets it: the assembled
// application over a copy of the install tree, compiling through its
// commands with the real compiler (the targetless compile, no board): the
// "Include RST 28" option, the project's defines and the debug kernel's
// macros, a library modified in an open editor, and the extra letters of a
// language module.
#include <QApplication>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

#include "app_start_rig.h"
#include "cc_lib.h"
#include "command_ids.h"
#include "compile_session_probe.h"
#include "extra_letters.h"
#include "langmodule.h"
#include "main_frame.h"
#include "main_window.h"
#include "message_ids.h"
#include "msgbox.h"
#include "projects.h"
#include "resources.h"
#include "shell_editors.h"
#include "target_comm_rig.h"
#include "temp_folder.h"
#include "text_edit.h"
#include "text_message.h"
#include "textpos.h"
#include "vlwapp.h"
#include "vlwd_start.h"
#include "shell_editors_probe.h"

namespace fs = std::filesystem;

namespace compile_handover_app_test {

class CompileHandOver : public ::testing::Test {
protected:
    CompileHandOver() {
        program_ = folder_.Path() + "program/";
        CopyInstallTree(VLW_INSTALL_TREE, program_);
        folder_.AddFile("program/vlwd", "program");
    }
    ~CompileHandOver() override {
        if (app_) app_->TermInstance();
        vl::SetExtraLetterTable(nullptr);  // no test leaves a module's letters behind
    }

    // The application as the program starts it (after start-up has bound
    // the language module's hooks).
    void Start() {
        vl::AppStart start = AppStartIn(folder_, program_, clock_);
        start.linkFactory = &factory_;
        start.boxes = &boxes_;
        // The memory link plays no loader: start-up loads no BIOS.
        app_ = std::make_unique<vlwApp>(start, std::make_unique<NoBoardStartup>());
        ASSERT_TRUE(app_->InitInstance());
    }

    cMainFrame& Frame() { return *app_->Parts().frame; }
    void Trigger(int id) {
        Frame().Actions().Refresh();
        ASSERT_TRUE(Frame().Actions().Action(id)->isEnabled()) << id;
        Frame().Actions().Trigger(id);
        QApplication::processEvents();
    }
    cTextEdit& Open(const std::string& path) {
        app_->Parts().main->OpenFile(path.c_str());
        QApplication::processEvents();
        auto* editor = dynamic_cast<cTextEdit*>(app_->Parts().main->GetEditor(path.c_str(), 0));
        EXPECT_NE(editor, nullptr) << path;
        return *editor;
    }
    // Compiles the program in an editor with the targetless compile and
    // answers the message window's rows, one per line.
    std::string CompileTargetless(const std::string& program) {
        Open(program);
        boxes_.shown.clear();
        Trigger(vl::kCmCompileTargetless);
        auto* messages = Frame().findChild<cTextMessage*>();
        std::string rows;
        if (messages)
            for (const std::string& row : ShellEditorsProbe::Messages(*app_->Parts().editors).Rows()) rows += row + "\n";
        return rows;
    }
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> texts;
        for (const vl::MessageBoxRequest& box : boxes_.shown) texts.push_back(box.text);
        return texts;
    }

    TempFolder folder_;
    std::string program_;
    // The memory link's replies time out only when a test advances it.
    vl::FakeLinkClock clock_;
    MemoryLinkFactory factory_;
    vl::RecordingMessageBoxes boxes_;
    std::unique_ptr<vlwApp> app_;
};

// Where the map file places a function: its start and size.
struct MappedFunction {
    unsigned start = 0;
    unsigned size = 0;
};
MappedFunction FindInMap(const std::string& mapPath, const std::string& name) {
    std::ifstream in(mapPath);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string address, size, word;
        if (!(words >> address >> size >> word) || word != name) continue;
        return {static_cast<unsigned>(std::stoul(address, nullptr, 16)), static_cast<unsigned>(std::stoul(size))};
    }
    return {};
}

// The code bytes the listing gives for one function (its "page:address[count]
// -> bytes" lines and their continuations), so that a byte value elsewhere in
// the image (the start-up code's time stamp, a checksum) cannot be taken for
// the function's own.
std::vector<std::string> FunctionBytes(const std::string& listingPath, const MappedFunction& function) {
    std::ifstream in(listingPath);
    std::vector<std::string> bytes;
    unsigned address = 0;
    for (std::string line; std::getline(in, line);) {
        const std::size_t arrow = line.find("->");
        if (arrow != std::string::npos) {
            const std::size_t colon = line.find(':');
            address = colon < arrow ? static_cast<unsigned>(std::stoul(line.substr(colon + 1), nullptr, 16)) : ~0u;
        } else if (line.empty() || line[0] != ' ') {
            address = ~0u;  // the trailer
            continue;
        }
        std::istringstream words(arrow == std::string::npos ? line : line.substr(arrow + 2));
        for (std::string word; words >> word; ++address)
            if (address >= function.start && address - function.start < function.size) bytes.push_back(word);
    }
    return bytes;
}

// "Include RST 28", set through its menu command, decides whether the
// program gets debug code: off, "DEBUG_RST" is 0, "#debug" acts as
// "#nodebug" and no statement starts with the restart (byte EF); on, all
// three come back.
TEST_F(CompileHandOver, IncludeRst28DecidesTheDebugCodeOfTheCompile) {
    Start();
    // The compiler's setting "ccsvrm" keeps the listing beside the program
    // (the environment's dialogs have no switch for it).
    CompileSessionProbe::CompilerOf(app_->Parts().session).Links().config.ccsvrm = 1;
    const std::string source = folder_.AddFile("work/prog.c",
                                               "int counter;\n"
                                               "#debug\n"
                                               "main()\n"
                                               "{\n"
                                               "#if DEBUG_RST\n"
                                               "#warns \"restarts on\"\n"
                                               "#else\n"
                                               "#warns \"restarts off\"\n"
                                               "#endif\n"
                                               "    counter = 41;\n"
                                               "    counter = 42;\n"
                                               "}\n");
    for (bool includeRst : {false, true, false}) {
        SCOPED_TRACE(includeRst);
        if (app_->Parts().options.IncludeRst() != includeRst) Trigger(vl::kCmToggleIncludeRst);
        ASSERT_EQ(app_->Parts().options.IncludeRst(), includeRst);
        const std::string rows = CompileTargetless(source);
        EXPECT_EQ(rows.find("restarts on") != std::string::npos, includeRst) << rows;
        EXPECT_EQ(rows.find("restarts off") != std::string::npos, !includeRst) << rows;
        EXPECT_EQ(rows.find("error"), std::string::npos) << rows;
        const MappedFunction main = FindInMap(folder_.Path() + "work/prog.map", "main");
        ASSERT_NE(main.size, 0u);
        const std::vector<std::string> bytes = FunctionBytes(folder_.Path() + "work/prog.rom", main);
        ASSERT_FALSE(bytes.empty());
        EXPECT_EQ(std::count(bytes.begin(), bytes.end(), "ef") != 0, includeRst);
    }
}

// The project's Defines line (as its dialog leaves it) and the debug kernel's
// macros from the project's debugger options reach a program compiled from
// the environment.
TEST_F(CompileHandOver, TheProjectsDefinesAndTheDebugKernelsMacrosReachTheProgram) {
    Start();
    TVLProject* project = app_->Parts().currentProject;
    ASSERT_NE(project, nullptr);
    const std::string defines = "FEATURE = 3; FLAG";
    ASSERT_TRUE(project->AskYesNo(defines));
    project->SetDefinesText(defines);
    ProjectOptions& options = app_->Parts().project;
    options.EnableWatchExpressions = 1;
    options.EnableBreakpoints = 0;
    options.MaxBreakpoints = 7;
    const std::string source = folder_.AddFile("work/defined.c",
                                               "main()\n"
                                               "{\n"
                                               "#if FEATURE == 3\n"
                                               "#warns \"feature 3\"\n"
                                               "#endif\n"
                                               "#ifdef FLAG\n"
                                               "#warns \"flag\"\n"
                                               "#endif\n"
                                               "#if _DK_MAX_BREAKPOINTS_ == 7 && _DK_ENABLE_WATCHEXPRESSIONS_\n"
                                               "#warns \"kernel watches\"\n"
                                               "#endif\n"
                                               "#if _DK_ENABLE_BREAKPOINTS_\n"
                                               "#warns \"kernel breakpoints\"\n"
                                               "#endif\n"
                                               "}\n");
    const std::string rows = CompileTargetless(source);
    EXPECT_NE(rows.find("feature 3"), std::string::npos) << rows;
    EXPECT_NE(rows.find("flag"), std::string::npos) << rows;
    EXPECT_NE(rows.find("kernel watches"), std::string::npos) << rows;
    EXPECT_EQ(rows.find("kernel breakpoints"), std::string::npos) << rows;
    EXPECT_EQ(rows.find("error"), std::string::npos) << rows;
}

// A library with unsaved changes in an editor: the compile says so (810)
// and compiles the library's file, not the editor's broken text.
TEST_F(CompileHandOver, ALibraryModifiedInAnEditorIsToldAndCompiledFromItsFile) {
    Start();
    const std::string library = program_ + "lib/Serial.lib";
    cTextEdit& editor = Open(library);
    editor.Editor().SetCaret(PackPosition(0, 0));
    editor.Editor().InsertText("this is no C;\n");
    ASSERT_TRUE(editor.IsModified());
    const std::string source = folder_.AddFile("work/serial.c",
                                               "#use \"Serial.lib\"\n"
                                               "main()\n"
                                               "{\n"
                                               "    serAputc(65);\n"
                                               "}\n");
    const std::string rows = CompileTargetless(source);
    const std::string told = FormatNumbered(kMsgLibraryModifiedInEditor, UpperCased(library));
    const std::vector<std::string> texts = BoxTexts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), told), texts.end()) << testing::PrintToString(texts);
    EXPECT_EQ(rows.find("error"), std::string::npos) << rows;
    EXPECT_TRUE(fs::exists(folder_.Path() + "work/serial.bin"));
    EXPECT_TRUE(editor.IsModified()) << "the editor's text stays as it was";
}

// A language module that makes "$" a letter: identifiers may hold it in the
// programs the environment compiles. Without the module it is no letter.
TEST_F(CompileHandOver, ALanguageModulesExtraLettersAreLettersOfIdentifiers) {
    const std::string source = folder_.AddFile("work/letters.c",
                                               "int price$;\n"
                                               "main()\n"
                                               "{\n"
                                               "    price$ = 5;\n"
                                               "}\n");
    std::array<unsigned char, 256> letters{};
    letters['$'] = 1;
    ASSERT_TRUE(vl::WriteLanguageModule(program_ + "OTHER.DLL", {{1111, "other"}}, &letters));
    std::unique_ptr<vl::LanguageModule> module = vl::LanguageModule::Load(program_ + "OTHER.DLL");
    ASSERT_TRUE(module);
    vl::BindModuleHooks(boxes_, *module);
    Start();
    std::string rows = CompileTargetless(source);
    EXPECT_EQ(rows.find("error"), std::string::npos) << rows;
    EXPECT_TRUE(fs::exists(folder_.Path() + "work/letters.bin"));

    app_->TermInstance();
    app_.reset();
    vl::FreeApplicationGlobals();  // as at exit: the module's letters go
    fs::remove(folder_.Path() + "work/letters.bin");
    Start();
    rows = CompileTargetless(source);
    EXPECT_NE(rows.find("error"), std::string::npos) << rows;
}

}  // namespace compile_handover_app_test
