#include "platform/programfont.h"

#include <QApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QtMath>

void useJapaneseFont()
{
    QFont font = QApplication::font();
    // The first the system has; its own face after them for what they lack.
    font.setFamilies(japaneseFaces() << font.family());
    QApplication::setFont(font);
}

namespace {

QString firstCaptionFace;

} // namespace

void putCaptionFaceFirst(const QString &family)
{
    firstCaptionFace = family;
}

QFont captionFont(int pixels)
{
    QFont font = QApplication::font();
    QStringList faces = japaneseFaces() << font.family();
    if (!firstCaptionFace.isEmpty())
        faces.prepend(firstCaptionFace);
    font.setFamilies(faces);
    // The places hold a line about an eighth over the size, as IPAPGothic's
    // is; a face with a taller line, as Windows' UI faces have, is made
    // smaller until its line fits. A line takes whole pixels, as laid out.
    const int line = pixels * 9 / 8;
    int size = pixels;
    for (;;) {
        font.setPixelSize(size);
        if (size == 1 || qCeil(QFontMetricsF(font).height()) <= line)
            return font;
        --size;
    }
}
