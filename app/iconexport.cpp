// Writes the chat window's icon as the PNG files of the icon theme, at
// 16, 32 and 48 pixels, from the pictures the window itself shows.
//
//   iconexport FOLDER      FOLDER/16.png, FOLDER/32.png, FOLDER/48.png
#include <QDir>
#include <QImage>

#include <cstdio>

#include "icons/chat16.xpm"
#include "icons/chat32.xpm"

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fputs("usage: iconexport FOLDER\n", stderr);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    const QImage small(chat16_xpm);
    const QImage large(chat32_xpm);
    // No 48-pixel picture: the 32-pixel one, whose curves survive smoothing.
    const QImage larger = large.scaled(48, 48, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    bool ok = folder.exists();
    ok = ok && small.save(folder.filePath(QStringLiteral("16.png")));
    ok = ok && large.save(folder.filePath(QStringLiteral("32.png")));
    ok = ok && larger.save(folder.filePath(QStringLiteral("48.png")));
    if (!ok)
        std::fprintf(stderr, "iconexport: could not write the icons to %s\n", argv[1]);
    return ok ? 0 : 1;
}
