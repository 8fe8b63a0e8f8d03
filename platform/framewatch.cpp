#include "platform/framewatch.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace {

constexpr int SettleMs = 50;

} // namespace

FrameWatch::FrameWatch(QWidget *window) : QObject(window), window_(window)
{
    settle_.setSingleShot(true);
    // A window manager reports a change of state as several events, the
    // frame extents before the state: read the window once they are all in.
    settle_.setInterval(SettleMs);
    connect(&settle_, &QTimer::timeout, this, &FrameWatch::settled);
    window_->installEventFilter(this);
    QCoreApplication::instance()->installNativeEventFilter(this);
}

FrameWatch::~FrameWatch()
{
    QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool FrameWatch::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    // Qt reads the frame again once it has taken the event in itself.
    if (window_->internalWinId() && propertyChanged(eventType, message, window_->internalWinId()))
        settle_.start();
    return false;
}

bool FrameWatch::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != window_)
        return false;
    switch (event->type()) {
    case QEvent::Show:
        // The frame may be known as soon as the window is mapped.
        settle_.start();
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::WindowStateChange:
    case QEvent::ActivationChange:
        if (event->spontaneous())
            settle_.start();
        break;
    default:
        break;
    }
    return false;
}
