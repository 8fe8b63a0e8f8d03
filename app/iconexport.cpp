// Writes the chat window's icon as the PNG files of the icon theme, at
// 16 to 256 pixels, from the pictures the window itself shows.
//
//   iconexport FOLDER      FOLDER/16.png, FOLDER/32.png, ... FOLDER/256.png
//                          and the same sizes in FOLDER/vorlet.ico for Windows
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>

#include <cstdio>

#include "widgets/icons/chat16.xpm"
#include "widgets/icons/chat32.xpm"

namespace {

// An icon file of PNG pictures, as Windows reads them since Vista.
bool saveIco(const QString &path, const QList<QImage> &images)
{
    QList<QByteArray> pngs;
    for (const QImage &image : images) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG"))
            return false;
        pngs << png;
    }
    QByteArray ico;
    const auto put16 = [&ico](quint16 v) { ico.append(char(v & 0xFF)).append(char(v >> 8)); };
    const auto put32 = [&put16](quint32 v) { put16(quint16(v)); put16(quint16(v >> 16)); };
    put16(0);
    put16(1); // icon
    put16(quint16(images.size()));
    quint32 offset = 6 + 16 * quint32(images.size());
    for (int i = 0; i < images.size(); ++i) {
        ico.append(char(images[i].width())).append(char(images[i].height()));
        ico.append(char(0)).append(char(0)); // no palette
        put16(1);
        put16(32);
        put32(quint32(pngs[i].size()));
        put32(offset);
        offset += quint32(pngs[i].size());
    }
    for (const QByteArray &png : pngs)
        ico += png;
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(ico) == ico.size();
}

} // namespace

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
    QList<QImage> images;
    for (const auto &icon : icons)
        images << icon.image;
    ok = ok && saveIco(folder.filePath(QStringLiteral("vorlet.ico")), images);
    if (!ok)
        std::fprintf(stderr, "iconexport: could not write the icons to %s\n", argv[1]);
    return ok ? 0 : 1;
}
