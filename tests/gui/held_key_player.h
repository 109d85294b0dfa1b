// Keys held down through a chain of boxes, played to the assembled program
// as X11 hands them to Qt (held_key_streams.h): every step with its time
// stamp, each press first through the shortcut map, to the focused widget.
#pragma once
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "event_wait.h"
#include "held_key_streams.h"
#include "screenshot.h"

namespace held_keys {

struct AnswerKey {
    Qt::Key key;
    QString text;
};

inline const AnswerKey kReturnKey{Qt::Key_Return, "\r"};
inline const AnswerKey kEscapeKey{Qt::Key_Escape, QString(QChar(0x1b))};
inline AnswerKey LetterKey(char letter) {
    return {static_cast<Qt::Key>(Qt::Key_A + (letter - 'a')), QString(QChar(letter))};
}

// One step of a key to the widget, as the window system delivers it.
inline void PlayStep(QWidget& target, const AnswerKey& key, const KeyStep& step) {
    QPointer<QWidget> receiver(&target);
    if (step.press && qt_sendShortcutOverrideEvent(receiver, step.time, key.key, Qt::NoModifier, key.text,
                                                   step.flaggedRepeat))
        return;
    if (!receiver) return;
    QKeyEvent event(step.press ? QEvent::KeyPress : QEvent::KeyRelease, key.key, Qt::NoModifier, key.text,
                    step.flaggedRepeat);
    event.setTimestamp(step.time);
    QSpontaneKeyEvent::setSpontaneous(&event);
    qApp->notify(receiver, &event);
}

// The widget the keyboard is on inside the window (the window itself when
// nothing in it has the focus).
inline QWidget* KeyboardFocusIn(QWidget& window) { return window.focusWidget() ? window.focusWidget() : &window; }

// Watches every box (a dialog window, or those `plays` picks) once it is
// up, in the order they come. Every box gets what is left of the key held
// before it came (the one that answered the box before, or the one pressed
// with PressAndHold): its repeats in the form of the case and its release.
// When it still stands (the first box always does when no key was held) it
// is screenshot and gets the press of its own answer key, which is held in
// turn. Finish() plays what is left of the last answer key to the focused
// widget, whatever window that is in.
class HeldKeysThroughBoxes final : public QObject {
public:
    HeldKeysThroughBoxes(RepeatForm form, std::vector<AnswerKey> answers, std::string screenshotName = {})
        : form_(form), answers_(std::move(answers)), screenshot_(std::move(screenshotName)) {
        qApp->installEventFilter(this);
    }

    std::function<bool(QDialog&)> plays = [](QDialog&) { return true; };
    static constexpr int kRepeats = 40;

    // Per box seen: whether it still stood after the held-over key.
    std::vector<bool> stood;
    int Seen() const { return static_cast<int>(stood.size()); }

    ~HeldKeysThroughBoxes() override { Finish(); }

    // The key goes down in the widget now and is held: the first box gets
    // what is left of it, as every box after.
    void PressAndHold(QWidget& target, const AnswerKey& key) {
        held_.emplace(Held{HeldKey(form_, NextTime()), key});
        pressedBefore_ = true;
        PlayStep(target, key, held_->key.Press());
    }

    void Finish() {
        if (!held_) return;
        QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
        if (focus) PlayHeldOver(*focus);
        held_.reset();
    }

protected:
    bool eventFilter(QObject* target, QEvent* event) override {
        auto* box = qobject_cast<QDialog*>(target);
        if (event->type() == QEvent::Show && box && box->isWindow() && plays(*box))
            QMetaObject::invokeMethod(this, [this, shown = QPointer<QDialog>(box)] { Play(shown); },
                                      Qt::QueuedConnection);
        return false;
    }

private:
    void PlayHeldOver(QWidget& window) {
        for (const KeyStep& step : held_->key.Repeats(kRepeats)) {
            QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
            PlayStep(*focus, held_->answer, step);
        }
        QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
        PlayStep(*focus, held_->answer, held_->key.Release());
        Clock() = std::max(Clock(), held_->key.Time());
    }

    void Play(const QPointer<QDialog>& box) {
        if (!box || !box->isVisible()) return;
        const size_t index = stood.size();
        if (held_) PlayHeldOver(*KeyboardFocusIn(*box));
        const bool standing = box && box->isVisible();
        stood.push_back(standing);
        held_.reset();
        if (!standing) return;
        if (!screenshot_.empty() && (index > 0 || pressedBefore_))
            EXPECT_SCREENSHOT(*box, QString::fromStdString(screenshot_ + "_" + std::to_string(index)));
        if (index >= answers_.size()) {
            ADD_FAILURE() << "no answer for box " << index;
            box->reject();
            return;
        }
        held_.emplace(Held{HeldKey(form_, NextTime()), answers_[index]});
        PlayStep(*KeyboardFocusIn(*box), answers_[index], held_->key.Press());
        // A box its key did not answer fails the case, not the run.
        QTimer::singleShot(kEventBoundMs, this, [box] {
            if (!box || !box->isVisible()) return;
            ADD_FAILURE() << "the answer key did not answer the box";
            box->reject();
        });
    }

    // The window system's clock, which only goes forward, from one case to
    // the next too.
    static uint64_t& Clock() {
        static uint64_t now = 100000;
        return now;
    }
    static uint64_t NextTime() { return Clock() += 2000; }

    struct Held {
        HeldKey key;
        AnswerKey answer;
    };
    RepeatForm form_;
    std::vector<AnswerKey> answers_;
    std::string screenshot_;
    std::optional<Held> held_;
    bool pressedBefore_ = false;
};

}  // namespace held_keys
