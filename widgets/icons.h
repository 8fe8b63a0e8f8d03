#pragma once

#include <QIcon>

// The two windows' icons, each drawn at 32 x 32 and 16 x 16 in 16 colours.
QIcon setupIcon();
QIcon chatIcon();
