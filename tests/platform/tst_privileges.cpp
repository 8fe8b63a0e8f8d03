// The rights of the process beyond its user's (Linux): what the setup dialog
// reads of them agrees with what a bind finds, and confine() keeps the right
// to open low ports alone, for the process alone.
#include "platform/privileges.h"
#include "support/ordinaryuser.h"

#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QUdpSocket>

#include <cstdio>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// A low port; another program holding it is no matter: the system refuses a
// bind without the right before it looks whether the port is free.
constexpr quint16 LowPort = 729;
// CAP_NET_BIND_SERVICE in the masks of /proc/<pid>/status.
constexpr quint64 BindBit = quint64(1) << 10;

// The capability sets of a status file ("Inh", "Prm", "Eff", "Amb").
QMap<QString, quint64> capabilitySets(const QByteArray &status)
{
    QMap<QString, quint64> sets;
    for (const QByteArray &line : status.split('\n')) {
        if (!line.startsWith("Cap"))
            continue;
        const QList<QByteArray> parts = line.mid(3).split(':');
        if (parts.size() == 2)
            sets.insert(QString::fromLatin1(parts[0]), parts[1].trimmed().toULongLong(nullptr, 16));
    }
    return sets;
}

QByteArray statusOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Child mode: "--report confine|keep" prints the sets of this process, after
// confine() or without it, and then those of a program it starts.
int report(int argc, char **argv)
{
    if (argc > 2 && qstrcmp(argv[2], "confine") == 0)
        privileges::confine();
    QCoreApplication app(argc, argv);
    std::fputs("own\n", stdout);
    std::fputs(statusOf(u"/proc/self/status"_s).constData(), stdout);
    QProcess child;
    child.start(u"/bin/cat"_s, {u"/proc/self/status"_s});
    child.waitForFinished(10000);
    std::fputs("child\n", stdout);
    std::fputs(child.readAllStandardOutput().constData(), stdout);
    return 0;
}

// What the system answers a bind of the low port on loopback.
bool bindAllowed()
{
    QUdpSocket socket;
    return socket.bind(QHostAddress::LocalHost, LowPort) || socket.error() != QAbstractSocket::SocketAccessError;
}

} // namespace

class TestPrivileges : public QObject
{
    Q_OBJECT

private slots:
    void lowPortsAsABindFinds_data();
    void lowPortsAsABindFinds();
    void confineKeepsTheBindRightAlone_data();
    void confineKeepsTheBindRightAlone();
};

void TestPrivileges::lowPortsAsABindFinds_data()
{
    QTest::addColumn<bool>("ordinary");
    QTest::newRow("whoever runs the tests") << false;
    QTest::newRow("an ordinary user") << true;
}

void TestPrivileges::lowPortsAsABindFinds()
{
    QFETCH(bool, ordinary);
    if (ordinary)
        VORLET_AS_ORDINARY_USER();
    const privileges::LowPorts ports = privileges::lowPorts();
    QFile start(u"/proc/sys/net/ipv4/ip_unprivileged_port_start"_s);
    QVERIFY(start.open(QIODevice::ReadOnly));
    QCOMPARE(ports.firstOrdinary, start.readAll().trimmed().toInt());
    QCOMPARE(ports.mayOpen(LowPort), bindAllowed());
    if (ordinary && ports.firstOrdinary > LowPort)
        QVERIFY2(!ports.held, "an ordinary user holds no right to low ports");
}

void TestPrivileges::confineKeepsTheBindRightAlone_data()
{
    QTest::addColumn<bool>("confined");
    QTest::addColumn<bool>("ordinary");
    QTest::addColumn<bool>("passedOn");

    // The fixture: an ordinary user whose launcher passes the right on to the
    // programs it starts, as the installed program must not.
    QTest::newRow("unconfined, the right passes on to a child (the fixture holds)") << false << true << true;
    QTest::newRow("confined, an ordinary user keeps the right for the process alone") << true << true << false;
    // A program the superuser starts has every right again, whatever the parent kept.
    QTest::newRow("confined, the superuser keeps the right to bind and no other") << true << false << false;
}

void TestPrivileges::confineKeepsTheBindRightAlone()
{
    QFETCH(bool, confined);
    QFETCH(bool, ordinary);
    QFETCH(bool, passedOn);

    if (::geteuid() != 0)
        QSKIP("giving an ordinary user a right to pass on needs the superuser");
    const QString setpriv = QStandardPaths::findExecutable(u"setpriv"_s);
    if (setpriv.isEmpty())
        QSKIP("setpriv is not installed");
    const OrdinaryUser user;
    const QStringList arguments{u"--report"_s, confined ? u"confine"_s : u"keep"_s};
    QProcess child;
    if (ordinary) {
        QVERIFY2(user.ready(), qPrintable(user.whyNot()));
        child.start(setpriv, QStringList{u"--reuid=65534"_s, u"--regid=65534"_s, u"--clear-groups"_s,
                                         u"--inh-caps=+net_bind_service"_s, u"--ambient-caps=+net_bind_service"_s,
                                         user.copy()}
                                 + arguments);
    } else {
        child.start(QCoreApplication::applicationFilePath(), arguments);
    }
    QVERIFY2(child.waitForFinished(30000), qPrintable(child.errorString()));
    const QByteArray out = child.readAllStandardOutput();
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             child.readAllStandardError().constData());
    const qsizetype split = out.indexOf("child\n");
    QVERIFY2(out.startsWith("own\n") && split > 0, out.constData());
    const QMap<QString, quint64> own = capabilitySets(out.mid(4, split - 4));
    const QMap<QString, quint64> theirs = capabilitySets(out.mid(split + 6));

    const quint64 handedOn = passedOn ? BindBit : 0;
    QCOMPARE(own.value(u"Eff"_s), BindBit);
    QCOMPARE(own.value(u"Prm"_s), BindBit);
    QCOMPARE(own.value(u"Inh"_s), handedOn);
    QCOMPARE(own.value(u"Amb"_s), handedOn);
    if (ordinary)
        QCOMPARE(theirs.value(u"Eff"_s), handedOn);
}

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--report") == 0)
        return report(argc, argv);
    QCoreApplication app(argc, argv);
    TestPrivileges test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_privileges.moc"
