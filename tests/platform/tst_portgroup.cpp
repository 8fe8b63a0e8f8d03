// The port group a test takes: one that no other program and no other test
// run holds when it starts.
#include "support/portgroup.h"

#include <QTest>
#include <QUdpSocket>

#include <memory>

using namespace Qt::StringLiterals;

class TestPortGroup : public QObject
{
    Q_OBJECT

private slots:
    void portsOfAGroup();
    void heldPortsMoveToTheNextFreeGroup_data();
    void heldPortsMoveToTheNextFreeGroup();
    void groupOfAnotherRunIsSkipped();
};

void TestPortGroup::portsOfAGroup()
{
    QCOMPARE(portgroup::ports(0), (QList<int>{728, 729, 730, 126, 127, 128}));
    QCOMPARE(portgroup::ports(9), (QList<int>{9728, 9729, 9730, 9126, 9127, 9128}));
    QCOMPARE(portgroup::from(7), (QList<qint16>{7, 8, 9, 0, 1, 2, 3, 4, 5, 6}));
}

void TestPortGroup::heldPortsMoveToTheNextFreeGroup_data()
{
    QTest::addColumn<int>("offset"); // of the held port, in the group's six
    QTest::addColumn<bool>("shared");

    QTest::newRow("a server holds its first port") << 0 << false;
    QTest::newRow("client 3 holds its one port") << 5 << false;
    QTest::newRow("a program that shares its address holds a port") << 2 << true;
}

void TestPortGroup::heldPortsMoveToTheNextFreeGroup()
{
    QFETCH(int, offset);
    QFETCH(bool, shared);

    // The ports are held only in a group this test has taken, so that no
    // other test that starts meanwhile loses its ports.
    auto mine = std::make_unique<PortGroup>(qint16(2));
    if (!mine->found())
        QSKIP(qPrintable(mine->whyNone()));
    const qint16 group = mine->group();
    QVERIFY(portgroup::taken(group).isEmpty());
    const int port = portgroup::ports(group)[offset];
    QUdpSocket holder;
    if (shared)
        QVERIFY(holder.bind(QHostAddress::LocalHost, quint16(port),
                            QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint));
    else
        QVERIFY(holder.bind(QHostAddress::AnyIPv4, quint16(port), QAbstractSocket::DontShareAddress));
    QCOMPARE(portgroup::taken(group), QList<int>{port});
    mine.reset();

    // Another test run may be trying the group at this moment, and lets it
    // go again since a port is held: what counts is the port.
    std::unique_ptr<PortGroup> alone;
    const auto triedAlone = [&] {
        alone = std::make_unique<PortGroup>(QList<qint16>{group});
        return !alone->whyNone().contains(u"another test run");
    };
    QTRY_VERIFY_WITH_TIMEOUT(triedAlone(), 5000);
    QVERIFY(!alone->found());
    QVERIFY2(alone->whyNone().contains(QString::number(port)), qPrintable(alone->whyNone()));

    const PortGroup next(group);
    if (!next.found())
        QSKIP(qPrintable(next.whyNone()));
    QVERIFY(next.group() != group);
    QVERIFY(portgroup::taken(next.group()).isEmpty());
    QVERIFY2(next.whyNone().isEmpty(), qPrintable(next.whyNone()));
}

void TestPortGroup::groupOfAnotherRunIsSkipped()
{
    const PortGroup first(qint16(2));
    if (!first.found())
        QSKIP(qPrintable(first.whyNone()));
    const PortGroup again(QList<qint16>{first.group()});
    QVERIFY(!again.found());
    QVERIFY2(again.whyNone().contains(u"another test run"_s), qPrintable(again.whyNone()));
    // Other runs on the machine may hold every other group at this moment.
    const PortGroup other(first.group());
    if (!other.found())
        QSKIP(qPrintable(other.whyNone()));
    QVERIFY(other.group() != first.group());
}

QTEST_GUILESS_MAIN(TestPortGroup)
#include "tst_portgroup.moc"
