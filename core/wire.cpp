/*
 * Builds the texts participants exchange and sorts received ones into a Message. classify tries
 * the keep-alive prefix, then the leave prefix, then the two whole-text messages; the rest is
 * ordinary. Builders and classify share prefixes and the ">" separator, so a format change must
 * reach both.
 */
#include "wire.h"

#include <QTime>

namespace wire {

namespace {

// ASCII digits only, unlike QChar::isDigit, so subtracting u'0' gives 0 to 9.
bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

} // namespace

QString clientKeepAlive(const QString &name, qint16 id)
{
    // The added space makes the 11 characters that classify skips before the name.
    return KeepAlivePrefix + u' ' + name + u'>' + QString::number(id);
}

QString leaveNotice(const QString &name, qint16 id)
{
    return LeavePrefix + name + u'>' + QString::number(id);
}

QString chatLine(const QString &name, const QString &text)
{
    return name + u'>' + text;
}

QString notice(QTime time, const QString &text)
{
    return clockTime(time) + u'>' + text;
}

QString clockTime(QTime time)
{
    return time.toString(QStringLiteral("HH:mm:ss"));
}

bool nameIsMisread(const QString &name)
{
    return name.startsWith(KeepAlivePrefix) || name.startsWith(LeavePrefix);
}

Message classify(QStringView text)
{
    if (text.startsWith(KeepAlivePrefix)) {
        const QChar last = text.back();
        if (last == u'0' || !isDigit(last))
            return Message::serverKeepAlive();
        if (last > u'3')
            return Message::strayKeepAlive();
        const int id = last.unicode() - u'0';
        if (!text.contains(u'>'))
            return Message::namelessKeepAlive(id);
        // Between "Hello From " and the last two characters; a text too
        // short for a name gives the empty one.
        const qsizetype length = text.size() - 13;
        // "Hello From Bob>2" has 16 characters, so 3 from position 11 give "Bob", with id 2.
        return Message::clientKeepAlive(id, length > 0 ? text.mid(11, length).toString() : QString());
    }
    if (text.startsWith(LeavePrefix)) {
        const QChar last = text.back();
        const int id = (last >= u'0' && last <= u'3') ? last.unicode() - u'0' : -1;
        const qsizetype gt = text.indexOf(u'>');
        if (gt < 0)
            return Message::namelessLeave(id);
        // The name ends at the first ">": "outBob>2" gives "Bob" and id 2.
        return Message::leave(text.mid(3, gt - 3).toString(), id);
    }
    // Compared whole, so a chat line that merely contains this text stays ordinary.
    if (text == ServerDown)
        return Message::serverDown();
    if (text == Shutdown)
        return Message::shutdown();
    return Message::ordinary();
}

QDebug operator<<(QDebug debug, const Message &message)
{
    // Indexed by kind, so the order must follow Message::Kind.
    static const char *const names[] = {"serverKeepAlive", "clientKeepAlive", "strayKeepAlive", "leave",
                                        "serverDown",      "shutdown",        "ordinary"};
    QDebugStateSaver saver(debug);
    debug.nospace() << "Message(" << names[message.kind] << ", id " << message.id;
    if (message.hasName)
        debug << ", name " << message.name;
    return debug << ')';
}

} // namespace wire
