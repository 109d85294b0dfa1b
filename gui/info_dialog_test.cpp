/*
 * Fills a compile record with fixed numbers and checks that the dialog's labels show the texts
 * made from it and that Help asks for the dialog's context.
 */
#include "info_dialog.h"

#include <QLabel>
#include <gtest/gtest.h>

#include "resources.h"
#include "screenshot.h"

namespace {

// Notes each context asked for instead of opening help, so the test can see that there was exactly
// one request.
class RecordingHelp final : public vl::DialogHelp {
public:
    void ShowHelp(QWidget*, uint32_t context) override { contexts.push_back(context); }
    std::vector<uint32_t> contexts;
};

TEST(InfoDialog, ShowsTheLastCompileAndItsHelp) {
    vl::CompileInfoSource source;
    source.mmu.rootCodeEnd = 0x1FFF;
    source.mmu.lineCount = 1000;
    source.mmu.startTick = 100;
    source.mmu.endTick = 2600;
    source.mmu.rootDataStart = 0xBFFF;
    source.mmu.rootDataEnd = 0xB000;
    source.boardType = 0x2A1;
    RecordingHelp help;
    cDlgInfo dialog(nullptr, help, source);
    dialog.show();
    const auto texts = vl::CompileInfoTexts(source);
    // Every id listed needs a label in the form, as the result is used unchecked.
    for (int id : {101, 102, 103, 110, 113, 125, 126, 128, 129, 130, 134, 135, 136})
        EXPECT_EQ(dialog.findChild<QLabel*>(QString("text%1").arg(id))->text().toStdString(), texts.at(id)) << id;
    dialog.CmHelp();
    EXPECT_EQ(help.contexts, std::vector<uint32_t>{0x1000E00});
    EXPECT_SCREENSHOT(dialog, "compile_information_dialog");
}

}  // namespace
