#include "main_frame.h"

#include <QIcon>

#include "app_icon.h"

cMainWindow::cMainWindow(vlwApp* application, const char* fileArgument, QWidget* parent)
    : QMdiArea(parent), application_(application),
      fileArgument_(fileArgument ? QString::fromLocal8Bit(fileArgument) : QString()) {
    setObjectName("cMainWindow");
}

cMainFrame::cMainFrame(const QString& caption, cMainWindow* client) : client_(client) {
    setObjectName("cMainFrame");
    setWindowTitle(caption);
    setWindowIcon(vl::ApplicationIcon("ICON_AAA"));
    setCentralWidget(client_);
}
