#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

// Runs an action at most once a frame: at once when it last ran a frame ago
// or longer, else once at the end of that frame for all that was asked in
// it. So the first change after a quiet moment shows without delay, and a
// burst shows its last state within a frame of its end. Started at the
// frame's end, it runs once at the end of the frame of the first request.
class OncePerFrame final : public QObject
{
public:
    static constexpr int FrameMs = 16;
    enum Start { AtOnce, AtFrameEnd };

    explicit OncePerFrame(std::function<void()> action, Start start = AtOnce, QObject *parent = nullptr)
        : QObject(parent), action_(std::move(action)), start_(start)
    {
        frame_.setSingleShot(true);
        frame_.setInterval(FrameMs);
        connect(&frame_, &QTimer::timeout, this, [this] {
            if (!pending_)
                return;
            if (start_ == AtFrameEnd) {
                pending_ = false;
                action_();
            } else {
                run();
            }
        });
    }

    void request()
    {
        if (frame_.isActive()) {
            pending_ = true;
        } else if (start_ == AtFrameEnd) {
            pending_ = true;
            frame_.start();
        } else {
            run();
        }
    }

private:
    void run()
    {
        pending_ = false;
        frame_.start();
        action_();
    }

    std::function<void()> action_;
    Start start_;
    QTimer frame_;
    bool pending_ = false;
};
