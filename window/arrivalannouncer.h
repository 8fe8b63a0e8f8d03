#pragma once

#include <QObject>
#include <QString>

class QWidget;

// Tells assistive technology of a message as it arrives, and of the
// window's notices: a screen reader speaks it without the focus moving.
class ArrivalAnnouncer final : public QObject
{
    Q_OBJECT

public:
    explicit ArrivalAnnouncer(QWidget *window);

    // The last text told while assistive technology listened, on one line.
    const QString &text() const { return text_; }

    void announce(const QString &text);

private:
    QWidget *window_;
    QString text_;
};
