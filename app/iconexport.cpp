// Writes the chat window's icon as the PNG files of the icon theme, at
// 16 to 256 pixels, from the pictures the window itself shows.
//
//   iconexport FOLDER      FOLDER/16.png, FOLDER/32.png, ... FOLDER/256.png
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
    // Whole multiples of it keep its pixels sharp, as software centres show
    // the larger sizes.
    const struct {
        int size;
        QImage image;
    } icons[] = {
        {16, small},
        {32, large},
        {48, large.scaled(48, 48, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)},
        {64, large.scaled(64, 64, Qt::IgnoreAspectRatio, Qt::FastTransformation)},
        {128, large.scaled(128, 128, Qt::IgnoreAspectRatio, Qt::FastTransformation)},
        {256, large.scaled(256, 256, Qt::IgnoreAspectRatio, Qt::FastTransformation)},
    };
    bool ok = folder.exists();
    for (const auto &icon : icons)
        ok = ok && icon.image.save(folder.filePath(QStringLiteral("%1.png").arg(icon.size)));
    if (!ok)
        std::fprintf(stderr, "iconexport: could not write the icons to %s\n", argv[1]);
    return ok ? 0 : 1;
}
