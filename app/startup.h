#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// What the command line asks for, and the program folder the run keeps its
// files in. Worked out before any window exists, so that --help, --version
// and a wrong option need no display and write nothing.
struct StartUp
{
    bool run = false;
    int exitStatus = 0; // when not run
    QString folder;     // when run
    // When run with the files kept away from the program: the program's
    // folder, whose iplist.txt gives a first start its choices.
    QString firstChoicesFolder;
    QString output;     // for standard output
    QString errors;     // for standard error
};

// Exit status of a command line the program does not understand.
inline constexpr int UsageError = 2;

// `arguments` begins with the program's name. `executableFolder` is where the
// program lies; `installedFolder` is where an installation puts it, which is
// never the program folder even when writable: files of a run do not belong
// among the system's programs. A folder other than the executable's is made
// here when missing.
StartUp startUp(const QStringList &arguments, const QString &executableFolder, const QString &installedFolder,
                const QProcessEnvironment &environment);
