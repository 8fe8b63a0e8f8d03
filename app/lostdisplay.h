#pragma once

#include <functional>

// A display that goes away is a close. Qt's X11 plugin ends the program with
// exit(1) once its connection to the X server breaks, past main()'s
// destructors: the room would neither leave nor save, and the lock would
// stay. The warning it prints first passes through the message handler put
// in place here, and there the action given runs once, before the plugin
// ends the program with its status of 1. A display lost without that warning
// still runs it as the program ends.
namespace lostdisplay {

// Before the application object, once: what Qt says goes on to the handler
// that was there before.
void install();

// While it lives, `close` is what a lost display runs: it must touch no
// widget and nothing of the display.
class Watch
{
public:
    explicit Watch(std::function<void()> close);
    ~Watch();
    Watch(const Watch &) = delete;
    Watch &operator=(const Watch &) = delete;
};

// Runs the watched action, once; a call while it runs, or after it ran,
// does nothing. What install() runs on the plugin's warning.
void closeNow();

} // namespace lostdisplay
