/*
 * Keeps the dialog's choices as four records whose order read and write must share: address, id,
 * group, name. The dialog passes the folder chosen by readFrom to read, but gives write the
 * program folder, so choices first taken from elsewhere are saved there.
 */
#include "settingsfile.h"

#include "files/records.h"
#include "platform/folderfiles.h"

#include <QDir>
#include <QFileInfo>

QDebug operator<<(QDebug debug, const Settings &settings)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << "Settings(" << settings.address << ", " << settings.id << ", "
                    << settings.group << ", " << settings.name << ')';
    return debug;
}

namespace settingsfile {

QString path(const QString &programFolder)
{
    return QDir(programFolder).filePath(FileName);
}

QString readFrom(const QString &programFolder, const QString &firstChoicesFolder)
{
    // With neither file present this still names the program folder, and read then returns the
    // defaults.
    if (firstChoicesFolder.isEmpty() || QFileInfo::exists(path(programFolder))
        || !QFileInfo::exists(path(firstChoicesFolder)))
        return programFolder;
    return firstChoicesFolder;
}

Settings read(const QString &programFolder)
{
    Settings settings;
    FieldReader reader;
    // A file that cannot be opened makes every read below fail in turn.
    reader.open(path(programFolder));
    if (QString text; reader.readText(text))
        settings.address = text;
    reader.readInt(settings.id);
    reader.readInt(settings.group);
    if (QString text; reader.readText(text))
        settings.name = text;
    reader.close();
    return settings;
}

bool keepsChoices(const QString &programFolder)
{
    return ProgramFolder(programFolder).entry(FileName).standing != Notice::Standing::Link;
}

bool write(const QString &programFolder, const Settings &settings, QString *error)
{
    RecordWriter writer;
    // The chain stops at the first failed step, so no record is written after a missing one.
    bool ok = writer.open(path(programFolder)) && writer.writeText(settings.address)
        && writer.writeInt(settings.id) && writer.writeInt(settings.group)
        && writer.writeText(settings.name);
    // close() commits only a file whose every step succeeded.
    ok = writer.close() && ok;
    // The reason is fetched after close, since closing can fail too; a null error skips it.
    if (!ok && error)
        *error = writer.errorString();
    return ok;
}

} // namespace settingsfile
