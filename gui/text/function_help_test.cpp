/*
 * Exercises the function dialog and the library browser through their real widgets, from the
 * lookup command in an editor to the text left in the buffer. The fixture writes small libraries
 * to a temporary folder, reads them into the indexes and hands FunctionHelp services that record
 * help contexts, message boxes and browser runs. A test opens a C source file, sends the command,
 * clicks through the dialog and compares the editor's lines. The browser's modal loop is replaced
 * by a callback, which must be set before the lookup that reaches the browser. Dialogs refer to
 * the fixture's members and so have to be deleted before them.
 */
#include "function_help.h"

#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QMouseEvent>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "cc_lib.h"
#include "function_dialog_probe.h"
#include "editcore/bufline_test_support.h"
#include "gui/text/editor_test_support.h"
#include "gui/text/function_help_test_support.h"
#include "library_fixture.h"
#include "print_command.h"
#include "resources.h"
#include "screenshot.h"
#include "temp_folder.h"
#include "text_print.h"
#include "textpos.h"

namespace function_help_test {

using namespace editor_test;

// The descriptions the tests look up: a fixed and a variadic function, and
// one described in two libraries.
const char kHelpLibrary[] =
    "/*** BeginHeader putc, printf, twice */\n"
    "/*** EndHeader */\n"
    "/* START FUNCTION DESCRIPTION ********************************************\n"
    "putc                      <Help.lib>\n"
    "\n"
    "SYNTAX:       int putc(int c, FILE *stream);\n"
    "\n"
    "DESCRIPTION:  Writes one character to the stream.\n"
    "\n"
    "PARAMETER1:   The character.\n"
    "PARAMETER2:   The stream written to.\n"
    "\n"
    "RETURN VALUE: The character written.\n"
    "END DESCRIPTION **********************************************************/\n"
    "/* START FUNCTION DESCRIPTION ********************************************\n"
    "printf                    <Help.lib>\n"
    "SYNTAX:       int printf(char *format, ...);\n"
    "DESCRIPTION:  Formatted output.\n"
    "END DESCRIPTION **********************************************************/\n"
    "/* START FUNCTION DESCRIPTION ********************************************\n"
    "twice                     <Help.lib>\n"
    "SYNTAX:       int twice(int a);\n"
    "END DESCRIPTION **********************************************************/\n";
// Gives twice a second description. A lookup opens the dialog directly just for a name with
// exactly one, so twice leads to the browser although it is described.
const char kOtherLibrary[] =
    "/* START FUNCTION DESCRIPTION ********************************************\n"
    "twice                     <Other.lib>\n"
    "SYNTAX:       long twice(long a);\n"
    "END DESCRIPTION **********************************************************/\n";

// A library directory read into the indexes as the compiler reads it.
struct Libraries {
    // The steps depend on each other: the libraries must be on disk before the directory file
    // names them, and the indexes must be created before the directory is read into them.
    explicit Libraries(bool fixtureSet) {
        if (fixtureSet) {
            CopyLibrarySet(program);
        } else {
            program.AddFile("lib/Help.lib", kHelpLibrary);
            program.AddFile("lib/Other.lib", kOtherLibrary);
        }
        rig.host.directoryFile = DefaultLibraryDirectoryFile(program.Path(), rig.settings);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before ReadLibraryDirectory opens it.
        if (!fixtureSet) std::ofstream(rig.host.directoryFile) << "lib/Help.lib\nlib/Other.lib\n";
        indexes.CreateLibraryIndexes();
        // EXPECT and not ASSERT: a fatal assertion returns from its function with a value, which a
        // constructor does not allow.
        EXPECT_EQ(indexes.ReadLibraryDirectory(program.Path()), 0);
    }
    // Declared first and so destroyed last: the folder outlives the rig and the indexes that were
    // built from its files.
    TempFolder program;
    LibraryTestRig rig;
    LibraryIndexes indexes{rig.links};
};

// The surroundings of one test: editors, libraries, and a FunctionHelp that is also the lookup
// service of each editor opened through Edit. A lookup command in an editor thus ends in the
// object under test.
struct Help {
    // The service lambdas capture this and read the members when they are called, so a test can
    // still set printCommands or actOnBrowser after construction. The references, on the other
    // hand, are bound here and need members that are declared before help.
    explicit Help(bool fixtureSet = false)
        : libraries(fixtureSet),
          help(FunctionHelpServices{.descriptions = [this] { return libraries.indexes.DescriptionIndex.get(); },
                                    .libraryKey = [this] { return libraries.rig.links.libraryKey; },
                                    .shared = editors.state,
                                    .look = look,
                                    .beeper = editors.beeper,
                                    .boxes = editors.boxes,
                                    .browserSelection = selection,
                                    .showHelp = [this](uint32_t context) { helpContexts.push_back(context); },
                                    .print =
                                        [this](cTextDisplay& pane, const QString& title) {
                                            // Without print commands a print request does nothing;
                                            // a test that prints must set them first.
                                            if (printCommands) printCommands->Print(pane, title);
                                        }},
               modals),
          services{{.views = editors.views,
                    .shared = editors.state,
                    .looks = editors.looks,
                    .beeper = editors.beeper,
                    .lookup = help,
                    .dialogs = editors.viewerDialogs,
                    .replace = editors.replace},
                   editors.host.breakpoints,
                   editors.host} {
        look.Look().font.faceName = "System";
        look.Look().font.height = -14;
        mainWindow.resize(200, 100);
        // Stands in for the modal loop. The browser is shown and its pending events are handled
        // first, so the test's callback meets a laid-out window; the callback's result is then
        // taken as the browser's answer. Without a callback the answer is Rejected, and no dialog
        // follows.
        modals.browse = [this](cDlgBrowse& browser) {
            ++browsers;
            browser.show();
            QApplication::processEvents();
            return actOnBrowser ? actOnBrowser(browser) : static_cast<int>(QDialog::Rejected);
        };
    }
    // Clearing the editors also deletes the dialogs parented to them. The main window is a member
    // declared before help and would be destroyed after it, so its dialogs, which hold a reference
    // to help, are deleted here by hand.
    ~Help() {
        // Dialogs go before what they were made with.
        editors.editors.clear();
        // Direct children suffice, since a dialog opened from another dialog is its child and goes
        // with it. A recursive search would list both, and the inner one would be deleted twice.
        for (cDlgFuncIns* dialog : mainWindow.findChildren<cDlgFuncIns*>(Qt::FindDirectChildrenOnly)) delete dialog;
    }

    // Writes the text to a new file (call1.c, call2.c and so on), opens it in an editor and puts
    // the caret where the lookup is to start. Binary mode keeps the line ends as given, and the
    // temporary stream is closed before the editor reads the file.
    cTextEdit& Edit(const std::string& text, int32_t caret) {
        const std::string name = "call" + std::to_string(++files) + ".c";
        std::ofstream(editors.dir / name, std::ios::binary) << text;
        cTextEdit& edit = editors.Show(std::make_unique<cTextEdit>(services, editors.At(name).c_str()));
        edit.Editor().SetCaret(caret);
        return edit;
    }
    // Joins the buffer's lines with a newline between two lines and none after the last. A text
    // that ends in a newline therefore shows as an empty last line: the lines "a" and "" give
    // "a\n".
    std::string Text(cTextEdit& edit) {
        const std::vector<std::string> lines = BufferLines(edit.Editor().File());
        std::string text;
        for (std::size_t i = 0; i < lines.size(); ++i) text += (i > 0 ? "\n" : "") + lines[i];
        return text;
    }
    // Requires an open dialog: the expectation records a failure but does not stop the
    // dereference. Where the lookup itself is in question, tests assert on FunctionDialog first.
    cDlgFuncIns& Dialog() {
        EXPECT_TRUE(help.FunctionDialog);
        return *help.FunctionDialog;
    }
    // Finds the control in the latest dialog by its object name. A failed assertion leaves just
    // this helper, and the test goes on. Events posted by the click are handled before it returns.
    void Click(const char* control) {
        auto* button = ChildNamed<QAbstractButton>(Dialog(), control);
        ASSERT_NE(button, nullptr) << control;
        QTest::mouseClick(button, Qt::LeftButton);
        QApplication::processEvents();
    }
    // Triggers the slider action a click on the arrow would, so the dialog's own scroll handling
    // runs and decides whether the step is allowed.
    void NextParameter() {
        ChildNamed<QScrollBar>(Dialog(), "scroll107")->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    }
    void PreviousParameter() {
        ChildNamed<QScrollBar>(Dialog(), "scroll107")->triggerAction(QAbstractSlider::SliderSingleStepSub);
    }
    // Closes the dialog with a button and lets it go.
    void Close(const char* button) {
        // A pointer of its own to this dialog, taken before the click, so that the check below
        // follows the closed dialog whatever FunctionDialog refers to by then.
        QPointer<cDlgFuncIns> dialog = help.FunctionDialog;
        Click(button);
        // processEvents does not carry out a deleteLater posted outside a running event loop;
        // deferred deletions have to be sent explicitly.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(dialog) << "closed and deleted";
    }

    // The order of these members matters: they are built from top to bottom and destroyed in
    // reverse. help refers to the editors, libraries, look, selection and modals above it, and
    // services refers to help.
    EditorFixture editors;
    Libraries libraries;
    FixedTextLook look;
    QWidget mainWindow;
    // Stands for the browser selection the program keeps: OK writes the chosen entry here and
    // Cancel leaves it alone.
    std::string selection;
    std::vector<uint32_t> helpContexts;
    std::unique_ptr<TextPrintCommands> printCommands;
    ScriptedFunctionHelpModals modals;
    FunctionHelp help;
    EditorServices services;
    int browsers = 0;
    int files = 0;
    // Acts on the visible browser and returns a QDialog result code.
    std::function<int(cDlgBrowse&)> actOnBrowser;
};

std::string Caption(const char* name) { return std::string(GetResourceString(kMsgDialogCaption)) + name; }

// Column 2 lies inside putc, which has one description, so the dialog opens without the browser.
// Its arguments come from the call in the text, and OK without a change must give back the same
// text.
TEST(FunctionDialog, LooksUpTheCallUnderTheCaretAndWritesItBack) {
    Help h;
    cTextEdit& edit = h.Edit("putc(c, fp);\n", PackPosition(0, 2));
    edit.Command(vl::kCmFunctionLookup);
    cDlgFuncIns& dialog = h.Dialog();
    EXPECT_EQ(h.browsers, 0);
    EXPECT_EQ(dialog.windowTitle().toStdString(), Caption("putc"));
    EXPECT_EQ(dialog.parentWidget(), &edit) << "owned by the window that opened it";
    const std::string block = PaneText(FullDescription(dialog));
    // The pane starts at the line with the name; the START line that opens the comment block is
    // not part of it.
    EXPECT_EQ(block.substr(0, block.find('\n')), "putc                      <Help.lib>");
    EXPECT_NE(block.find("RETURN VALUE: The character written."), std::string::npos);
    EXPECT_EQ(block.find("END DESCRIPTION"), std::string::npos) << "the closing line is not shown";
    EXPECT_SCREENSHOT(dialog, "function_dialog_description");

    // radio104 switches to the parameter view, radio103 back to the description.
    h.Click("radio104");
    EXPECT_TRUE(ArgumentEditor(dialog).isVisible());
    EXPECT_EQ(PaneText(ParameterNumber(dialog)), "1");
    EXPECT_EQ(PaneText(ParameterType(dialog)), "int");
    EXPECT_EQ(PaneText(ParameterName(dialog)), "c");
    EXPECT_EQ(PaneText(ParameterDescription(dialog)), "The character.");
    EXPECT_EQ(ArgumentEditor(dialog).GetEditorText(), "c");
    // The shrunken description must leave a gap above the parameter panes. With the name pane at y
    // 200 its last row is at most 183, so rows 184 to 199 stay free.
    EXPECT_LT(FullDescription(dialog).geometry().bottom(), ParameterName(dialog).y() - 16);
    EXPECT_SCREENSHOT(dialog, "function_dialog_parameters");
    h.NextParameter();
    EXPECT_EQ(PaneText(ParameterName(dialog)), "stream");
    // The blank after the comma belongs to the argument. That is why the call can be written back
    // with its spacing unchanged.
    EXPECT_EQ(ArgumentEditor(dialog).GetEditorText(), " fp");

    h.Close("ok");
    EXPECT_EQ(h.Text(edit), "putc(c, fp);\n");
    // "putc(c, fp)" fills columns 0 to 10, so the caret ends up at 11, right behind the closing
    // parenthesis.
    EXPECT_EQ(edit.Editor().GetCaret(), PackPosition(0, 11));
    EXPECT_TRUE(h.editors.boxes.shown.empty());
}

// With no argument list to read, the arguments start out as the parameter names and are joined by
// bare commas, hence "c,stream" without a blank.
TEST(FunctionDialog, ANameWithoutCallGetsTheParameterNamesAsOneUndoStep) {
    Help h;
    cTextEdit& edit = h.Edit("x = putc;\n", PackPosition(0, 5));
    edit.Command(vl::kCmFunctionLookup);
    h.Click("radio104");
    h.Close("ok");
    EXPECT_EQ(h.Text(edit), "x = putc(c,stream);\n");
    edit.Undo();
    EXPECT_EQ(h.Text(edit), "x = putc;\n") << "one undo step takes the whole call back";
}

TEST(FunctionDialog, DescriptionViewAndCancelChangeNothing) {
    Help h;
    cTextEdit& edit = h.Edit("putc(c, fp);\n", PackPosition(0, 1));
    struct Case {
        const char* label;
        std::vector<const char*> radios;
        const char* button;
    };
    // All cases run on the same editor, one after the other. Each must leave the text as it was,
    // or the next would start from a different call.
    const Case cases[] = {
        {"description view, OK", {}, "ok"},
        {"parameter view, Cancel", {"radio104"}, "cancel"},
        {"back to the description view, OK", {"radio104", "radio103"}, "ok"},
    };
    for (const Case& c : cases) {
        edit.Command(vl::kCmFunctionLookup);
        for (const char* radio : c.radios) {
            h.Click(radio);
            // The argument is changed just while the parameter view is on. In the last case "zz"
            // is typed before the switch back, which shows that OK in the description view drops
            // edited arguments.
            if (h.Dialog().ParameterView()) ArgumentEditor(h.Dialog()).SetText("zz");
        }
        h.Close(c.button);
        EXPECT_EQ(h.Text(edit), "putc(c, fp);\n") << c.label;
    }
}

TEST(FunctionDialog, TypingGoesToTheArgumentEditor) {
    Help h;
    cTextEdit& edit = h.Edit("putc(c, fp);\n", PackPosition(0, 1));
    edit.Command(vl::kCmFunctionLookup);
    h.Click("radio104");
    cHelpView& argument = ArgumentEditor(h.Dialog());
    // Behind the "c" taken from the call, so that typing "h" makes "ch" and Enter adds a line end.
    argument.Editor().SetCaret(PackPosition(0, 1));
    QTest::keyClicks(&argument, "h");
    // In a QDialog a Return that the focused widget does not consume presses the default button.
    // The argument editor has to keep the key for itself.
    QTest::keyClick(&argument, Qt::Key_Return);
    EXPECT_TRUE(h.help.FunctionDialog && h.Dialog().isVisible()) << "Enter did not press OK";
    EXPECT_EQ(argument.GetEditorText(), "ch\n");
    ASSERT_EQ(h.editors.views.Head(), &edit.Editor());
    // The edited window is both head and end of the list of editors, so the argument editor was
    // not linked into it.
    EXPECT_EQ(edit.Editor().ListNext(), nullptr) << "the argument editor is none of the program's editors";
    h.Close("cancel");
}

// Follows the argument list of printf: the format and an empty "..." argument at first. A step
// forward from the empty one stays at 2; once it holds "n", the step adds a third, empty argument,
// and stepping back removes it again, so the written call has no trailing comma.
TEST(FunctionDialog, AVariadicFunctionGrowsAndShrinksItsArguments) {
    Help h;
    cTextEdit& edit = h.Edit("printf;\n", PackPosition(0, 0));
    edit.Command(vl::kCmFunctionLookup);
    cDlgFuncIns& dialog = h.Dialog();
    h.Click("radio104");
    EXPECT_EQ(ChildNamed<QScrollBar>(dialog, "scroll107")->maximum(), 52);
    ArgumentEditor(dialog).SetText("\"%d\"");
    h.NextParameter();
    EXPECT_EQ(PaneText(ParameterType(dialog)), "...");
    h.NextParameter();
    EXPECT_EQ(PaneText(ParameterNumber(dialog)), "2") << "an empty argument adds nothing";
    ArgumentEditor(dialog).SetText("n");
    h.NextParameter();
    EXPECT_EQ(PaneText(ParameterNumber(dialog)), "3");
    EXPECT_EQ(PaneText(ParameterType(dialog)), "");
    EXPECT_EQ(FunctionDialogProbe::Arguments(dialog).size(), 3u);
    h.PreviousParameter();
    EXPECT_EQ(FunctionDialogProbe::Arguments(dialog).size(), 2u) << "back from an empty extra argument removes it";
    EXPECT_EQ(ArgumentEditor(dialog).GetEditorText(), "n");
    h.Close("ok");
    EXPECT_EQ(h.Text(edit), "printf(\"%d\",n);\n");
}

TEST(FunctionDialog, TextChangedWhileOpenIsNotOverwritten) {
    struct Case {
        const char* label;
        int32_t caretAtOk;
        const char* expected;
    };
    // "int k = 1; " is 11 characters long, so column 11 is the end of the typed line, where there
    // is no call to replace and the new one is inserted. Position (1, 2) is inside the moved putc,
    // whose call is replaced in place.
    const Case cases[] = {
        {"caret on the typed line: inserted there", PackPosition(0, 11), "int k = 1; putc(ch, fp)\nputc(c, fp);\n"},
        {"caret back on the name: that call rewritten", PackPosition(1, 2), "int k = 1; \nputc(ch, fp);\n"},
    };
    for (const Case& c : cases) {
        Help h;
        cTextEdit& edit = h.Edit("putc(c, fp);\n", PackPosition(0, 1));
        edit.Command(vl::kCmFunctionLookup);
        h.Click("radio104");
        ArgumentEditor(h.Dialog()).SetText("ch");
        edit.Editor().SetCaret(PackPosition(0, 0));
        edit.Editor().InsertText("int k = 1; \n");
        edit.Editor().SetCaret(c.caretAtOk);
        h.Close("ok");
        EXPECT_EQ(h.Text(edit), c.expected) << c.label;
    }
}

TEST(FunctionDialog, ClosingTheEditorClosesTheDialog) {
    Help h;
    cTextEdit& edit = h.Edit("putc(c, fp);\n", PackPosition(0, 1));
    edit.Command(vl::kCmFunctionLookup);
    QPointer<cDlgFuncIns> dialog = h.help.FunctionDialog;
    // Destroys the edit window, and Qt deletes child widgets with their parent at once. No events
    // need to be handled before both pointers read null.
    h.editors.editors.clear();
    EXPECT_FALSE(dialog);
    EXPECT_FALSE(h.help.FunctionDialog);
}

TEST(FunctionDialog, HelpAndPrintOfTheDescription) {
    Help h;
    SharedPrinter printer;
    // Answers the print dialog with a default choice, so that printing goes ahead without a user.
    class Scripted final : public PrintDialogs {
    public:
        std::optional<PrintChoice> RunPrint(QPrinter&, const PrintOffer&, QWidget*) override { return PrintChoice{}; }
        bool RunPageSetup(QPrinter&, QWidget*) override { return true; }
    } dialogs;
    h.printCommands =
        std::make_unique<TextPrintCommands>(printer, dialogs, h.editors.boxes, PrintPageWatcher::None());
    TempFolder folder;
    const QString pdf = QString::fromStdString(folder.Path() + "function_dialog.pdf");
    QPrinter& shared = printer.Get();
    // Sends the output to a PDF in the temporary folder, where its text can be read back.
    shared.setOutputFormat(QPrinter::PdfFormat);
    shared.setOutputFileName(pdf);

    cTextEdit& edit = h.Edit("putc(c, fp);\n", PackPosition(0, 1));
    edit.Command(vl::kCmFunctionLookup);
    ASSERT_TRUE(h.Dialog().Command(vl::kCmFilePrint));
    QProcess text;
    // Needs the pdftotext tool on the path; the "-" makes it write to standard output. If it
    // cannot be started or takes more than ten seconds, the wait fails and so does the test.
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(10000));
    // The text extractor does not keep every blank of fixed-pitch text.
    QString printed = QString::fromLocal8Bit(text.readAllStandardOutput());
    printed.remove(QRegularExpression(QStringLiteral("\\s")));
    EXPECT_TRUE(printed.startsWith(QStringLiteral("putc<Help.lib>SYNTAX:intputc(intc,FILE*stream);")))
        << printed.toStdString();
    // Together with the start this pins the printed range: no heading before the name line, and no
    // END DESCRIPTION line after the text.
    EXPECT_TRUE(printed.endsWith(QStringLiteral("RETURNVALUE:Thecharacterwritten.")));

    h.Dialog().Command(vl::kCmHelp);
    EXPECT_EQ(h.helpContexts, std::vector<uint32_t>{kFunctionHelpContext});
    EXPECT_FALSE(h.Dialog().CommandEnabled(vl::kCmEditUndo)) << "the focus is elsewhere";
    // Undo and redo depend on the keyboard focus being in the argument editor. Qt gives a widget
    // the focus just while its window is active, so the test waits for the activation before it
    // asks again.
    h.Dialog().activateWindow();
    ArgumentEditor(h.Dialog()).setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&h.Dialog()));
    EXPECT_TRUE(h.Dialog().CommandEnabled(vl::kCmEditUndo));
    EXPECT_TRUE(h.Dialog().CommandEnabled(vl::kCmEditRedo));
}

TEST(FunctionDialog, AnUnreadableLibraryIs5023) {
    Help h;
    // Removed after the fixture has read the indexes. The lookup still finds putc there, and the
    // failure comes when the dialog reads the description block from the file.
    std::remove((h.libraries.program.Path() + "lib/Help.lib").c_str());
    cTextEdit& edit = h.Edit("putc(c, fp);\n", PackPosition(0, 1));
    edit.Command(vl::kCmFunctionLookup);
    EXPECT_FALSE(h.help.FunctionDialog);
    ASSERT_EQ(h.editors.boxes.shown.size(), 1u);
    // The lookup from an editor catches the error and reports it in one message box, with the
    // library's path in upper case.
    EXPECT_NE(h.editors.boxes.shown[0].text.find(UpperCased(h.libraries.program.Path() + "lib/Help.lib")),
              std::string::npos)
        << h.editors.boxes.shown[0].text;
}

// ------------------------------------------------------------------- browser

TEST(FunctionBrowser, ListsEveryDescribedFunctionOfTheLibraryDirectory) {
    Help h(true);
    std::vector<std::string> listed;
    // Runs inside the lookup call below, while the browser is open. The names are collected here
    // and compared once the browser has gone.
    h.actOnBrowser = [&](cDlgBrowse& browser) {
        auto* combo = ChildNamed<QComboBox>(browser, "combo102");
        auto* categories = ChildNamed<QListWidget>(browser, "list101");
        EXPECT_EQ(categories->item(0)->text().toStdString(), GetResourceString(kMsgCategoryAll));
        EXPECT_TRUE(categories->item(0)->isSelected());
        EXPECT_EQ(combo->currentIndex(), 0);
        for (int i = 0; i < combo->count(); ++i) listed.push_back(combo->itemText(i).toStdString());
        EXPECT_SCREENSHOT(browser, "function_browser");
        // The list is refilled when the number of selected categories changes. Going from one to
        // none and back to one therefore empties it and fills it again.
        categories->item(0)->setSelected(false);
        EXPECT_EQ(combo->count(), 0) << "no category selected: no functions";
        categories->item(0)->setSelected(true);
        EXPECT_EQ(combo->count(), static_cast<int>(listed.size()));
        return static_cast<int>(QDialog::Rejected);
    };
    // Matches no entry, so the browser starts at index 0, as checked in the callback.
    h.selection = "before";
    h.help.CmFunctionLookup(h.mainWindow);
    EXPECT_EQ(h.browsers, 1);
    EXPECT_EQ(h.selection, "before") << "Cancel leaves the selection";
    EXPECT_FALSE(h.help.FunctionDialog);

    const std::string lib = UpperCased(h.libraries.program.Path() + "lib/");
    std::vector<std::string> expected = {"exit in " + lib + "DEFAULT.H",   "abs in " + lib + "MATH.LIB",
                                         "labs in " + lib + "MATH.LIB",    "serAopen in " + lib + "SERIAL.LIB",
                                         "putchar in " + lib + "STDIO.LIB", "puts in " + lib + "STDIO.LIB"};
    // Both lists are sorted, so the test fixes which entries there are but not their order in the
    // browser.
    std::sort(expected.begin(), expected.end());
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, expected);
}

TEST(FunctionBrowser, DoubleClickOpensTheDialogForTheEntry) {
    Help h(true);
    h.actOnBrowser = [](cDlgBrowse& browser) {
        auto* combo = ChildNamed<QComboBox>(browser, "combo102");
        combo->setCurrentIndex(combo->findText(QStringLiteral("labs"), Qt::MatchStartsWith));
        const QPointF at(5, 5);
        // Sent straight to the combo box, where the browser's event filter can see it and end the
        // browser as OK would.
        QMouseEvent doubleClick(QEvent::MouseButtonDblClick, at, combo->mapToGlobal(at), Qt::LeftButton,
                                Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(combo, &doubleClick);
        QApplication::processEvents();
        // The browser was shown without exec, so its answer is read from the result code that
        // accept sets.
        return browser.result();
    };
    h.help.CmFunctionLookup(h.mainWindow);
    ASSERT_TRUE(h.help.FunctionDialog);
    EXPECT_EQ(h.Dialog().windowTitle().toStdString(), Caption("labs"));
    EXPECT_EQ(h.selection.rfind("labs in ", 0), 0u);
    EXPECT_EQ(h.Dialog().parentWidget(), &h.mainWindow);
    h.Click("radio104");
    EXPECT_EQ(PaneText(ParameterName(h.Dialog())), "value");
}

// The two words reach the browser for opposite reasons: nothing has no description, twice has two.
// The chosen entry also names the library, which narrows twice down to one description, and the
// dialog can open.
TEST(FunctionBrowser, CommandOnAWordWithoutOneDescriptionOpensTheBrowser) {
    Help h;
    std::string chosen;
    h.actOnBrowser = [&](cDlgBrowse& browser) {
        auto* combo = ChildNamed<QComboBox>(browser, "combo102");
        // Both libraries list an entry that starts this way; the first match is taken, and its
        // full text is kept to compare with the selection.
        combo->setCurrentIndex(combo->findText(QStringLiteral("twice in"), Qt::MatchStartsWith));
        chosen = combo->currentText().toStdString();
        QTest::mouseClick(ChildNamed<QPushButton>(browser, "ok"), Qt::LeftButton);
        return browser.result();
    };
    for (const char* text : {"nothing(1);\n", "twice(1);\n"}) {
        cTextEdit& edit = h.Edit(text, PackPosition(0, 1));
        const int before = h.browsers;
        edit.Command(vl::kCmFunctionLookup);
        EXPECT_EQ(h.browsers, before + 1) << text;
        ASSERT_TRUE(h.help.FunctionDialog) << text;
        EXPECT_EQ(h.selection, chosen);
        EXPECT_EQ(h.Dialog().windowTitle().toStdString(), Caption("twice"));
        h.Close("cancel");
    }
}

// The button of the dialog runs the browser again and opens another dialog
// over this one, lookup only.
TEST(FunctionBrowser, TheDialogsLookupButtonOpensAnotherDialog) {
    Help h;
    cTextEdit& edit = h.Edit("putc(c, fp);\n", PackPosition(0, 1));
    edit.Command(vl::kCmFunctionLookup);
    // Kept because FunctionDialog moves on to the second dialog. The first one stays open as its
    // parent and is deleted with the editor at the end.
    QPointer<cDlgFuncIns> first = h.help.FunctionDialog;
    h.actOnBrowser = [](cDlgBrowse& browser) {
        auto* combo = ChildNamed<QComboBox>(browser, "combo102");
        combo->setCurrentIndex(combo->findText(QStringLiteral("printf"), Qt::MatchStartsWith));
        browser.accept();
        return browser.result();
    };
    h.Click("button46");
    ASSERT_TRUE(h.help.FunctionDialog);
    EXPECT_NE(h.help.FunctionDialog, first);
    EXPECT_EQ(h.Dialog().parentWidget(), first.data());
    // In the parameter view OK would normally write the call, so the unchanged text shows that it
    // is the lookup-only mode that holds it back.
    h.Click("radio104");
    h.Close("ok");
    EXPECT_EQ(h.Text(edit), "putc(c, fp);\n") << "a dialog opened from the browser never inserts";
}

}  // namespace function_help_test
