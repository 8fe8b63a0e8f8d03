/*
 * Checks that EndOfTurn runs its function once for any number of requests made in one turn of the
 * event loop, that a request made during the run leads to another run, and that flush runs a
 * waiting request at once and does nothing without one.
 */
#include "core/endofturn.h"

#include <QtTest>

using namespace Qt::StringLiterals;

class tst_endofturn : public QObject
{
    Q_OBJECT

private slots:
    void oneRunForATurnsRequests();
    void requestDuringTheRunComesNextTurn();
    void flushRunsWhatWaitsOnce();
};

// A burst handled in one turn is seen once, and only after its last part.
void tst_endofturn::oneRunForATurnsRequests()
{
    QStringList seen;
    QStringList turn;
    EndOfTurn end([&] { seen << turn.join(u','); });
    // Queued, so that all three requests are made within a single turn of the event loop.
    QMetaObject::invokeMethod(this, [&] {
        for (const char *part : {"a", "b", "c"}) {
            turn << QString::fromLatin1(part);
            end.request();
        }
        QVERIFY(seen.isEmpty());
    }, Qt::QueuedConnection);
    QTRY_COMPARE(seen, QStringList{u"a,b,c"_s});
    QCoreApplication::processEvents();
    QCOMPARE(seen.size(), 1);
}

void tst_endofturn::requestDuringTheRunComesNextTurn()
{
    int runs = 0;
    // The function needs the object that holds it, so it reaches it through this pointer, which is
    // set before the first request.
    EndOfTurn *end = nullptr;
    EndOfTurn owner([&] {
        if (++runs == 1)
            end->request();
    });
    end = &owner;
    owner.request();
    QTRY_COMPARE(runs, 2);
    QVERIFY(!owner.pending());
}

void tst_endofturn::flushRunsWhatWaitsOnce()
{
    int runs = 0;
    EndOfTurn end([&] { ++runs; });
    end.flush();
    QCOMPARE(runs, 0);
    end.request();
    end.flush();
    QCOMPARE(runs, 1);
    QCoreApplication::processEvents();
    QCOMPARE(runs, 1);
}

QTEST_GUILESS_MAIN(tst_endofturn)
#include "tst_endofturn.moc"
