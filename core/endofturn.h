#pragma once

#include <QObject>

#include <functional>

// Runs an action once at the end of the event loop's turn in which it was
// first asked for: what one turn brings (a read round's datagrams, the lines
// that joined the list) is then handled together, after every handler of
// that turn and before the loop goes on to paint or to wait. Unlike
// OncePerFrame it never waits for a clock.
class EndOfTurn final : public QObject
{
public:
    explicit EndOfTurn(std::function<void()> action, QObject *parent = nullptr)
        : QObject(parent), action_(std::move(action))
    {
    }

    void request()
    {
        if (pending_)
            return;
        pending_ = true;
        // A posted call runs once the handlers of this turn have returned,
        // ahead of what they posted after it, such as the views' repaints.
        QMetaObject::invokeMethod(this, [this] { flush(); }, Qt::QueuedConnection);
    }

    bool pending() const { return pending_; }

    // What waits runs now: for a closing that cannot wait for the turn's end.
    void flush()
    {
        if (!pending_)
            return;
        pending_ = false;
        action_();
    }

private:
    std::function<void()> action_;
    bool pending_ = false;
};
