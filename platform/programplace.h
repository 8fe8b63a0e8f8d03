#pragma once

#include <QProcessEnvironment>
#include <QString>

// Where the program and the user's files lie, as the platform has them
// (programplace_*.cpp, one picked by the build). Asked before any
// application object exists.

// The folder of the running program.
QString executableFolder(const char *argv0);

// The folder an installation put this copy in, or empty when this copy was
// not installed: its files never live there. `builtIn` is where the build
// would install it.
QString installedFolder(const QString &executableFolder, const QString &builtIn);

// Whether this user may make files in `folder`.
bool mayWriteIn(const QString &folder);

// The user's folder for the files when the program's own is not theirs.
QString userFolder(const QProcessEnvironment &environment);
// The same in words, for --help.
QString userFolderInWords();

// A command that starts a second copy with a folder of its own, as the
// user would type it here.
QString secondFolderExample();

// What --help, --version or a command line not understood say, where the
// user sees it.
void tellUser(const QString &output, const QString &errors);
