#pragma once

#include <QEvent>
#include <QObject>
#include <QWidget>

// Counts the events of one type a widget receives.
class EventCount final : public QObject
{
public:
    EventCount(QWidget *widget, QEvent::Type type) : type_(type) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        count += event->type() == type_;
        return false;
    }

private:
    QEvent::Type type_;
};
