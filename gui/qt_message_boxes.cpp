/*
 * Builds a Qt box from a request, runs it and turns the pressed button into the program's answer
 * code. Alongside, a filter on the whole application passes each key event aimed at a widget to
 * the held-key record, which decides whether the widget's window may have it.
 */
#include "qt_message_boxes.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>

namespace vl {
namespace {

bool IsKeyEvent(QEvent::Type type) {
    // Qt sends ShortcutOverride ahead of the KeyPress for the same key, so it has to be judged
    // too.
    return type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::ShortcutOverride;
}

QMessageBox::Icon IconOf(BoxKind kind) {
    switch (kind) {
    case BoxKind::Error: return QMessageBox::Critical;
    case BoxKind::Warning: return QMessageBox::Warning;
    case BoxKind::Information: return QMessageBox::Information;
    case BoxKind::Question: return QMessageBox::Question;
    case BoxKind::Plain: break;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

// Installed on the application object, the filter sees events before their receivers do; QObject's
// destructor takes it out again.
KeysStayWithTheirBox::KeysStayWithTheirBox() { qApp->installEventFilter(this); }

bool KeysStayWithTheirBox::eventFilter(QObject* target, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::Show && !IsKeyEvent(type)) return false;
    auto* widget = qobject_cast<QWidget*>(target);
    // Qt also delivers key events to window objects that are not widgets. These pass here and are
    // judged once they reach a widget.
    if (!widget) return false;
    if (type == QEvent::Show) {
        // A box shown again (a dialog run twice) has had no key pressed in it yet.
        if (widget->isWindow()) held_.ForgetWindow(widget);
        return false;
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    const HeldKeys::KeyEvent seen{.key = key->key(),
                                  .press = type != QEvent::KeyRelease,
                                  .flaggedRepeat = key->isAutoRepeat(),
                                  .time = key->timestamp()};
    // The top-level window is what counts, so a key held while the focus moves between two fields
    // of one dialog stays in the same window.
    if (held_.Admit(seen, widget->window())) return false;
    // Taken, so that no shortcut acts on it either.
    event->accept();
    return true;
}

std::unique_ptr<QMessageBox> MakeMessageBox(const MessageBoxRequest& request) {
    // With no owner given and no active window the owner is null, and the box stands alone as a
    // top-level window.
    QWidget* owner = request.owner ? static_cast<QWidget*>(request.owner) : QApplication::activeWindow();
    auto box = std::make_unique<QMessageBox>(IconOf(request.kind), QString::fromLocal8Bit(request.caption.c_str()),
                                             QString::fromLocal8Bit(request.text.c_str()), QMessageBox::NoButton,
                                             owner);
    switch (request.buttons) {
    case BoxButtons::Ok:
        box->setStandardButtons(QMessageBox::Ok);
        break;
    case BoxButtons::YesNo:
        box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    case BoxButtons::OkCancel:
        box->setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
    case BoxButtons::YesNoCancel:
        box->setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    }
    return box;
}

int QtMessageBoxes::Show(const MessageBoxRequest& request) {
    const std::unique_ptr<QMessageBox> box = MakeMessageBox(request);
    // Blocks in a nested event loop until the box is answered, so other events of the application
    // go on meanwhile. Ok and any result not named in a case come back as kAnswerOk.
    switch (box->exec()) {
    case QMessageBox::Yes: return kAnswerYes;
    case QMessageBox::No: return kAnswerNo;
    case QMessageBox::Cancel: return kAnswerCancel;
    default: return kAnswerOk;
    }
}

}  // namespace vl
