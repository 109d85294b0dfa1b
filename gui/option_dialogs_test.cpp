/*
 * Drives the option dialogs through their real widgets, found by control name, and checks what
 * reaches the settings, the project file and the host. The rigs own the objects that the dialogs
 * refer to, so a rig has to outlive its dialogs. Most tests follow one path: set the stored
 * values, open a dialog, change widgets, then close with OK or Cancel and compare the stored
 * values. Dialogs are often run twice over the same data, so that anything leaking from a
 * cancelled run would upset the second one. The range bar tests check the scroller alone, without
 * a dialog around it.
 */
#include "option_dialogs.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "option_test_support.h"
#include "project_fixture.h"
#include "resources.h"
#include "screenshot.h"

namespace option_dialogs_test {

using vl::test::ArrowDown;
using vl::test::ArrowUp;
using vl::test::Control;
using vl::test::RecordingHost;
using vl::test::ScriptedChoosers;

// The macro definitions dialog the compiler options dialog opens (button 106).
cDefines& DefinesOf(cDlgCCOpt& dialog) { return *dialog.findChild<cDefines*>(); }

// The reference is bound to a member of ide, so ide must stay declared first: members are
// initialised in the order of their declaration.
struct SettingsRig {
    vl::test::IdeSettingsRig ide{"option_settings.reg"};
    vl::IdeSettings& settings = ide.settings;
};

// A refused tab size raises no objection: the dialog closes, the old size stays, and the other
// options on the form are still stored.
TEST(EditorOptions, OnlyAWholePositiveNumberSetsTheTabSize) {
    SettingsRig rig;
    struct Case {
        const char* text;
        int expected;  // 0: unchanged
    };
    // Blanks around the number are accepted, so " 12 " gives 12, while zero, a sign or a trailing
    // letter leaves the size at 3.
    const Case cases[] = {{"0", 0}, {"ab", 0}, {"-3", 0}, {"8a", 0}, {"8", 8}, {" 12 ", 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        RecordingHost host;
        cDlgEdOpt dialog(nullptr, host, rig.settings);
        EXPECT_EQ(Control<QLineEdit>(dialog, "edit101").text(), "3");
        Control<QLineEdit>(dialog, "edit101").setText(c.text);
        Control<QCheckBox>(dialog, "check102").setChecked(false);
        // The dialog must be visible before the click, or the check that OK has closed it would
        // pass without proving anything.
        dialog.show();
        Control<QPushButton>(dialog, "ok").click();
        EXPECT_FALSE(dialog.isVisible()) << "always closes";
        EXPECT_EQ(host.tabSize, c.expected ? c.expected : 3);
        EXPECT_EQ(rig.settings.autoIndent, 0);
        // The rig is shared by all the cases, unlike the host, so the flag is set again to let the
        // next round see it being cleared.
        rig.settings.autoIndent = 1;
        if (c.expected == 8) {
            EXPECT_SCREENSHOT(dialog, "option_editor");
        }
    }
}

// The order of the members matters: the project is made from the fixture, so it is built after it
// and destroyed before it.
struct CompilerRig : SettingsRig {
    ProjectFixture fixture;
    std::unique_ptr<TVLProject> project = fixture.Project("p.vlp", "[Files]\r\n");
    RecordingHost host;
    ScriptedChoosers choosers;
    // The links are references into this rig, not copies, so what a dialog stores through them can
    // be read back from the fixture afterwards.
    CompilerOptionLinks Links() {
        return {.compiler = fixture.compiler,
                .project = *project,
                .options = fixture.options,
                .files = fixture.files,
                .frontEnd = fixture.frontEnd,
                .settings = settings,
                .boxes = fixture.boxes};
    }
    // Reads the raw bytes of the project file, with no translation of line ends, so that two
    // readings can be compared exactly. A file that can't be opened gives an empty string.
    std::string ProjectFile() const {
        std::ifstream in(fixture.PathOf("p.vlp"), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST(CompilerOptions, OkStoresEveryValue) {
    CompilerRig rig;
    // Starts from the opposite of the expected 0, so the check below shows that OK really wrote
    // the field.
    rig.fixture.compilerSettings.romc = 1;
    rig.project->DefinesText = "OLD=1";
    cDlgCCOpt dialog(nullptr, rig.host, rig.choosers, rig.Links());
    Control<QRadioButton>(dialog, "radio103").setChecked(true);
    Control<QCheckBox>(dialog, "check104").setChecked(true);
    Control<QRadioButton>(dialog, "radio107").setChecked(true);
    Control<QCheckBox>(dialog, "check118").setChecked(true);
    Control<QRadioButton>(dialog, "radio125").setChecked(true);
    Control<QRadioButton>(dialog, "radio110").setChecked(true);
    Control<QLineEdit>(dialog, "edit116").setText("10");
    Control<QLineEdit>(dialog, "edit111").setText("7");
    // The defines dialog: OK with a good text.
    DefinesOf(dialog).findChild<QPlainTextEdit*>("edit101")->setPlainText("A=1\nB");
    // Accepting the inner dialog only settles its own text. The project receives it when the OK of
    // the compiler dialog is clicked below.
    DefinesOf(dialog).accept();
    dialog.show();
    EXPECT_SCREENSHOT(dialog, "option_compiler");
    Control<QPushButton>(dialog, "ok").click();
    EXPECT_FALSE(dialog.isVisible());

    const CompilerSettings& s = rig.fixture.compilerSettings;
    EXPECT_EQ(s.warn, 1);
    EXPECT_EQ(s.index, 1);
    EXPECT_EQ(s.size, 1);
    EXPECT_EQ(s.tcdmtn, 1);
    EXPECT_EQ(s.romc, 0);
    EXPECT_EQ(rig.fixture.options.InRam, 1);
    EXPECT_EQ(rig.fixture.options.RestrictWatchExpressions, 1);
    // Of the two limits typed above, the errors limit is stored as it stands.
    EXPECT_EQ(rig.fixture.frontEnd.MaxErrors, 10);
    // The form has one box for warnings but two limits are stored: the 7 typed above appears as 3
    // serious and 4 trivial, which add up to it.
    EXPECT_EQ(rig.fixture.frontEnd.MaxSeriousWarnings, 3);
    EXPECT_EQ(rig.fixture.frontEnd.MaxTrivialWarnings, 4);
    // No box was set to 19. It equals the 10 errors and 7 warnings typed above plus 2.
    EXPECT_EQ(rig.settings.maxRows, 19);
    // OK also writes the project file, so these two values are read from there and not from the
    // structures in memory.
    EXPECT_EQ(rig.fixture.Value("p.vlp", "Compiler Options", "All Serious None"), "S");
    EXPECT_EQ(rig.fixture.Value("p.vlp", "Compiler Options", "RTC Indices"), "1");
    EXPECT_EQ(rig.project->DefinesText, "A=1\nB");
    EXPECT_NE(rig.ProjectFile().find("[DEFINES]"), std::string::npos);
}

// The limits must be checked before anything is stored. Values that are fine in themselves are
// changed along with the bad one, so a store made too early would show in the options, the
// compiler settings, the file or the host. 0 and 101 lie just outside the accepted range of 1 to
// 100.
TEST(CompilerOptions, ALimitOutOfRangeKeepsTheDialogOpenAndChangesNothing) {
    for (const char* errors : {"0", "101"}) {
        SCOPED_TRACE(errors);
        CompilerRig rig;
        const std::string fileBefore = rig.ProjectFile();
        const ProjectOptions optionsBefore = rig.fixture.options;
        const int16_t warnBefore = rig.fixture.compilerSettings.warn;
        cDlgCCOpt dialog(nullptr, rig.host, rig.choosers, rig.Links());
        Control<QRadioButton>(dialog, "radio125").setChecked(true);
        Control<QCheckBox>(dialog, "check113").setChecked(true);
        Control<QRadioButton>(dialog, "radio110").setChecked(true);
        // Picks a button that differs from the present level: radio102 if the level is already 2,
        // otherwise radio101. Choosing the present level again would hide an early store.
        Control<QRadioButton>(dialog, warnBefore == 2 ? "radio102" : "radio101").setChecked(true);
        Control<QLineEdit>(dialog, "edit116").setText(errors);
        dialog.show();
        Control<QPushButton>(dialog, "ok").click();
        EXPECT_TRUE(dialog.isVisible());
        // Has to stop the test on failure, because the next lines index the first box.
        ASSERT_EQ(rig.fixture.boxes.shown.size(), 1u);
        EXPECT_EQ(rig.fixture.boxes.shown[0].text, "Errors must be a number from 1 to 100.");
        EXPECT_EQ(rig.fixture.boxes.shown[0].caption, GetResourceString(kMsgCompilerCaption));
        EXPECT_EQ(rig.fixture.options, optionsBefore);
        EXPECT_EQ(rig.fixture.compilerSettings.warn, warnBefore);
        EXPECT_EQ(rig.ProjectFile(), fileBefore);
        EXPECT_TRUE(rig.host.libraryFiles.empty());
    }
    // A fresh rig for the other limit, so that its message is the first one recorded. CanClose is
    // called directly, since it is the step that checks and stores.
    CompilerRig rig;
    cDlgCCOpt dialog(nullptr, rig.host, rig.choosers, rig.Links());
    Control<QLineEdit>(dialog, "edit111").setText("0");
    EXPECT_FALSE(dialog.CanClose());
    EXPECT_EQ(rig.fixture.boxes.shown.at(0).text, "Warnings must be a number from 1 to 100.");
}

// With its box cleared, the user's library file is no longer in effect: the host is given the
// program directory joined with the default name, "/opt/v/" and "Lib.dir". The user's own path
// stays stored although it is not used.
TEST(CompilerOptions, TheLibraryFileInEffectAndItsText) {
    CompilerRig rig;
    rig.fixture.options.UseLibFile = 1;
    rig.fixture.files.LibraryDirectoryFileName = "/home/u/Mine.dir";
    rig.fixture.frontEnd.DefaultLibDir = "Lib.dir";
    rig.host.programDirectory = "/opt/v/";
    {
        cDlgCCOpt dialog(nullptr, rig.host, rig.choosers, rig.Links());
        EXPECT_TRUE(Control<QLineEdit>(dialog, "edit114").isEnabled());
        Control<QCheckBox>(dialog, "check113").setChecked(false);
        EXPECT_FALSE(Control<QLineEdit>(dialog, "edit114").isEnabled());
        EXPECT_FALSE(Control<QPushButton>(dialog, "button115").isEnabled());
        EXPECT_FALSE(Control<QLineEdit>(dialog, "edit132").isEnabled()) << "box 130 is clear";
        // CanClose also does the storing. A refusal would leave the host without a library file,
        // so the test stops here before it reads the last one.
        ASSERT_TRUE(dialog.CanClose());
    }
    EXPECT_EQ(rig.host.libraryFiles.back(), "/opt/v/Lib.dir");
    EXPECT_EQ(rig.fixture.files.LibraryDirectoryFileName, "/home/u/Mine.dir") << "the user's text is kept";
    EXPECT_EQ(rig.fixture.options.UseLibFile, 0);
}

// One answer is scripted, so the first request returns a file and the later ones behave as
// cancelled. The requests are recorded either way, which lets the starting folder be checked for
// each of them.
TEST(CompilerOptions, BrowsingStartsInTheEditsFolderOrTheProgramDirectory) {
    CompilerRig rig;
    rig.host.programDirectory = "/opt/v/";
    cDlgCCOpt dialog(nullptr, rig.host, rig.choosers, rig.Links());
    Control<QCheckBox>(dialog, "check113").setChecked(true);
    Control<QLineEdit>(dialog, "edit114").setText("");
    rig.choosers.files.push_back("/home/u/chosen.dir");
    dialog.CmBrowseLibrary();
    ASSERT_EQ(rig.choosers.fileRequests.size(), 1u);
    EXPECT_EQ(rig.choosers.fileRequests[0].title, "Choose a Library Directry File");
    EXPECT_EQ(rig.choosers.fileRequests[0].filter,
              "Library Directory Files (*.dir)|*.dir|Text Files (*.txt)|*.txt|Any File (*.*)|*.*|");
    EXPECT_EQ(rig.choosers.fileRequests[0].initialDirectory, "/opt/v/");
    EXPECT_EQ(Control<QLineEdit>(dialog, "edit114").text(), "/home/u/chosen.dir");
    dialog.CmBrowseLibrary();  // cancelled: the text stays
    // The folder now comes from the text chosen before: "/home/u/chosen.dir" gives "/home/u/",
    // with its final slash.
    EXPECT_EQ(rig.choosers.fileRequests[1].initialDirectory, "/home/u/");
    EXPECT_EQ(Control<QLineEdit>(dialog, "edit114").text(), "/home/u/chosen.dir");
    Control<QLineEdit>(dialog, "edit132").setText("/b/bios.c");
    dialog.CmBrowseBios();
    EXPECT_EQ(rig.choosers.fileRequests[2].title, "Choose a BIOS to Compile");
    EXPECT_EQ(rig.choosers.fileRequests[2].filter, "BIOS Files (*.C)|*.c|");
    EXPECT_EQ(rig.choosers.fileRequests[2].initialDirectory, "/b/");
}

// The text passes two gates. The inner OK asks the project to accept it, and the outer OK hands it
// to the project, so "A=2" passes the first and is then dropped by the outer Cancel.
TEST(CompilerOptions, DefinesAreTakenOnlyByOkAndAnErrorCanBeCorrected) {
    CompilerRig rig;
    rig.project->DefinesText = "KEEP=1";
    {
        cDlgCCOpt dialog(nullptr, rig.host, rig.choosers, rig.Links());
        cDefines& defines = DefinesOf(dialog);
        defines.findChild<QPlainTextEdit*>("edit101")->setPlainText("A=1;AB-C");
        // The answer to the question raised by AB-C. It must be in place before the click, because
        // the box is answered while the click is being handled.
        rig.fixture.boxes.answers = {vl::kAnswerYes};
        defines.show();
        Control<QPushButton>(defines, "ok").click();
        EXPECT_TRUE(defines.isVisible()) << "Yes: the user corrects the text";
        // hasFocus is true only in an active window, which a test run may not have. focusWidget
        // names the child that would get the focus and covers that case.
        EXPECT_TRUE(defines.findChild<QPlainTextEdit*>("edit101")->hasFocus() ||
                    defines.focusWidget() == defines.findChild<QPlainTextEdit*>("edit101"));
        EXPECT_SCREENSHOT(defines, "option_defines");
        defines.findChild<QPlainTextEdit*>("edit101")->setPlainText("A=2");
        Control<QPushButton>(defines, "ok").click();
        EXPECT_FALSE(defines.isVisible());
        dialog.reject();
    }
    EXPECT_EQ(rig.project->DefinesText, "KEEP=1") << "Cancel keeps the project's text";
}

// The value and the position can drift apart. Only an arrow or SetupWindow carries the position
// into the variable and the text, so after paging or dragging both still show the last step.
TEST(RangeBars, ArrowsStepTheValuePageAndThumbOnlyMoveTheBar) {
    QLabel text;
    uint16_t value = 32;
    // The bar keeps references to the label and the variable, so both are declared before it and
    // outlive it.
    cRangeScroller bar(nullptr, text, value, vl::kMaxBreakpointsRange, "%d");
    bar.SetupWindow();
    EXPECT_EQ(text.text(), "32");
    ArrowUp(bar);
    EXPECT_EQ(text.text(), "64");
    EXPECT_EQ(value, 64);
    bar.triggerAction(QAbstractSlider::SliderPageStepAdd);
    // Position 0 stands for the largest value, yet 64 has to remain, because a moved thumb is not
    // a chosen value.
    bar.setSliderPosition(0);
    EXPECT_EQ(text.text(), "64") << "page and thumb keep the text";
    EXPECT_EQ(value, 64);

    // The bar doesn't notice a change made to the variable from outside. SetupWindow has to run
    // again to place it.
    value = 2;
    bar.SetupWindow();
    ArrowDown(bar);
    EXPECT_EQ(text.text(), "1") << "the last position is reachable";
    // At the end of the range a further step changes nothing, so the value stays 1 and does not
    // fall to 0.
    ArrowDown(bar);
    EXPECT_EQ(value, 1);

    uint16_t heap = 0;
    // This range moves in steps of 100h and includes 0, which is shown as "0h".
    cRangeScroller heapBar(nullptr, text, heap, vl::kHeapRange, "%Xh");
    heapBar.SetupWindow();
    EXPECT_EQ(text.text(), "0h");
    ArrowUp(heapBar);
    EXPECT_EQ(text.text(), "100h");
    ArrowDown(heapBar);
    EXPECT_EQ(text.text(), "0h");
    EXPECT_EQ(heap, 0);
}

// SetupWindow turns the value into a position and back, so a value between two steps changes as
// soon as the bar opens.
TEST(RangeBars, OpeningSnapsOntoAStep) {
    struct Case {
        vl::RangeRecord range;
        uint16_t value;
        const char* format;
        const char* shown;
    };
    // 10 goes up to 16 and D5h goes down to D0h, while FF00h and 256 already lie on a step and
    // stay. FF00h also shows that the value is handled as unsigned.
    const Case cases[] = {{vl::kMaxBreakpointsRange, 10, "%d", "16"},
                          {vl::kAuxStackRange, 0xD5, "%Xh", "D0h"},
                          {vl::kUserStackRange, 0xFF00, "%Xh", "FF00h"},
                          {vl::kMaxWatchesRange, 256, "%d", "256"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        QLabel text;
        uint16_t value = c.value;
        cRangeScroller bar(nullptr, text, value, c.range, c.format);
        bar.SetupWindow();
        EXPECT_EQ(text.text(), c.shown);
    }
}

struct DebuggerRig {
    ProjectFixture fixture;
    std::unique_ptr<TVLProject> project = fixture.Project("p.vlp", "[Files]\r\n");
    RecordingHost host;
    DebuggerOptionLinks Links() { return {.project = *project, .options = fixture.options, .stdio = fixture.stdio}; }
};

// The first dialog is clicked about and cancelled, the second is accepted. The bars work on the
// dialog's own copies, so the options keep 10 and 5 in between.
TEST(DebuggerOptions, CancelAfterClicksChangesNothingOkStoresAndWrites) {
    DebuggerRig rig;
    rig.fixture.options.MaxBreakpoints = 10;
    rig.fixture.options.MaxWatchExpressions = 5;
    rig.fixture.options.EnableBreakpoints = 1;
    {
        cDlgDbgOpt dialog(nullptr, rig.host, rig.Links());
        // Opening has already moved the dialog's copy from 10 to 16, while the option itself still
        // holds 10.
        EXPECT_EQ(Control<QLabel>(dialog, "text108").text(), "16");
        ArrowUp(Control<QScrollBar>(dialog, "bar110"));
        ArrowDown(Control<QScrollBar>(dialog, "bar111"));
        Control<QScrollBar>(dialog, "bar110").triggerAction(QAbstractSlider::SliderPageStepSub);
        Control<QCheckBox>(dialog, "check105").setChecked(false);
        dialog.reject();
    }
    EXPECT_EQ(rig.fixture.options.MaxBreakpoints, 10);
    EXPECT_EQ(rig.fixture.options.MaxWatchExpressions, 5);
    EXPECT_EQ(rig.fixture.options.EnableBreakpoints, 1);
    {
        cDlgDbgOpt dialog(nullptr, rig.host, rig.Links());
        EXPECT_TRUE(Control<QLabel>(dialog, "text108").isEnabled());
        EXPECT_FALSE(Control<QLabel>(dialog, "text109").isEnabled()) << "watches are off";
        // Turning watches on enables their bar at once, so it can be stepped before OK.
        Control<QCheckBox>(dialog, "check107").setChecked(true);
        EXPECT_TRUE(Control<QScrollBar>(dialog, "bar111").isEnabled());
        ArrowUp(Control<QScrollBar>(dialog, "bar111"));
        Control<QLineEdit>(dialog, "edit101").setText("LOG.OUT");
        Control<QCheckBox>(dialog, "check103").setChecked(true);
        dialog.show();
        EXPECT_SCREENSHOT(dialog, "option_debugger");
        Control<QPushButton>(dialog, "ok").click();
    }
    // This bar wasn't touched in the second dialog. The 16 is the opening value of 10 moved onto a
    // step, so OK alone can change a stored number.
    EXPECT_EQ(rig.fixture.options.MaxBreakpoints, 16);
    // One step up from 5. Had the cancelled step down been kept, the result would be 5.
    EXPECT_EQ(rig.fixture.options.MaxWatchExpressions, 6);
    EXPECT_EQ(rig.fixture.options.EnableWatchExpressions, 1);
    EXPECT_EQ(rig.fixture.stdio.LogFileName, "LOG.OUT");
    EXPECT_EQ(rig.fixture.Value("p.vlp", "Debug Options", "Max Breakpoints"), "16");
    EXPECT_EQ(rig.fixture.Value("p.vlp", "Output File", "Log STDIO"), "1");
}

TEST(MemoryMapAndReserve, WorkingCopiesStoredOnlyByOk) {
    CompilerSettings settings{};
    // The entry works on this same structure, so values set below reach the dialogs and their
    // results can be read here.
    CompilerEntry compiler(settings);
    // FF00h is too large for a signed 16-bit field and is kept as the same bits, which read as
    // -256. The dialog takes it as unsigned and shows FF00h, and the check below casts it back.
    settings.ustk = static_cast<int16_t>(0xFF00);
    settings.astk = 0xD5;
    settings.heap = 0;
    settings.free = 0x1000;
    RecordingHost host;
    {
        cDlgRootMap dialog(nullptr, host, compiler);
        EXPECT_EQ(Control<QLabel>(dialog, "text101").text(), "FF00h");
        EXPECT_EQ(Control<QLabel>(dialog, "text102").text(), "D0h");
        ArrowUp(Control<QScrollBar>(dialog, "bar107"));
        ArrowDown(Control<QScrollBar>(dialog, "bar105"));
        dialog.reject();
    }
    EXPECT_EQ(static_cast<uint16_t>(settings.ustk), 0xFF00);
    EXPECT_EQ(settings.astk, 0xD5);
    EXPECT_EQ(settings.heap, 0);
    {
        cDlgRootMap dialog(nullptr, host, compiler);
        ArrowUp(Control<QScrollBar>(dialog, "bar107"));
        dialog.show();
        EXPECT_SCREENSHOT(dialog, "option_memory_map");
        Control<QPushButton>(dialog, "ok").click();
    }
    // One step from 0. The step made in the cancelled dialog did not count, or this would be 200h.
    EXPECT_EQ(settings.heap, 0x100);
    // Stored as D0h although its bar was never moved here: opening the dialog put D5h onto a step,
    // and OK kept that.
    EXPECT_EQ(settings.astk, 0xD0);

    settings.logrs = 0x200;
    settings.logxs = 0;
    {
        // The reserve dialog follows the same rule: a step that is cancelled leaves the stored 0
        // alone.
        cDlgRsvOpt dialog(nullptr, host, compiler);
        ArrowUp(Control<QScrollBar>(dialog, "bar104"));
        dialog.reject();
    }
    EXPECT_EQ(settings.logxs, 0);
    {
        cDlgRsvOpt dialog(nullptr, host, compiler);
        EXPECT_EQ(Control<QLabel>(dialog, "text101").text(), "200h");
        ArrowUp(Control<QScrollBar>(dialog, "bar104"));
        dialog.show();
        EXPECT_SCREENSHOT(dialog, "option_reserve");
        Control<QPushButton>(dialog, "ok").click();
    }
    EXPECT_EQ(settings.logxs, 0x100);
}

}  // namespace option_dialogs_test
