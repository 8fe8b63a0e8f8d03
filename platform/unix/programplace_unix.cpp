/*
 * Answers where the program's executable and the user's data lie on a Unix system, and prints text
 * to the standard streams. The functions keep no state between calls.
 */
#include "platform/programplace.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>

using namespace Qt::StringLiterals;

QString executableFolder(const char *argv0)
{
    const QFileInfo self(u"/proc/self/exe"_s);
    // The canonical path follows the link to the real binary. Without /proc, a relative argv0 is
    // resolved against the current directory, so the answer depends on that directory.
    const QString path = self.exists() ? self.canonicalFilePath() : QFileInfo(QString::fromLocal8Bit(argv0)).absoluteFilePath();
    return QFileInfo(path).absolutePath();
}

QString installedFolder(const QString &, const QString &builtIn)
{
    return builtIn;
}

bool mayWriteIn(const QString &folder)
{
    return QFileInfo(folder).isWritable();
}

// The data home of the XDG base directories: a relative XDG_DATA_HOME is
// to be ignored.
QString userFolder(const QProcessEnvironment &environment)
{
    QString dataHome = environment.value(u"XDG_DATA_HOME"_s);
    if (dataHome.isEmpty() || !QDir::isAbsolutePath(dataHome)) {
        QString home = environment.value(u"HOME"_s);
        // An unset HOME and an empty one look alike here; both fall back to Qt's answer.
        if (home.isEmpty())
            home = QDir::homePath();
        dataHome = QDir(home).filePath(u".local/share"_s);
    }
    return QDir(dataHome).filePath(u"vorlet"_s);
}

QString userFolderInWords()
{
    return u"$XDG_DATA_HOME/vorlet (by default ~/.local/share/vorlet)"_s;
}

QString secondFolderExample()
{
    return u"vorlet --folder ~/vorlet2"_s;
}

void tellUser(const QString &output, const QString &errors)
{
    std::fputs(qPrintable(output), stdout);
    std::fputs(qPrintable(errors), stderr);
}
