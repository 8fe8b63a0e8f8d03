#include "programfont.h"

// Windows' own Japanese UI faces, newest first; older systems have the last.
QStringList japaneseFaces()
{
    return {QStringLiteral("Meiryo UI"), QStringLiteral("Yu Gothic UI"), QStringLiteral("MS UI Gothic")};
}
