#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>

#include <optional>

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
