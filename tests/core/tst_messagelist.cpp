/*
 * Checks the message list on two levels: what the list itself holds, and what views see through
 * the model interface. Inside a Batch the two differ, since inserts and removals take effect in
 * the list at once while the views are told when the batch is destroyed. The tests then check that
 * the limits on entry count and on total characters hold, by working out which entry must be the
 * oldest one left.
 */
#include "core/messagelist.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Reads the list directly, newest first, including what an open batch has not yet told the views.
QStringList entries(const MessageList &list)
{
    QStringList out;
    for (qsizetype i = 0; i < list.count(); ++i)
        out << list.at(i);
    return out;
}

// Reads through rowCount and data as a view does, so inside a batch it still gives the rows from
// before it.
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
    void budget_data();
    void budget();
};

void tst_messagelist::batchTellsViewsOnceAtItsEnd()
{
    MessageList list;
    // Follows the model's signals from here on and turns an inconsistent change, such as a wrong
    // row count, into a test failure.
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
    // Arguments 1 and 2 of rowsInserted are the first and last new row. Three inserts and one
    // removal leave two new entries, so the single signal covers rows 0 to 1.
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
    QSignalSpy removed(&list, &QAbstractItemModel::rowsRemoved);
    {
        const MessageList::Batch batch(list);
        for (int i = 0; i < added; ++i)
            list.insertTop(u"new %1"_s.arg(i));
        QCOMPARE(list.count(), MessageList::Capacity);
        // The views keep the rows they know of until the batch ends.
        QCOMPARE(list.rowCount(), before);
        QCOMPARE(removed.count(), 0);
    }
    // The oldest that went are one removal.
    QCOMPARE(removed.count(), 1);
    // Just the rows the views knew of can be reported as removed. A full list with 3 added gives
    // min(Capacity, 3) = 3; 2 entries with Capacity + 5 added give min(2, 7) = 2.
    QCOMPARE(removed.first().at(2).toInt() - removed.first().at(1).toInt() + 1,
             qMin(before, before + added - int(MessageList::Capacity)));
    QCOMPARE(list.rowCount(), int(MessageList::Capacity));
    QCOMPARE(list.at(0), u"new %1"_s.arg(added - 1));
    // With 3 added to a full list, Capacity - 3 old entries stay and the last one is "old 3". With
    // Capacity + 5 added none stay, and the last one is "new 5".
    const int keptOld = qMax(0, int(MessageList::Capacity) - added);
    QCOMPARE(list.at(MessageList::Capacity - 1),
             keptOld > 0 ? u"old %1"_s.arg(before - keptOld) : u"new %1"_s.arg(added - int(MessageList::Capacity)));
    QCOMPARE(shown(list).first(), list.at(0));
}

void tst_messagelist::budget_data()
{
    QTest::addColumn<int>("before");     // entries already in the list
    QTest::addColumn<int>("beforeSize"); // characters of each
    QTest::addColumn<bool>("inBatch");   // the new entries come in one batch
    QTest::addColumn<int>("added");
    QTest::addColumn<int>("addedSize");
    QTest::addColumn<int>("keptOld"); // of the entries that were there

    constexpr int Largest = 65536;
    // How many entries of the largest size fit into the budget together.
    constexpr int Full = int(MessageList::Budget / Largest);
    QTest::newRow("within the budget nothing is dropped") << Full - 1 << Largest << false << 1 << Largest << Full - 1;
    QTest::newRow("a full list of 512-character lines is within the budget")
        << int(MessageList::Capacity) - 1 << 512 << false << 1 << 512 << int(MessageList::Capacity) - 1;
    QTest::newRow("an entry that would pass the budget drops the oldest")
        << Full << Largest << false << 1 << 100 << Full - 1;
    // The new entry is as long as three of the old ones, so three have to go: Full - 3 old entries
    // and the new one fill the same space as before.
    QTest::newRow("it drops as many oldest entries as it needs") << Full << Largest << false << 1 << 3 * Largest
                                                                 << Full - 3;
    QTest::newRow("an entry larger than the budget stands alone")
        << 3 << 10 << false << 1 << int(MessageList::Budget) + 1 << 0;
    // The batch alone is five entries too long, so all ten shown entries go and then the batch's
    // first ones.
    QTest::newRow("a batch drops shown entries first, then its own oldest")
        << 10 << Largest << true << Full + 5 << Largest << 0;
    QTest::newRow("a batch within the budget keeps the shown entries") << 10 << Largest << true << 20 << Largest << 10;
}

// The text of all entries stays within the budget; the newest entries stay.
void tst_messagelist::budget()
{
    QFETCH(int, before);
    QFETCH(int, beforeSize);
    QFETCH(bool, inBatch);
    QFETCH(int, added);
    QFETCH(int, addedSize);
    QFETCH(int, keptOld);
    // Pads the tag with "x" to exactly the given size, so the tag must not be longer than that
    // size.
    const auto entry = [](const QString &tag, int size) { return tag + QString(size - tag.size(), u'x'); };

    MessageList list;
    for (int i = 0; i < before; ++i)
        list.insertTop(entry(u"old %1 "_s.arg(i), beforeSize));
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
    {
        // Optional, so that the same loop runs with or without a batch. It ends with this block,
        // so the views are up to date when the checks begin.
        std::optional<MessageList::Batch> batch;
        if (inBatch)
            batch.emplace(list);
        for (int i = 0; i < added; ++i)
            list.insertTop(entry(u"new %1 "_s.arg(i), addedSize));
    }
    qsizetype characters = 0;
    for (qsizetype i = 0; i < list.count(); ++i)
        characters += list.at(i).size();
    QCOMPARE(list.characters(), characters);
    // The newest entry stays even if it is larger than the budget, so a list of one entry is the
    // one exception to the limit.
    QVERIFY(characters <= MessageList::Budget || list.count() == 1);
    QCOMPARE(list.rowCount(), int(list.count()));
    QVERIFY(list.at(0).startsWith(u"new %1 "_s.arg(added - 1)));
    const QString oldest = list.at(list.count() - 1);
    if (keptOld > 0) {
        QCOMPARE(list.count(), added + keptOld);
        // Old entries are numbered from 0, the oldest. With Full entries and Full - 3 kept, the
        // last one left must be "old 3".
        QVERIFY2(oldest.startsWith(u"old %1 "_s.arg(before - keptOld)), qPrintable(oldest.left(16)));
    } else {
        QVERIFY2(oldest.startsWith(u"new "_s), qPrintable(oldest.left(16)));
        // No room for one more of the newest ones.
        QVERIFY(characters + addedSize > MessageList::Budget || list.count() == added);
    }
}

QTEST_GUILESS_MAIN(tst_messagelist)
#include "tst_messagelist.moc"
