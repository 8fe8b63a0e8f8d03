#pragma once

#include "platform/raiser.h"

#include <QWidget>

// Counts the windows it is asked to bring forward, and whether each was
// shown by then.
class CountingRaiser final : public Raiser
{
public:
    void bringForward(QWidget &window) override
    {
        ++asked;
        shownWhenAsked = window.isVisible();
    }

    int asked = 0;
    bool shownWhenAsked = false;
};
