#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QTimer>
#include <QtGui/qwindowdefs.h>

class QWidget;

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
    // x11/framewatch_x11.cpp, or portable/framewatch_qt.cpp where there are none to see.
    static bool propertyChanged(const QByteArray &eventType, const void *message, WId window);

    QWidget *window_;
    QTimer settle_;
};
