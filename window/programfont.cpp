#include "programfont.h"

#include <QApplication>
#include <QFont>

namespace {

QStringList japaneseFaces(const QString &last)
{
    return {QStringLiteral("IPAPGothic"), QStringLiteral("Noto Sans CJK JP"), QStringLiteral("Yu Gothic UI"),
            QStringLiteral("MS UI Gothic"), last};
}

} // namespace

void useJapaneseFont()
{
    QFont font = QApplication::font();
    font.setFamilies(japaneseFaces(font.family()));
    QApplication::setFont(font);
}

QFont captionFont(int pixels)
{
    QFont font = QApplication::font();
    font.setFamilies(japaneseFaces(font.family()));
    font.setPixelSize(pixels);
    return font;
}
