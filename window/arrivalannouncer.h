#pragma once

#include "core/endofturn.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <array>

class QWidget;

// Tells assistive technology of a message as it arrives, of the window's
// notices and of what the user's actions did: a screen reader speaks it
// without the focus moving. A screen reader asks for the text a moment after
// it hears of it, so what one turn of the event loop brings is told once, at
// the turn's end, as one text that names every line; and each turn's text
// has an announcement object of its own, so that the next turn's neither
// replaces it before it is read nor makes the reader take it for a repeat.
class ArrivalAnnouncer final : public QObject
{
    Q_OBJECT

public:
    // Announcement objects taken in turn: a screen reader reads each within
    // moments, and the turns that announce come far fewer a moment.
    static constexpr int Objects = 16;

    explicit ArrivalAnnouncer(QWidget *window);

    // Told at the end of this turn, with what else it brings.
    void announce(const QString &text);

    // The text of the last announcement told, on one line.
    const QString &text() const { return told_; }

private:
    class Announcement;

    void tell();

    QWidget *window_;
    std::array<Announcement *, Objects> objects_{};
    int next_ = 0;
    QStringList lines_; // this turn's first lines
    qsizetype count_ = 0; // this turn's lines
    QString told_;
    EndOfTurn turnEnd_{[this] { tell(); }, this};
};
