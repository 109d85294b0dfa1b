/*
 * Drives the shared dialog frame by clicking its buttons, then checks the result, the help request
 * and the position. TestDialog supplies the named buttons and counts how often CanClose is asked,
 * while RecordingHelp keeps what the Help button passes on. Slots run before click() returns, so
 * the tests need no event loop.
 */
#include "dialog_opt.h"

#include <QPushButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace dialog_opt_test {

struct RecordingHelp final : vl::DialogHelp {
    void ShowHelp(QWidget* owner, uint32_t context) override {
        owners.push_back(owner);
        contexts.push_back(context);
    }
    std::vector<QWidget*> owners;
    std::vector<uint32_t> contexts;
};

// A dialog with the three buttons whose CanClose answers as told.
class TestDialog final : public cDialogOpt {
public:
    TestDialog(QWidget* parent, vl::DialogHelp& help) : cDialogOpt(parent, help, 0x1000700) {
        auto* layout = new QVBoxLayout(this);
        for (const char* name : {"ok", "cancel", "help123"}) {
            auto* button = new QPushButton(name, this);
            button->setObjectName(name);
            layout->addWidget(button);
        }
        // Must come after the loop: BindButtons looks the buttons up by object name and silently
        // skips one it can't find.
        BindButtons();
    }
    bool CanClose() override {
        ++asked;
        return agree;
    }
    bool agree = false;
    int asked = 0;
};

TEST(DialogOpt, OkClosesOnlyWhenCanCloseAgreesAndCancelNeverAsks) {
    RecordingHelp help;
    TestDialog dialog(nullptr, help);
    dialog.show();
    dialog.findChild<QPushButton*>("ok")->click();
    EXPECT_TRUE(dialog.isVisible()) << "CanClose refused";
    EXPECT_EQ(dialog.asked, 1);
    dialog.agree = true;
    dialog.findChild<QPushButton*>("ok")->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);

    dialog.show();
    dialog.findChild<QPushButton*>("cancel")->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    // Still 2, one for each OK click, because reject doesn't pass through accept.
    EXPECT_EQ(dialog.asked, 2) << "Cancel does not store";
}

TEST(DialogOpt, HelpShowsTheDialogsContextWithTheDialogAsOwner) {
    RecordingHelp help;
    TestDialog dialog(nullptr, help);
    // The click works although this dialog was never shown.
    dialog.findChild<QPushButton*>("help123")->click();
    ASSERT_EQ(help.contexts.size(), 1u);
    EXPECT_EQ(help.contexts[0], 0x1000700u);
    EXPECT_EQ(help.owners[0], &dialog);
}

TEST(DialogOpt, ShowsCentredOverItsParentWindow) {
    RecordingHelp help;
    QWidget frame;
    frame.setGeometry(100, 100, 800, 600);
    frame.show();
    TestDialog dialog(&frame, help);
    dialog.resize(200, 100);
    dialog.show();
    const QPoint frameCentre = frame.frameGeometry().center();
    const QPoint dialogCentre = dialog.frameGeometry().center();
    // The slack covers rounding: QRect::center() gives whole pixels, so 800 pixels starting at x
    // 100 end at 899 and centre on 499, not 499.5.
    EXPECT_LE(std::abs(frameCentre.x() - dialogCentre.x()), 2);
    EXPECT_LE(std::abs(frameCentre.y() - dialogCentre.y()), 2);
}

}  // namespace dialog_opt_test
