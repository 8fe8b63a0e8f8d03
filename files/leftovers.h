#pragma once

#include <QDateTime>
#include <QString>

// Temporaries of the program's own (ProgramFolder::isTemporary) that a save,
// an export or a settings write left in the folder when the program was
// killed before its end: each is removed once every entry it holds is found
// in another file of the folder, and kept otherwise as a backup named after
// the file it was to become and its own time ("chatlog-yyyyMMdd-hhmmss.txt"
// for chatlog.txt's). Run at the start, while this copy holds the folder;
// what it did is said on standard error. A link at such a name is left alone.
void clearLeftovers(const QString &folder);

// The name a leftover of `name` is kept as, by its time.
QString leftoverKeptName(const QString &name, const QDateTime &time);
