#include "widgets/windowecho.h"


void WindowEcho::placed(QPoint client, QMargins frame)
{
    placedAt_ = client;
    placedFrame_ = frame;
}

bool WindowEcho::sizeChanged(QSize client, bool fixed)
{
    if (seenSize_ == client && seenFixed_ == fixed)
        return false;
    seenSize_ = client;
    seenFixed_ = fixed;
    return true;
}

WindowEcho::Reaction WindowEcho::report(const QRect &client, QMargins frame, bool fixed)
{
    Reaction reaction;
    // A minimised or maximised window stands where the window manager puts it.
    if (placedAt_ && !fixed) {
        if (frame != placedFrame_)
            reaction.placeAgain = true;
        else if (client.topLeft() != *placedAt_)
            placedAt_.reset(); // moved by the user, or the place was refused
    }
    reaction.runRule = sizeChanged(client.size(), fixed);
    return reaction;
}

bool WindowEcho::askWidth(int current, int wanted)
{
    if (current == wanted) {
        widthAskedFrom_.reset();
        return false;
    }
    if (widthAskedFrom_ == current)
        return false;
    widthAskedFrom_ = current;
    return true;
}
