#pragma once

#include <QObject>

#include <functional>
#include <vector>

class QAbstractButton;
class QKeyEvent;
class QWidget;

// The window's key preview: every key press reaches `keyDown` once, before
// the control that has the focus, from whichever of the window's own widgets
// it arrives at; a key it takes goes no further. The access keys of the buttons given act as they arrive,
// calling their handlers directly, in the order of the keys; the toolkit's
// own mnemonic, which presses the button a moment later, never runs.
class KeyPreview final : public QObject
{
    Q_OBJECT

public:
    // True when the key is taken.
    using KeyDown = std::function<bool(int key, Qt::KeyboardModifiers modifiers)>;

    KeyPreview(QWidget *window, KeyDown keyDown);

    // Alt and the character after the ampersand in the button's caption, as
    // it reads when the key arrives, with Shift or without, runs `handler`.
    void addAccessKey(QAbstractButton *button, std::function<void()> handler);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watch(QObject *object);
    const std::function<void()> *accessKey(const QKeyEvent *event) const;

    struct AccessKey
    {
        QAbstractButton *button;
        std::function<void()> handler;
    };

    QWidget *window_;
    KeyDown keyDown_;
    std::vector<AccessKey> accessKeys_;
    // A key a control passes on goes to its parent next, as the same event:
    // the preview has seen it already.
    const QEvent *previewed_ = nullptr;
    const QObject *passedTo_ = nullptr;
    quint64 previewedAt_ = 0;
};
