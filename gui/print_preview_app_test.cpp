// File > Print Preview in the assembled application: the preview stays in
// front of the main window it blocks, also after printing from it, and
// closing it as the window manager does (title bar, Alt+F4) ends it.
#include <QApplication>
#include <QElapsedTimer>
#include <QPrintDialog>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "action_keys.h"
#include "app_start_rig.h"
#include "command_ids.h"
#include "event_wait.h"
#include "main_window.h"
#include "print_preview.h"
#include "screenshot.h"

namespace print_preview_app_test {

PrintPreviewWindow* OpenPreview() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* preview = qobject_cast<PrintPreviewWindow*>(widget); preview && preview->isVisible()) return preview;
    return nullptr;
}

// Runs `step` on the event loop as soon as `ready` holds; gives up after the
// bound of a failing case.
void WhenReady(std::function<bool()> ready, std::function<void()> step) {
    auto* timer = new QTimer;
    auto* waited = new QElapsedTimer;
    waited->start();
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, waited, ready, step] {
        const bool timedOut = waited->elapsed() > kEventBoundMs;
        if (!timedOut && !ready()) return;
        timer->stop();
        timer->deleteLater();
        delete waited;
        if (!timedOut) step();
    });
    timer->start();
}

class PreviewInTheApp : public ::testing::Test, protected AppStartRig {
protected:
    PreviewInTheApp() {
        const std::string file = folder_.AddFile("work/blink.c", "#define LED 1\nmain()\n{\n    blink(LED);\n}\n");
        app_ = std::make_unique<vlwApp>(Start(), NoBoardSeams());
        app_->InitInstance();
        app_->Parts().main->OpenFile(file.c_str());
        cMainFrame& frame = *app_->Parts().frame;
        frame.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&frame));
    }
    ~PreviewInTheApp() override {
        // A preview left open by a failed step is ended so the test ends.
        if (PrintPreviewWindow* preview = OpenPreview()) preview->close();
    }

    std::unique_ptr<vlwApp> app_;
};

// Print in the preview (Ctrl+P): the print dialog belongs to the preview,
// and after it the preview is the active window again, not the blocked main
// window. Then the preview closed by the window manager ends its loop: the
// command returns; a second preview ends with Escape (Done).
TEST_F(PreviewInTheApp, PrintKeepsThePreviewInFrontAndClosingItEndsIt) {
    bool dialogInPreview = false;
    bool activeAfterPrint = false;
    int previews = 0;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        WhenReady([] { return OpenPreview() != nullptr; }, [&] {
            PrintPreviewWindow* preview = OpenPreview();
            ++previews;
            if (round == 0) {
                EXPECT_SCREENSHOT(*preview, "print_preview_in_the_app");
                // The print dialog is answered with Cancel once it shows.
                WhenReady([] { return qobject_cast<QPrintDialog*>(QApplication::activeModalWidget()) != nullptr; },
                          [&] {
                              auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
                              dialogInPreview = dialog->parentWidget() &&
                                                qobject_cast<PrintPreviewWindow*>(dialog->parentWidget()->window());
                              dialog->reject();
                          });
                // Print by its key in the preview, through the shortcut map.
                QApplication::setActiveWindow(preview);
                QTest::keyClick(preview, Qt::Key_P, Qt::ControlModifier);
                activeAfterPrint = QTest::qWaitFor([preview] { return QApplication::activeWindow() == preview; });
                preview->close();
                return;
            }
            // Done by its key.
            QApplication::setActiveWindow(preview);
            QTest::keyClick(preview, Qt::Key_Escape);
        });
        TriggerEnabledAction(*app_->Parts().frame, vl::kCmFilePrintPreview);
        EXPECT_EQ(previews, round + 1) << "the command returned once its preview closed";
        EXPECT_EQ(OpenPreview(), nullptr);
    }
    EXPECT_TRUE(dialogInPreview) << "the print dialog belongs to the preview";
    EXPECT_TRUE(activeAfterPrint) << "the preview is in front after printing";
    EXPECT_TRUE(app_->Parts().frame->isEnabled());
}

}  // namespace print_preview_app_test
