#pragma once

#include <QString>
#include <QStringList>

// The English words the chat log puts in its notices: why a file of the
// list is not whole (their `why`), and why a copy of one could not be made
// (their `reason`).
namespace logreason {

// What a file lacks of what was written, or holds that no other file does.
QString unreadable(const QString &systemWords);
QString isALink();
QString damagedAfter(qsizetype entries);
QString quoteCuts(qsizetype entries);
QString longCuts(qsizetype entries);
QString notCodePage932(qsizetype entries);
QString moreThanTheListHolds();
QString foundInNoOtherFile(qsizetype entries);
QString foundInNoOtherFileOf(qsizetype missing, qsizetype read);
QString notInTheList(qsizetype missing, qsizetype read);
// Several reasons as one.
QString joined(const QStringList &reasons);

// Why a copy could not be made: the file to copy, or the chatlog.bak it
// would replace, is not a regular file; or chatlog.bak could not move
// aside for it.
QString sourceNotRegular();
QString bakNotRegular();
QString bakNotMovedAside();
QString bakLinkNotMovedAside(const QString &systemWords);
QString earlierNotMovedAside();
// Why chatlog.bak is set aside before entries are added to it.
QString bakIsALink();
QString bakNotWritable();
// chatlog.txt read again for a copy did not read as before.
QString notReadAgain(const QString &systemWords);
QString changedWhileRead();

} // namespace logreason
