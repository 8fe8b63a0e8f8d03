/*
 * Checks by table how received text is sorted into message kinds, how outgoing text is built and
 * what copying an entry yields. Qt Test calls a _data slot to fill a table, then the slot of the
 * same name once per row, which fetches the columns by name and compares one result; a slot
 * without a table runs once. The rows of misreadNames_data rest on the classify rules: a name is
 * misread when a chat line beginning with it would pass for a keep-alive or a leave notice.
 */
#include "core/messagelist.h"
#include "core/wire.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using wire::Message;

class tst_wire : public QObject
{
    Q_OBJECT

private slots:
    void classify_data();
    void classify();
    void formats();
    void misreadNames_data();
    void misreadNames();
    void copyBody_data();
    void copyBody();
};

void tst_wire::classify_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Message>("expected");

    QTest::newRow("server keep-alive") << u"Hello From No.0"_s << Message::serverKeepAlive();
    QTest::newRow("client keep-alive names its id") << u"Hello From Neko>2"_s << Message::clientKeepAlive(2, u"Neko"_s);
    QTest::newRow("keep-alive of id 4 to 9 changes nothing") << u"Hello From Neko>7"_s << Message::strayKeepAlive();
    QTest::newRow("last character no digit is the server's")
        << u"Hello From Neko>x"_s << Message::serverKeepAlive();
    QTest::newRow("keep-alive without > has no name") << u"Hello From Neko2"_s << Message::namelessKeepAlive(2);
    QTest::newRow("arrival name keeps inner >") << u"Hello From a>b>3"_s << Message::clientKeepAlive(3, u"a>b"_s);
    // The name starts at index 11, after the ten-character prefix and one more character. Here the
    // > is at index 10, before that start, so the name must come out empty.
    QTest::newRow("twelve-character keep-alive has an empty name")
        << u"Hello From>1"_s << Message::clientKeepAlive(1, QString());
    // The x stands where the space would be and is skipped unchecked; the > at index 11 then
    // leaves nothing for the name.
    QTest::newRow("keep-alive prefix without its space") << u"Hello Fromx>1"_s << Message::clientKeepAlive(1, QString());
    QTest::newRow("chat line of a name like a keep-alive") << u"Hello From Neko>hi"_s << Message::serverKeepAlive();
    QTest::newRow("leave notice") << u"outNeko>2"_s << Message::leave(u"Neko"_s, 2);
    QTest::newRow("out alone is a leave notice") << u"out"_s << Message::namelessLeave(-1);
    // The id comes from the last character, 3, but the name stops at the first >, so b is lost. A
    // keep-alive name keeps its inner >.
    QTest::newRow("departure name ends at the first >") << u"outa>b>3"_s << Message::leave(u"a"_s, 3);
    QTest::newRow("chat line of a name beginning with out") << u"outsider>hi"_s << Message::leave(u"sider"_s, -1);
    QTest::newRow("leave notice of id 0 names it") << u"outX>0"_s << Message::leave(u"X"_s, 0);
    // With a > the name is present but empty, while out alone has no name. The id is -1 because
    // the last character is no digit.
    QTest::newRow("empty departure name") << u"out>"_s << Message::leave(QString(), -1);
    QTest::newRow("server-down notice") << wire::ServerDown << Message::serverDown();
    QTest::newRow("server-down notice with a space is ordinary") << wire::ServerDown + u' ' << Message::ordinary();
    QTest::newRow("shutdown message") << u"shutDOwn"_s << Message::shutdown();
    QTest::newRow("shutdown with a space is ordinary") << u"shutDOwn "_s << Message::ordinary();
    QTest::newRow("tests are case-sensitive") << u"ShutDown"_s << Message::ordinary();
    QTest::newRow("keep-alive prefix is case-sensitive") << u"hello From No.0"_s << Message::ordinary();
    QTest::newRow("shorter than the keep-alive prefix") << u"Hello Fro"_s << Message::ordinary();
    QTest::newRow("empty datagram is ordinary") << QString() << Message::ordinary();
    QTest::newRow("chat line") << u"Neko>こんにちは"_s << Message::ordinary();
    QTest::newRow("arrival notice is ordinary") << u"12:00:00>Nekoが入室しました。"_s << Message::ordinary();
    QTest::newRow("replacement characters are ordinary") << u"\uFFFD\uFFFD"_s << Message::ordinary();
    // LastBombStep is an index, not a count, so the loop includes it.
    for (int i = 0; i <= wire::LastBombStep; ++i)
        QTest::addRow("countdown step %d is ordinary", i) << wire::BombSteps[i] << Message::ordinary();
    QTest::newRow("defuse text is ordinary") << wire::DefuseText << Message::ordinary();
}

void tst_wire::classify()
{
    QFETCH(QString, text);
    QFETCH(Message, expected);
    QCOMPARE(wire::classify(text), expected);
}

void tst_wire::formats()
{
    QCOMPARE(wire::clientKeepAlive(u"Neko"_s, 2), u"Hello From Neko>2"_s);
    QCOMPARE(wire::leaveNotice(u"Neko"_s, 2), u"outNeko>2"_s);
    QCOMPARE(wire::chatLine(u"me"_s, u"a>b"_s), u"me>a>b"_s);
    QCOMPARE(wire::notice(QTime(7, 5, 9), u"x"_s), u"07:05:09>x"_s);
    QCOMPARE(wire::notice(QTime(23, 59, 0), u"x"_s), u"23:59:00>x"_s);
    QCOMPARE(wire::ServerKeepAlive.size(), 15);
}

void tst_wire::misreadNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("misread");
    QTest::newRow("out prefix is misread") << u"outsider"_s << true;
    QTest::newRow("the name out alone is misread") << u"out"_s << true;
    QTest::newRow("keep-alive prefix is misread") << u"Hello Frombob"_s << true;
    QTest::newRow("capital Out is fine") << u"Outlaw"_s << false;
    QTest::newRow("out inside the name is fine") << u"Koutaro"_s << false;
    QTest::newRow("a lower-case hello from is fine") << u"hello From x"_s << false;
    QTest::newRow("shorter keep-alive prefix is fine") << u"Hello Fro"_s << false;
    QTest::newRow("Japanese name is fine") << u"ねこ"_s << false;
}

void tst_wire::misreadNames()
{
    QFETCH(QString, name);
    QFETCH(bool, misread);
    QCOMPARE(wire::nameIsMisread(name), misread);
}

void tst_wire::copyBody_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("clipboard");
    QTest::newRow("one > gives the text after it") << u"ab>cd"_s << u"cd"_s;
    // The rows fit a scan that drops the text up to each > it meets, yet still moves its index on
    // by one. Here the > at index 2 leaves c>d and the index becomes 3, past the end.
    QTest::newRow("a > moved before the scan stays") << u"ab>c>d"_s << u"c>d"_s;
    // The > at index 1 leaves bc>d and the index becomes 2, right on the next >, so only d
    // remains.
    QTest::newRow("a > still ahead of the scan is cut") << u"a>bc>d"_s << u"d"_s;
    QTest::newRow("doubled > keeps the second") << u"ab>>c"_s << u">c"_s;
    QTest::newRow("quoted chat line gives the last part") << u"me>see a>b"_s << u"b"_s;
    QTest::newRow("trailing > gives the empty text") << u"abc>"_s << QString();
    QTest::newRow("no > gives the whole text") << u"abc"_s << u"abc"_s;
    QTest::newRow("notice loses its time") << u"12:00:00>Nekoが入室しました。"_s << u"Nekoが入室しました。"_s;
}

void tst_wire::copyBody()
{
    QFETCH(QString, entry);
    QFETCH(QString, clipboard);
    // The :: is needed, since a plain copyBody would find this slot, which takes no argument.
    QCOMPARE(::copyBody(entry), clipboard);
}

QTEST_GUILESS_MAIN(tst_wire)
#include "tst_wire.moc"
