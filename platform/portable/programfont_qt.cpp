/*
 * Returns fixed font names without checking that any is installed.
 */
#include "platform/programfont.h"

QStringList japaneseFaces()
{
    return {QStringLiteral("IPAPGothic"), QStringLiteral("Noto Sans CJK JP"), QStringLiteral("Yu Gothic UI"),
            QStringLiteral("MS UI Gothic")};
}
