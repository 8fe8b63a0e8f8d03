/*
 * Settles the sound at construction, so that sound_ is never empty.
 */
#include "window/framebeeper.h"

#include "platform/systembeep.h"

FrameBeeper::FrameBeeper(std::function<void()> sound) : sound_(sound ? std::move(sound) : playSystemBeep)
{
}
