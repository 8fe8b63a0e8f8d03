#pragma once

#include <memory>

class QWidget;

// Brings a top-level window to the top of the stacking order and never gives
// it the keyboard focus: what the user types in another program stays there.
// A window that cannot come forward (minimised, or refused by the window
// manager), or whose coming forward nothing can confirm, asks for attention
// instead.
class Raiser
{
public:
    virtual ~Raiser() = default;
    virtual void bringForward(QWidget &window) = 0;

    // The one for the platform the program runs on: X11 window managers need
    // requests of their own (x11/raiser_x11.cpp), elsewhere Qt's raise() is all
    // there is (portable/raiser_qt.cpp).
    static std::unique_ptr<Raiser> forPlatform();
    // Qt's raise() alone.
    static std::unique_ptr<Raiser> plain();

    // Qt's own: raise(), or attention while minimised.
    static void plainBringForward(QWidget &window);
};
