#include "window/keypreview.h"

#include "platform/unshiftedkey.h"

#include <QAbstractButton>
#include <QChildEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QWidget>

KeyPreview::KeyPreview(QWidget *window, KeyDown keyDown)
    : QObject(window), window_(window), keyDown_(std::move(keyDown))
{
    watch(window_);
}

void KeyPreview::watch(QObject *object)
{
    if (!object->isWidgetType())
        return;
    object->installEventFilter(this);
    for (QObject *child : object->children())
        watch(child);
}

void KeyPreview::addAccessKey(QAbstractButton *button, std::function<void()> handler)
{
    accessKeys_.push_back({button, std::move(handler)});
}

const std::function<void()> *KeyPreview::accessKey(const QKeyEvent *event) const
{
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (!(modifiers & Qt::AltModifier))
        return nullptr;
    // Shift is ignored, for those who hold it by habit: the key is taken as it
    // came and as it is without Shift, where Alt+Shift+1 is not "!" but 1.
    const Qt::KeyboardModifiers withoutShift = modifiers & ~Qt::ShiftModifier;
    const QKeySequence asItCame(QKeyCombination(withoutShift, Qt::Key(event->key())));
    const QKeySequence unshifted(modifiers & Qt::ShiftModifier
                                     ? QKeyCombination(withoutShift, Qt::Key(unshiftedKey(*event)))
                                     : asItCame[0]);
    for (const AccessKey &key : accessKeys_) {
        if (!key.button->isEnabled())
            continue;
        const QKeySequence mnemonic = QKeySequence::mnemonic(key.button->text());
        if (mnemonic == asItCame || mnemonic == unshifted)
            return &key.handler;
    }
    return nullptr;
}

bool KeyPreview::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::ChildAdded) {
        watch(static_cast<QChildEvent *>(event)->child());
        return false;
    }
    if (type == QEvent::KeyRelease)
        previewed_ = nullptr;
    // Pop-ups of the controls, such as a text box's menu, are windows of
    // their own.
    if ((type != QEvent::ShortcutOverride && type != QEvent::KeyPress)
        || static_cast<QWidget *>(watched)->window() != window_)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (type == QEvent::ShortcutOverride) {
        // Taken as a plain key, so that the toolkit does not start its
        // delayed press of the button.
        if (!accessKey(key))
            return false;
        event->accept();
        return true;
    }
    const bool seen = event == previewed_ && watched == passedTo_ && key->timestamp() == previewedAt_;
    previewed_ = event;
    previewedAt_ = key->timestamp();
    passedTo_ = watched == window_ ? nullptr : watched->parent();
    if (seen)
        return false;
    if (keyDown_(key->key(), key->modifiers()))
        return true;
    if (const std::function<void()> *handler = accessKey(key)) {
        (*handler)();
        return true;
    }
    return false;
}
