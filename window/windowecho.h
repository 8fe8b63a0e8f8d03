#pragma once

#include <QAbstractNativeEventFilter>
#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QTimer>
#include <QtGui/qwindowdefs.h>

#include <optional>

class QWidget;

// What the platform reports back about a top-level window and what the
// program makes of it. A window manager answers requests late, may add its
// frame only after the window is mapped, and moves the window when the user
// drags it: the size rule runs once per change of the size or state, a place
// the program chose is taken again once the real frame turns out other than
// the one it was chosen for, and a move alone changes nothing.
class WindowEcho
{
public:
    struct Reaction
    {
        bool placeAgain = false; // the frame changed under a place the program chose
        bool runRule = false;    // the size or the state changed
        friend bool operator==(const Reaction &, const Reaction &) = default;
    };

    // The program put the client area at `client` for a real frame of `frame`.
    void placed(QPoint client, QMargins frame);
    // Whether a size or state differs from the last one seen; remembers it.
    bool sizeChanged(QSize client, bool fixed);
    // The platform reports the window's client area and frame.
    Reaction report(const QRect &client, QMargins frame, bool fixed);
    // Whether to ask for `wanted` from `current`: once from each width, so a
    // width the platform keeps refusing is not chased.
    bool askWidth(int current, int wanted);

private:
    std::optional<QPoint> placedAt_;
    QMargins placedFrame_;
    std::optional<QSize> seenSize_;
    bool seenFixed_ = false;
    std::optional<int> widthAskedFrom_;
};

// Tells, a moment after the last of them, that the platform reported
// something about the window: a move, a size, a state, an
// activation, or a property such as the frame extents that an X11 window
// manager sets after mapping.
class FrameWatch final : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT

public:
    explicit FrameWatch(QWidget *window);
    ~FrameWatch() override;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;
    // Events of a change are still coming in.
    bool settling() const { return settle_.isActive(); }

signals:
    void settled();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Whether a native event tells of a change to a property of `window`:
    // framewatch_x11.cpp, or framewatch_qt.cpp where there are none to see.
    static bool propertyChanged(const QByteArray &eventType, const void *message, WId window);

    QWidget *window_;
    QTimer settle_;
};
