// The board-setup library and the environment over one settings file.
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "boardsetup/board_dialog_probe.h"
#include "boardsetup/scripted_prompts.h"
#include "ide_settings.h"
#include "registry.h"
#include "showtc.h"
#include "tc_dialog.h"
#include "temp_folder.h"
#include "ui_tc_dialog.h"
#include "plain_link_settings.h"
#include "registry_values.h"

namespace {

// The environment keeps its settings in the same file with a store of its
// own: boards added through ShowTC survive its SaveSettings, and its values
// survive the library's writes, in either order.
TEST(BoardDialog, TheEnvironmentAndTheLibraryShareOneSettingsFile) {
    TempFolder folder;
    vl::boardsetup::ScriptedPrompts prompts;
    const std::string file = folder.Path() + "settings.reg";
    auto addBoard = [&](const char* id, const char* name) {
        // The handler is kept in prompts.modal after addBoard returns, so it copies id and name;
        // capturing them by reference would leave it with dangling references.
        prompts.modal = [=](QDialog& dialog) {
            dialog.show();
            auto& form = vl::boardsetup::TTCDialogProbe::Form(static_cast<vl::boardsetup::TTCDialog&>(dialog));
            form.SpecifyParameters->click();
            form.ID->setText(id);
            form.Name->setText(name);
            form.NBOk->click();
            form.OkButton->click();
            return dialog.result();
        };
        TargetlessBoardConfig record{};
        EXPECT_TRUE(vl::boardsetup::ShowTCWith(prompts, vl::kSettingsRoot, &record, nullptr, file));
    };
    struct Environment {
        // Members are built in the order of their declaration, so settings comes last: the store
        // and the four targets it is given must exist before LoadSettings fills them.
        explicit Environment(const std::string& file, const std::string& folder)
            : store(file),
              settings(
                  vl::SettingsTargets{
                      .store = store, .frontEnd = frontEnd, .files = files, .stdio = stdio, .link = link},
                  vl::SettingsContext{folder, folder, "7.21P", 96}) {
            settings.LoadSettings();
        }
        vl::RegistryStore store;
        FrontEndSettings frontEnd;
        EnvironmentFileSettings files;
        vl::StdioWindowOptions stdio;
        vl::PlainLinkSettings link;
        vl::IdeSettings settings;
    };

    // This environment has loaded the file before the library adds its board. Its later save must
    // therefore keep a value that was not there when it loaded.
    auto first = std::make_unique<Environment>(file, folder.Path());
    first->settings.maxRows = 40;
    addBoard("9", "Library first");
    first->settings.SaveSettings(std::nullopt);

    // The new environment is built from the file before the old one is destroyed, so the 40 it
    // shows was read back and not carried over in memory.
    first = std::make_unique<Environment>(file, folder.Path());
    EXPECT_EQ(first->settings.maxRows, 40);
    first->settings.maxRows = 50;
    first->settings.SaveSettings(std::nullopt);
    // The opposite order: now the library writes last, after the environment has saved 50.
    addBoard("0x10", "Environment first");

    Environment last(file, folder.Path());
    EXPECT_EQ(last.settings.maxRows, 50);
    // A further store on the same file reads the result without going through either writer.
    vl::RegistryStore result(file);
    const std::string root = std::string(vl::kSettingsRoot) + "Targetless Compiler";
    auto boards = result.OpenKey(root + "\\Boards");
    // The boards key is dereferenced below, so the test must stop here when it is absent.
    ASSERT_TRUE(boards);
    // The id typed as 9 is expected under 0xFF09 and the one typed as 0x10 under 0xFF10.
    EXPECT_TRUE(HasValue(result, *boards, "0xFF09"));
    EXPECT_TRUE(HasValue(result, *boards, "0xFF10"));
    // The second board was added last, so its name is the one remembered.
    EXPECT_EQ(result.ReadText(*result.OpenKey(root), "Last Board Used"), "Environment first");
}

}  // namespace
