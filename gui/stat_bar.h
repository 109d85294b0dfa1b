// Eight sunken panes below the MDI area that show what the user is working
// on (project, caret position, modified and insert flags, run and interrupt
// state) and the last message of the target link, which writes its status
// texts here once the bar exists.
#pragma once
#include <QFrame>
#include <QWidget>
#include <array>
#include <string>

#include "status_panes.h"

class cStatItem : public QWidget {
    Q_OBJECT
public:
    cStatItem(int bufferSize, QWidget* parent);

    // Keeps at most bufferSize - 1 characters and draws the text at once.
    void SetText(const std::string& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    friend class StatBarProbe;
    int bufferSize_;
    std::string text_;
};

// Draws the panes' texts (vl::StatusPanes) as they change.
class cStatBar : public QFrame {
    Q_OBJECT
public:
    explicit cStatBar(vl::StatusPanes& texts, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class StatBarProbe;
    void PaneChanged(int pane, const std::string& text);
    void LayOutPanes();

    vl::StatusPanes& texts_;
    std::array<cStatItem*, vl::kPaneCount> panes_{};
    std::array<int, vl::kPaneCount> widths_{};
    int height_ = 0;
};
