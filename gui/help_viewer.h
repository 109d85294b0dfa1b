// HelpViewer: the environment's own window over the help pages, used when
// the desktop has no program that opens them. It shows one HTML page at a
// time; links between the pages work, and Back, Forward and Contents move
// through them. Links to web addresses go to the desktop; Escape closes it.
#pragma once
#include <QString>
#include <QWidget>
#include <string>

class QTextBrowser;

namespace vl {

class HelpViewer final : public QWidget {
    Q_OBJECT
public:
    explicit HelpViewer(QWidget* parent = nullptr);

    // Shows the page (a local HTML file) and brings the window up; false
    // when the file cannot be read.
    bool ShowPage(const std::string& path, const std::string& contents);

private:
    void ShowTitle();

    QTextBrowser* browser_;
    QString contents_;
};

}  // namespace vl
