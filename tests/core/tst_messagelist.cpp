#include "core/messagelist.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

QStringList entries(const MessageList &list)
{
    QStringList out;
    for (qsizetype i = 0; i < list.count(); ++i)
        out << list.at(i);
    return out;
}

QStringList shown(const MessageList &list)
{
    QStringList out;
    for (int row = 0; row < list.rowCount(); ++row)
        out << list.data(list.index(row), Qt::DisplayRole).toString();
    return out;
}

} // namespace

class tst_messagelist : public QObject
{
    Q_OBJECT

private slots:
    void batchTellsViewsOnceAtItsEnd();
    void batchKeepsTheCap_data();
    void batchKeepsTheCap();
};

void tst_messagelist::batchTellsViewsOnceAtItsEnd()
{
    MessageList list;
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
    list.insertTop(u"old"_s);
    QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&list, &QAbstractItemModel::rowsRemoved);
    {
        const MessageList::Batch batch(list);
        list.insertTop(u"a"_s);
        list.insertTop(u"b"_s);
        list.insertTop(u"c"_s);
        // The list itself sees each insert at once; the views not yet.
        QCOMPARE(entries(list), (QStringList{u"c"_s, u"b"_s, u"a"_s, u"old"_s}));
        QCOMPARE(shown(list), QStringList{u"old"_s});
        list.removeTop();
        QCOMPARE(entries(list), (QStringList{u"b"_s, u"a"_s, u"old"_s}));
        QCOMPARE(inserted.count(), 0);
        QCOMPARE(removed.count(), 0);
    }
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(inserted.first().at(1).toInt(), 0);
    QCOMPARE(inserted.first().at(2).toInt(), 1);
    QCOMPARE(shown(list), (QStringList{u"b"_s, u"a"_s, u"old"_s}));
}

void tst_messagelist::batchKeepsTheCap_data()
{
    QTest::addColumn<int>("before"); // entries the views know of
    QTest::addColumn<int>("added");  // inserts in the batch

    QTest::newRow("a full list drops its oldest shown entries") << int(MessageList::Capacity) << 3;
    QTest::newRow("a batch larger than the cap keeps its newest entries") << 2 << int(MessageList::Capacity) + 5;
}

void tst_messagelist::batchKeepsTheCap()
{
    QFETCH(int, before);
    QFETCH(int, added);
    MessageList list;
    for (int i = 0; i < before; ++i)
        list.insertTop(u"old %1"_s.arg(i));
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
    {
        const MessageList::Batch batch(list);
        for (int i = 0; i < added; ++i)
            list.insertTop(u"new %1"_s.arg(i));
        QCOMPARE(list.count(), MessageList::Capacity);
    }
    QCOMPARE(list.rowCount(), int(MessageList::Capacity));
    QCOMPARE(list.at(0), u"new %1"_s.arg(added - 1));
    const int keptOld = qMax(0, int(MessageList::Capacity) - added);
    QCOMPARE(list.at(MessageList::Capacity - 1),
             keptOld > 0 ? u"old %1"_s.arg(before - keptOld) : u"new %1"_s.arg(added - int(MessageList::Capacity)));
    QCOMPARE(shown(list).first(), list.at(0));
}

QTEST_GUILESS_MAIN(tst_messagelist)
#include "tst_messagelist.moc"
