#include "programfont.h"

#include <QApplication>
#include <QFont>

void useJapaneseFont()
{
    QFont font = QApplication::font();
    // The first the system has; its own face after them for what they lack.
    font.setFamilies(japaneseFaces() << font.family());
    QApplication::setFont(font);
}

QFont captionFont(int pixels)
{
    QFont font = QApplication::font();
    font.setFamilies(japaneseFaces() << font.family());
    font.setPixelSize(pixels);
    return font;
}
