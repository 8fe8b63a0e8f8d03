#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <functional>

// A timer of the room, once a second while on: its runs never come sooner
// than its interval after the last one ran. A coarse timer may fire early,
// and a periodic one catches up after a late run, so it is a precise single
// shot, armed again once its run is over.
class PacedTimer final : public QTimer
{
public:
    PacedTimer(const char *name, std::function<void()> run, QObject *parent);

    void setOn(bool on);
    bool isOn() const { return on_; }

private:
    void tick();

    std::function<void()> run_;
    bool on_ = false;
    // When it last ran, or was switched on.
    QElapsedTimer ran_;
};
