// The environment's own help viewer as the user meets it: the help window on
// the screen, its page control and the file that control shows.
#pragma once
#include <QApplication>
#include <QTextBrowser>
#include <string>

#include "help_viewer.h"

// The help window that is shown, else null.
inline vl::HelpViewer* ShownHelpViewer() {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* viewer = qobject_cast<vl::HelpViewer*>(window); viewer && viewer->isVisible()) return viewer;
    return nullptr;
}

inline QTextBrowser& PageOf(vl::HelpViewer& viewer) { return *viewer.findChild<QTextBrowser*>("helpPage"); }

// The file of the page the viewer shows.
inline std::string ShownPage(vl::HelpViewer& viewer) { return PageOf(viewer).source().toLocalFile().toStdString(); }
