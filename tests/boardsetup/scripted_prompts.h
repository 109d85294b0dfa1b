// Prompts of the board-setup dialog answered from a script, for tests: every
// message is recorded, questions take the next queued answer (OK when none),
// file choosers the next queued path (cancelled when none), and the modal
// runs call the test's functions.
#pragma once
#include <QDialog>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "prompts.h"
#include "tti_form.h"

namespace vl::boardsetup {

class ScriptedPrompts final : public BoardSetupPrompts {
public:
    struct Shown {
        std::string text, caption;
    };
    std::vector<Shown> messages;
    std::deque<bool> answers;
    std::deque<std::string> openFiles, saveFiles;
    std::vector<std::string> openFolders, saveFolders;  // where each chooser started
    std::function<int(QDialog&)> modal = [](QDialog& dialog) {
        dialog.show();
        return static_cast<int>(QDialog::Rejected);
    };
    std::function<bool(TTTIForm&)> viewer = [](TTTIForm&) { return true; };

    bool Message(QWidget*, const std::string& text, const std::string& caption, Buttons buttons) override {
        messages.push_back({text, caption});
        if (buttons == Buttons::Ok || answers.empty()) return true;
        bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    int RunModal(QDialog& dialog) override { return modal(dialog); }
    bool RunViewer(TTTIForm& form) override { return viewer(form); }
    std::optional<std::string> ChooseOpenFile(QWidget*, const std::string& folder, const std::string&) override {
        openFolders.push_back(folder);
        return Next(openFiles);
    }
    std::optional<std::string> ChooseSaveFile(QWidget*, const std::string& folder, const std::string&,
                                              const std::string&) override {
        saveFolders.push_back(folder);
        return Next(saveFiles);
    }

private:
    static std::optional<std::string> Next(std::deque<std::string>& queue) {
        if (queue.empty()) return std::nullopt;
        std::string path = queue.front();
        queue.pop_front();
        return path;
    }
};

}  // namespace vl::boardsetup
