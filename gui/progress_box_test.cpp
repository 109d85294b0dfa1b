// The progress box and the pass-phrase dialog as real widgets, offscreen.
#include "progress_box.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "gui/pass_phrase_test_support.h"
#include "gui/progress_box_text.h"
#include "progress_box_probe.h"
#include "pass_phrase_dialog.h"
#include "resources.h"
#include "screenshot.h"
#include "xerr.h"
#include "xerr_probe.h"

namespace {

// The control's links read the rig's own fields, so a test changes `targetless` or `closeWaiting`
// between two calls to steer it. `control` is declared last and so destroyed first: its destructor
// may still close a box and count a cancel, which needs the other members alive.
struct BoxRig {
    QMainWindow frame;
    QWidget* client = new QWidget;
    int cancels = 0;
    bool targetless = false;
    bool closeWaiting = false;
    cDialogControl control{{.cancelRequest = [this] { ++cancels; },
                            .targetless = [this] { return targetless; },
                            .closeWaiting = [this] { return closeWaiting; }}};
    BoxRig() {
        frame.setObjectName("cMainFrame");
        frame.setCentralWidget(client);
        frame.setGeometry(100, 100, 800, 600);
        frame.show();
    }
};

TEST(ProgressBox, TextFollowsTheKeptTextOnItsOwnLine) {
    BoxRig rig;
    rig.control.Show(true, "Compiling", "");
    rig.control.SetText("x");
    // The first Show kept an empty text, so SetText adds no line break in front of "x".
    EXPECT_EQ(ShownText(*ProgressBoxProbe::Box(rig.control)), "x");
    // With a box already up, Show replaces only the kept text and returns before making another.
    // The title and the Cancel button therefore stay as the first call set them, although this
    // call passes false.
    rig.control.Show(false, "Other caption", "Board: 0x0101 - core");
    rig.control.SetText("sent 1024 of 4096");
    EXPECT_EQ(ShownText(*ProgressBoxProbe::Box(rig.control)), "Board: 0x0101 - core\nsent 1024 of 4096");
    EXPECT_EQ(ProgressBoxProbe::Box(rig.control)->windowTitle(), "Compiling") << "a second Show keeps the box";
    EXPECT_TRUE(ProgressBoxProbe::Box(rig.control)->findChild<QPushButton*>("cancel2")->isVisible());
    EXPECT_TRUE(rig.control.IsShown());
    EXPECT_FALSE(rig.client->isEnabled());
    EXPECT_SCREENSHOT(*ProgressBoxProbe::Box(rig.control), "progress_box_download");
    rig.control.Hide();
    EXPECT_EQ(ProgressBoxProbe::Box(rig.control), nullptr);
    EXPECT_FALSE(rig.control.IsShown());
    EXPECT_TRUE(rig.client->isEnabled());
}

TEST(ProgressBox, PollWithoutABoxDoesNothing) {
    BoxRig rig;
    // Without a box, Poll runs no events; it only asks closeWaiting, which is false here.
    EXPECT_NO_THROW(rig.control.Poll());
    rig.control.SetText("ignored");
    EXPECT_EQ(rig.cancels, 0);
}

TEST(ProgressBox, CancelStopsTheRequestAtOnceAndTheNextPollRaises) {
    BoxRig rig;
    rig.control.Show(true, "", "");
    // The click goes through reject() to done(), which calls cancelRequest itself, so the count
    // rises before any poll.
    ProgressBoxProbe::Box(rig.control)->findChild<QPushButton*>("cancel2")->click();
    EXPECT_EQ(rig.cancels, 1) << "the link request is cancelled when the box closes";
    try {
        // The cancelled box is hidden but still exists. Poll finds it marked, throws, and deletes
        // it on the way out.
        rig.control.Poll();
        FAIL() << "no cancel raised";
    } catch (xUserCancel& cancel) {
        EXPECT_STREQ(XErrProbe::SourceFile(cancel), "gui\\common\\vlwcdlg");
        EXPECT_EQ(XErrProbe::Line(cancel), 412);
    }
    EXPECT_EQ(ProgressBoxProbe::Box(rig.control), nullptr);
    EXPECT_FALSE(rig.client->isEnabled()) << "the guard's Hide enables the main window";
    rig.control.Hide();
    EXPECT_TRUE(rig.client->isEnabled());
    // Only the click counted. Poll's DeleteBox skipped done() because the box was already marked
    // cancelled, and Hide found no box left.
    EXPECT_EQ(rig.cancels, 1);
}

// A close of the main window asked for meanwhile stops the operation at its
// next poll as Cancel does, whether its box is up or between two boxes.
TEST(ProgressBox, AWaitingCloseStopsTheOperationAtItsNextPoll) {
    for (const bool shown : {true, false}) {
        SCOPED_TRACE(shown ? "box up" : "no box");
        BoxRig rig;
        if (shown) rig.control.Show(false, "", "");
        EXPECT_NO_THROW(rig.control.Poll());
        rig.closeWaiting = true;
        EXPECT_THROW(rig.control.Poll(), xUserCancel);
        EXPECT_EQ(ProgressBoxProbe::Box(rig.control), nullptr);
        // Poll's throw leaves the client disabled, so Hide must follow it. In the round without a
        // Show, Hide has nothing to delete and is harmless.
        rig.control.Hide();
    }
}

TEST(ProgressBox, HidingCancelsARequestStillRunning) {
    BoxRig rig;
    rig.control.Show(false, "", "");
    // DeleteBox closes an unmarked box through done(), which calls cancelRequest. The control does
    // not know whether a request is running, so this happens at the end of a normal operation too,
    // even without a Cancel button.
    rig.control.Hide();
    EXPECT_EQ(rig.cancels, 1);
}

TEST(ProgressBox, AltReleaseDuringAPollDoesNotReachTheMenu) {
    BoxRig rig;
    // Counts the Alt releases that get as far as the menu bar. Qt runs filters on the application
    // before those on the receiving object, so a release dropped by the poll's filter is not
    // counted here.
    struct Seen : QObject {
        int altReleases = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::KeyRelease && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Alt)
                ++altReleases;
            return false;
        }
    } seen;
    rig.frame.menuBar()->installEventFilter(&seen);
    rig.control.Show(true, "", "");
    // Posted, not sent: the event has to wait in the queue until Poll runs it, because the
    // dropping filter exists only during that call.
    QCoreApplication::postEvent(rig.frame.menuBar(), new QKeyEvent(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier));
    rig.control.Poll();
    EXPECT_EQ(seen.altReleases, 0);
    rig.control.Hide();
    QCoreApplication::postEvent(rig.frame.menuBar(), new QKeyEvent(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier));
    QCoreApplication::processEvents();
    EXPECT_EQ(seen.altReleases, 1) << "outside a poll the key goes through";
}

TEST(ProgressBox, SizeFollowsTheFontAndTheBoardlessCompile) {
    BoxRig rig;
    struct Case {
        bool withCancel, targetless;
        // Height in lines of the box's font: 9 with a Cancel button, 5 without. A line height of
        // 16 would give 144 or 80 pixels, while the width does not depend on the font.
        int width, heightUnits;
    };
    const Case cases[] = {{true, false, 480, 9}, {false, false, 480, 5}, {true, true, 600, 9}};
    for (const Case& c : cases) {
        // The width is chosen when Show makes the box, so the flag is set first. The Hide at the
        // end of each round matters as well, since the next Show would otherwise keep the old box
        // and its size.
        rig.targetless = c.targetless;
        rig.control.Show(c.withCancel, "", "");
        const QFontMetrics metrics(ProgressBoxProbe::Box(rig.control)->font());
        EXPECT_EQ(ProgressBoxProbe::Box(rig.control)->size(), QSize(c.width, c.heightUnits * metrics.height()));
        rig.control.Hide();
    }
}

TEST(ProgressBox, CentredOnTheMainFrame) {
    BoxRig rig;
    rig.control.Show(true, "", "");
    const QRect frame = rig.frame.frameGeometry();
    const QRect box = ProgressBoxProbe::Box(rig.control)->frameGeometry();
    // Without window borders, a frame at x 100 and 800 wide puts a 480 wide box at 100 + (800 -
    // 480) / 2 = 260, and both centres at 499. The tolerance leaves room for rounding.
    EXPECT_NEAR(box.center().x(), frame.center().x(), 2);
    EXPECT_NEAR(box.center().y(), frame.center().y(), 2);
    rig.control.Hide();
}

// The box disables the MDI client, which takes the keyboard focus from the
// editor that has it. When the box goes the focus is back in the active
// child, so that activating the main window again (as the close of a box
// over it does) leaves that child active, not the first one of the focus
// chain.
TEST(ProgressBox, TheActiveChildKeepsTheFocusOnceTheBoxIsGone) {
    // BoxRig has a plain widget as its client; this case needs an MDI area with two children, the
    // second of them active.
    QMainWindow frame;
    frame.setObjectName("cMainFrame");
    auto* area = new QMdiArea;
    frame.setCentralWidget(area);
    frame.setGeometry(100, 100, 800, 600);
    area->addSubWindow(new QLineEdit);
    auto* second = new QLineEdit;
    QMdiSubWindow* secondChild = area->addSubWindow(second);
    frame.show();
    frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    area->setActiveSubWindow(secondChild);
    second->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), second);

    cDialogControl control{{.cancelRequest = [] {}, .targetless = [] { return false; },
                            .closeWaiting = [] { return false; }}};
    // Show notes the focus widget before it disables the area; afterwards the window would have
    // none to note.
    control.Show(true, "Compiling", "");
    // Hide enables the area first and then sets the focus, as a disabled widget cannot take it.
    control.Hide();
    // Another window takes the activation and gives it back, which makes Qt restore the focus
    // inside the frame. A focus lost during the box would show up only then.
    QWidget elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
    frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));

    EXPECT_EQ(QApplication::focusWidget(), second);
    EXPECT_EQ(area->activeSubWindow(), secondChild);
}

TEST(PassPhraseDialog, TypedPhraseAndRememberComeBackOnOk) {
    QMainWindow main;
    main.resize(640, 480);
    main.show();
    ScriptedPassPhrase answers;
    QtPassPhraseDialog dialog(answers);
    // Runs inside Ask, while the dialog's loop is going. It has to end by pressing a button, or
    // Ask would not return.
    answers.answer = [](cDlgTCPPassPhrase& shown) {
        EXPECT_EQ(shown.findChild<QLineEdit*>("phrase103")->echoMode(), QLineEdit::Password);
        EXPECT_EQ(shown.findChild<QLineEdit*>("phrase103")->maxLength(), 255);
        shown.findChild<QLineEdit*>("phrase103")->setText("open sesame");
        shown.findChild<QCheckBox*>("remember101")->setChecked(true);
        EXPECT_SCREENSHOT(shown, "pass_phrase_dialog");
        shown.findChild<QPushButton*>("ok")->click();
    };
    std::string phrase;
    bool remember = false;
    EXPECT_TRUE(dialog.Ask(&main, phrase, remember));
    EXPECT_EQ(phrase, "open sesame");
    EXPECT_TRUE(remember);

    answers.answer = [](cDlgTCPPassPhrase& shown) {
        shown.findChild<QLineEdit*>("phrase103")->setText("typed");
        shown.findChild<QPushButton*>("cancel")->click();
    };
    // The cancelled dialog held "typed"; finding "kept" afterwards shows that Ask writes nothing
    // back on Cancel.
    phrase = "kept";
    EXPECT_FALSE(dialog.Ask(&main, phrase, remember));
    EXPECT_EQ(phrase, "kept");
}

}  // namespace
