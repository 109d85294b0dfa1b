#include "qt_message_boxes.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <set>

namespace vl {
namespace {

// A box answers only keys pressed while it is up. One press that answered
// the box before (or was held before this box opened) must not answer this
// one too through its autorepeat or its release, and a key the user holds
// must not run through a chain of boxes unread. The filter sits on the
// application, since a box's keys reach whichever of its widgets has focus.
class FreshKeysOnly final : public QObject {
public:
    explicit FreshKeysOnly(QWidget& box) : QObject(&box), box_(box) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject* target, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride) return false;
        auto* widget = qobject_cast<QWidget*>(target);
        if (!widget || (widget != &box_ && !box_.isAncestorOf(widget))) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (type != QEvent::KeyRelease && !key->isAutoRepeat()) pressedHere_.insert(key->key());
        if (pressedHere_.count(key->key()) != 0) return false;
        // Taken, so that no shortcut acts on it either.
        event->accept();
        return true;
    }

private:
    QWidget& box_;
    std::set<int> pressedHere_;
};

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

std::unique_ptr<QMessageBox> MakeMessageBox(const MessageBoxRequest& request) {
    QWidget* owner = request.owner ? static_cast<QWidget*>(request.owner) : QApplication::activeWindow();
    auto box = std::make_unique<QMessageBox>(IconOf(request.kind), QString::fromLocal8Bit(request.caption.c_str()),
                                             QString::fromLocal8Bit(request.text.c_str()), QMessageBox::NoButton,
                                             owner);
    new FreshKeysOnly(*box);  // the box owns it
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
    switch (box->exec()) {
    case QMessageBox::Yes: return kAnswerYes;
    case QMessageBox::No: return kAnswerNo;
    case QMessageBox::Cancel: return kAnswerCancel;
    default: return kAnswerOk;
    }
}

}  // namespace vl
