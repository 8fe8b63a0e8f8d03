#include "app/startup.h"

#include "platform/programplace.h"

#include "core/version.h"
#include "notices/notice.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {

const QString ProgramName = u"vorlet"_s;

QString versionText()
{
    const ProgramVersion version = programVersion();
    return u"%1 %2.%3.%4\n"_s.arg(ProgramName).arg(version.major).arg(version.minor).arg(version.patch);
}

bool sameFolder(const QString &a, const QString &b)
{
    const QString canonical = QFileInfo(a).canonicalFilePath();
    return !canonical.isEmpty() && canonical == QFileInfo(b).canonicalFilePath();
}

} // namespace

StartUp startUp(const QStringList &arguments, const QString &executableFolder, const QString &installedFolder,
                const QProcessEnvironment &environment)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        u"A small text chat for a local network, for up to four people.\n\n"
        "The files (iplist.txt, chatlog.txt, the exports) live in the folder given\n"
        "with --folder, else beside the program when it may write there, else in\n"_s
        + userFolderInWords() + u"."_s);
    // Not addHelpOption(): its --help-all would offer Qt's own options,
    // which a command line read before the application object cannot take.
    const QCommandLineOption help({u"h"_s, u"help"_s}, u"Show this help and exit."_s);
    const QCommandLineOption version({u"v"_s, u"version"_s}, u"Show the version and exit."_s);
    parser.addOption(help);
    parser.addOption(version);
    const QCommandLineOption folderOption(
        u"folder"_s, u"Keep the files in <dir>, made when missing: one folder per participant on one machine."_s,
        u"dir"_s);
    parser.addOption(folderOption);

    StartUp result;
    const auto usageError = [&](const QString &text) {
        result.exitStatus = UsageError;
        result.errors = Notice::usageError(text).logText();
        return result;
    };
    if (!parser.parse(arguments))
        return usageError(parser.errorText());
    if (!parser.positionalArguments().isEmpty())
        return usageError(u"unexpected argument '%1'."_s.arg(parser.positionalArguments().constFirst()));
    if (parser.isSet(help)) {
        // Without an application object the parser does not know the name.
        const QString text = parser.helpText();
        result.output = u"Usage: %1 [options]"_s.arg(ProgramName) + text.mid(text.indexOf(u'\n'));
        return result;
    }
    if (parser.isSet(version)) {
        result.output = versionText();
        return result;
    }

    const bool asked = parser.isSet(folderOption);
    if (asked && parser.value(folderOption).isEmpty())
        return usageError(u"--folder needs a folder."_s);
    if (asked) {
        result.folder = QDir(parser.value(folderOption)).absolutePath();
    } else if (!sameFolder(executableFolder, installedFolder) && mayWriteIn(executableFolder)) {
        result.folder = executableFolder;
    } else {
        result.folder = userFolder(environment);
    }
    // A copy of the program put on a read-only place with iplist.txt filled
    // in, as an office's administrator does.
    if (!sameFolder(result.folder, executableFolder) && !sameFolder(executableFolder, installedFolder))
        result.firstChoicesFolder = executableFolder;
    if (!QDir().mkpath(result.folder)) {
        result.errors = Notice::folderNotMade(result.folder).logText();
        // One asked for by name must be right; without one the chat still works, only unkept.
        if (asked) {
            result.exitStatus = 1;
            return result;
        }
    }
    result.run = true;
    return result;
}
