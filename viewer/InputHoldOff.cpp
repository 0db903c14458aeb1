/*
 * Holds off user input across the whole application for as long as an object lives. Mouse, wheel,
 * key, shortcut, context-menu, drag, touch and tablet-press events are swallowed unless their
 * receiver or one of its parents carries the allowed property (set by allowDuringLoad) or the
 * event is Alt+F4. A swallowed Escape press calls the given callback.
 */
#include "InputHoldOff.h"

#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QShortcutEvent>
#include <QWidget>

namespace {

constexpr const char* kAllowed = "plendorAllowedDuringLoad";

bool isUserInput(QEvent::Type t) {
    switch (t) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::ContextMenu:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
        case QEvent::TouchBegin:
        case QEvent::TabletPress: return true;
        default: return false;
    }
}

// Walks up the parent chain, so any child of a marked widget passes too.
bool allowed(QObject* o) {
    for (QObject* p = o; p; p = p->parent())
        if (p->property(kAllowed).toBool()) return true;
    return false;
}

// Alt+F4 can arrive either as a shortcut event or as plain key events, so both forms are
// recognised.
bool isCloseKey(QEvent* e) {
    if (e->type() == QEvent::Shortcut)
        return static_cast<QShortcutEvent*>(e)->key() == QKeySequence(Qt::ALT | Qt::Key_F4);
    if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease ||
        e->type() == QEvent::ShortcutOverride) {
        const auto* k = static_cast<QKeyEvent*>(e);
        return k->key() == Qt::Key_F4 && (k->modifiers() & Qt::AltModifier);
    }
    return false;
}

}  // namespace

InputHoldOff::InputHoldOff(std::function<void()> onEscape) : onEscape_(std::move(onEscape)) {
    // Filtering on qApp sees the events of every object before they reach their receiver.
    qApp->installEventFilter(this);
}

InputHoldOff::~InputHoldOff() {
    qApp->removeEventFilter(this);
}

void InputHoldOff::allowDuringLoad(QWidget* widget) {
    widget->setProperty(kAllowed, true);
}

bool InputHoldOff::eventFilter(QObject* watched, QEvent* e) {
    if (!isUserInput(e->type()) || allowed(watched) || isCloseKey(e)) return false;
    // Input reaches a window first and its widgets after: judge it at the
    // widget, so the allowed ones still get theirs. Shortcuts go to actions.
    if (e->type() != QEvent::Shortcut && !watched->isWidgetType()) return false;
    // Only KeyPress triggers the callback, so one Escape press calls it once; the press is still
    // swallowed afterwards.
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape && onEscape_)
        onEscape_();
    return true;
}
