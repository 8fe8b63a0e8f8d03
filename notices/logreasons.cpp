/*
 * Makes the short English phrases that say why a file is not whole or could not be copied. The
 * functions keep no state and return fragments without a full stop, to be set into a longer
 * sentence; some take a count or the system's own words.
 */
#include "notices/logreasons.h"

using namespace Qt::StringLiterals;

namespace logreason {

QString unreadable(const QString &systemWords)
{
    // Joined with + rather than arg(), so a % in the system's words stays as it is.
    return u"could not be read: "_s + systemWords;
}

QString isALink()
{
    return u"it is a symbolic link"_s;
}

QString damagedAfter(qsizetype entries)
{
    return u"a damaged record after %1 entries"_s.arg(entries);
}

QString quoteCuts(qsizetype entries)
{
    return u"%1 entries with text after a closing quote"_s.arg(entries);
}

QString longCuts(qsizetype entries)
{
    return u"%1 entries longer than the list holds"_s.arg(entries);
}

QString notCodePage932(qsizetype entries)
{
    return u"%1 entries with bytes that are not code page 932"_s.arg(entries);
}

QString moreThanTheListHolds()
{
    return u"more than the list holds"_s;
}

QString foundInNoOtherFile(qsizetype entries)
{
    return u"%1 entries found in no other file"_s.arg(entries);
}

QString foundInNoOtherFileOf(qsizetype missing, qsizetype read)
{
    // Both values are numbers, so the first arg() cannot bring in a marker for the second: 3 and
    // 10 give "3 of its 10 entries".
    return u"%1 of its %2 entries are found in no other file"_s.arg(missing).arg(read);
}

QString notInTheList(qsizetype missing, qsizetype read)
{
    return u"%1 of its %2 entries are not in the list"_s.arg(missing).arg(read);
}

QString joined(const QStringList &reasons)
{
    // One reason comes back unchanged, and an empty list gives an empty string.
    return reasons.join(u"; ");
}

QString sourceNotRegular()
{
    return u"not a regular file"_s;
}

QString bakNotRegular()
{
    return u"it is not a regular file"_s;
}

QString bakNotMovedAside()
{
    return u"it could not be moved aside"_s;
}

QString bakLinkNotMovedAside(const QString &systemWords)
{
    return u"it is a symbolic link, which could not be moved aside: "_s + systemWords;
}

QString earlierNotMovedAside()
{
    return u"the earlier one could not be moved aside"_s;
}

QString bakIsALink()
{
    return u"it is a link"_s;
}

QString bakNotWritable()
{
    return u"it may not be written"_s;
}

QString notReadAgain(const QString &systemWords)
{
    return u"chatlog.txt could not be read again: "_s + systemWords;
}

QString changedWhileRead()
{
    // The closing colon and space leave room for further words after it.
    return u"chatlog.txt changed while it was read: "_s;
}

} // namespace logreason
