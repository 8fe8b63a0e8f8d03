#include "platform/programplace.h"

#include "platform/folderfiles.h"

#include <QDir>
#include <QFileInfo>

#include <windows.h>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// The installer leaves this beside the program; the zip has none.
const QString InstalledMarker = u"vorlet.installed"_s;

} // namespace

QString executableFolder(const char *)
{
    wchar_t path[MAX_PATH * 4];
    const DWORD length = GetModuleFileNameW(nullptr, path, DWORD(std::size(path)));
    return QFileInfo(QDir::fromNativeSeparators(QString::fromWCharArray(path, int(length)))).absolutePath();
}

// Program Files may well be writable (an administrator's session, Wine), so
// an installed copy is known by its marker, not by its folder's rights.
QString installedFolder(const QString &executableFolder, const QString &)
{
    return QFileInfo::exists(QDir(executableFolder).filePath(InstalledMarker)) ? executableFolder : QString();
}

// Qt reads a folder's read-only attribute only, not who may write there
// (Program Files for an ordinary user): a file made and gone at once tells,
// one the system takes away however the program ends.
bool mayWriteIn(const QString &folder)
{
    return ProgramFolder(folder).takesNewFiles();
}

QString userFolder(const QProcessEnvironment &environment)
{
    QString local = environment.value(u"LOCALAPPDATA"_s);
    if (local.isEmpty() || !QDir::isAbsolutePath(local))
        local = QDir(QDir::homePath()).filePath(u"AppData/Local"_s);
    return QDir(QDir::fromNativeSeparators(local)).filePath(u"Vorlet"_s);
}

QString userFolderInWords()
{
    return u"%LOCALAPPDATA%\\Vorlet"_s;
}

QString secondFolderExample()
{
    return u"vorlet.exe --folder \"%USERPROFILE%\\Vorlet 2\""_s;
}

// A window program started from Explorer has no console to write to: the
// answer comes in a message box there.
void tellUser(const QString &output, const QString &errors)
{
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    const bool console = out && out != INVALID_HANDLE_VALUE && err && err != INVALID_HANDLE_VALUE;
    if (console) {
        std::fputs(qPrintable(output), stdout);
        std::fputs(qPrintable(errors), stderr);
        std::fflush(stdout);
        std::fflush(stderr);
        return;
    }
    const QString text = output + errors;
    if (text.isEmpty())
        return;
    MessageBoxW(nullptr, reinterpret_cast<const wchar_t *>(text.utf16()), L"Vorlet",
                MB_OK | (errors.isEmpty() ? MB_ICONINFORMATION : MB_ICONWARNING));
}
