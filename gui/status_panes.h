// The texts of the status bar's panes as the environment writes them: the
// link's status texts, the project, the caret position, the modes. Made
// before the link and the windows, which write here; the status bar draws
// each change it is told of.
#pragma once
#include <QObject>
#include <cstdint>
#include <string>
#include <vector>

#include "status_bar_texts.h"
#include "status_text.h"

namespace vl {

class StatusPanes final : public QObject, public StatusPane, private StatusPaneSink {
    Q_OBJECT
public:
    StatusPanes() : texts_(*this) {}

    // Nothing shows until the panes are ready (the end of start-up).
    void SetReady(bool ready) { texts_.SetReady(ready); }
    std::vector<std::string> SampleTexts(int pane) const { return texts_.SampleTexts(pane); }

    void ShowProjectName(const std::string& name) { texts_.ShowProjectName(name); }
    void ShowCaretPosition(int32_t position) { texts_.ShowCaretPosition(position); }
    void ShowModified(bool modified) { texts_.ShowModified(modified); }
    void ShowInsertMode(bool insert) { texts_.ShowInsertMode(insert); }
    void ShowRunState(int32_t value) { texts_.ShowRunState(value); }
    void ShowInterruptPriority(int32_t value, int32_t targetCpuWord) {
        texts_.ShowInterruptPriority(value, targetCpuWord);
    }
    // StatusPane: the link's status text.
    void ShowMessage(const std::string& text) override { texts_.ShowMessage(text); }

Q_SIGNALS:
    // A pane's text changed (only while the panes are ready).
    void Changed(int pane, const std::string& text);

private:
    // StatusPaneSink
    void PaneChanged(int pane, const std::string& text) override;

    StatusBarTexts texts_;
};

}  // namespace vl
