#include "platform/programfont.h"

// Windows' own Japanese UI faces. MS UI Gothic first: its line is about its
// size, as the places were made for, and every Japanese Windows has it; the
// newer faces' taller lines come smaller. IPAPGothic last, for a system that
// has none of them but that one (Wine takes the host's faces).
QStringList japaneseFaces()
{
    return {QStringLiteral("MS UI Gothic"), QStringLiteral("Meiryo UI"), QStringLiteral("Yu Gothic UI"),
            QStringLiteral("IPAPGothic")};
}
