#include "programfont.h"

#include <QApplication>
#include <QFont>

void useJapaneseFont()
{
    QFont font = QApplication::font();
    font.setFamilies({QStringLiteral("Noto Sans CJK JP"), QStringLiteral("Yu Gothic UI"),
                      QStringLiteral("MS UI Gothic"), font.family()});
    QApplication::setFont(font);
}
