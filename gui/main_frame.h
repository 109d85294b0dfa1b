// The main frame and the main window as bare classes: the frame (a
// QMainWindow) holds the MDI client (a QMdiArea) as its central widget. The
// commands, menus, toolbar and status bar come with the main window shell.
#pragma once
#include <QMainWindow>
#include <QMdiArea>
#include <QString>

class vlwApp;

// The MDI client that owns the environment's commands.
class cMainWindow : public QMdiArea {
    Q_OBJECT
public:
    cMainWindow(vlwApp* application, const char* fileArgument, QWidget* parent = nullptr);

    vlwApp* Application() const { return application_; }
    // The file named on the command line (empty when none).
    const QString& FileArgument() const { return fileArgument_; }

private:
    vlwApp* application_;
    QString fileArgument_;
};

// The application's main window around the MDI client.
class cMainFrame : public QMainWindow {
    Q_OBJECT
public:
    cMainFrame(const QString& caption, cMainWindow* client);

    cMainWindow* Client() const { return client_; }

private:
    cMainWindow* client_;
};
