/*
 * Checks two decisions about a window's place among others: which kind of raise to choose, and
 * whether the window counts as on top. Both read a list of window ids that runs from bottom to
 * top, so the last id is the topmost. The list is optional, and a missing one gets a different
 * answer from an empty one. The functions take plain values, so the tests need no application
 * object.
 */
#include "platform/x11/stacking_x11.h"

#include <QTest>

using stacking::Ids;
using stacking::Raise;

Q_DECLARE_METATYPE(Raise)
Q_DECLARE_METATYPE(std::optional<Ids>)

namespace {

// Arbitrary, distinct ids: only their order in a list matters, and which one the predicate picks
// out.
constexpr uint32_t Mine = 7;
constexpr uint32_t Other = 3;
constexpr uint32_t Panel = 9;

} // namespace

class tst_Stacking : public QObject
{
    Q_OBJECT

private slots:
    void onArrival_data();
    void onArrival();
    void seenOnTop_data();
    void seenOnTop();
};

// Being minimised outranks the list. After that a missing list still leads to a restack, while a
// list without Mine leads to nothing.
void tst_Stacking::onArrival_data()
{
    QTest::addColumn<bool>("minimised");
    QTest::addColumn<std::optional<Ids>>("order");
    QTest::addColumn<Raise>("raise");

    const std::optional<Ids> none;
    QTest::newRow("minimised: attention, whatever the list says") << true << std::optional<Ids>(Ids{Mine, Other})
                                                                 << Raise::Attention;
    QTest::newRow("minimised without a list: attention") << true << none << Raise::Attention;
    QTest::newRow("no stacking list: restack, and attention since nothing confirms it")
        << false << none << Raise::RestackAndAttention;
    QTest::newRow("an empty list is a list: not managed yet") << false << std::optional<Ids>(Ids{}) << Raise::Nothing;
    QTest::newRow("not in the list: not managed yet, it comes up on top")
        << false << std::optional<Ids>(Ids{Other}) << Raise::Nothing;
    QTest::newRow("on top already: nothing") << false << std::optional<Ids>(Ids{Other, Mine}) << Raise::Nothing;
    QTest::newRow("under another: restack and look") << false << std::optional<Ids>(Ids{Mine, Other})
                                                     << Raise::Restack;
}

void tst_Stacking::onArrival()
{
    QFETCH(bool, minimised);
    QFETCH(std::optional<Ids>, order);
    QFETCH(Raise, raise);

    QCOMPARE(stacking::onArrival(minimised, order, Mine), raise);
}

// Panels above Mine are overlooked, so {Other, Mine, Panel} counts as on top; in {Mine, Other,
// Panel} it is Other that spoils it.
void tst_Stacking::seenOnTop_data()
{
    QTest::addColumn<std::optional<Ids>>("order");
    QTest::addColumn<bool>("onTop");

    QTest::newRow("no stacking list: nothing is seen") << std::optional<Ids>() << false;
    QTest::newRow("on top") << std::optional<Ids>(Ids{Other, Mine}) << true;
    QTest::newRow("under a normal window") << std::optional<Ids>(Ids{Mine, Other}) << false;
    QTest::newRow("under a panel alone") << std::optional<Ids>(Ids{Other, Mine, Panel}) << true;
    QTest::newRow("under a panel and a normal window") << std::optional<Ids>(Ids{Mine, Other, Panel}) << false;
    QTest::newRow("gone from the list: unmapped, nothing to ask") << std::optional<Ids>(Ids{Other}) << true;
}

void tst_Stacking::seenOnTop()
{
    QFETCH(std::optional<Ids>, order);
    QFETCH(bool, onTop);

    QCOMPARE(stacking::seenOnTop(order, Mine, [](uint32_t id) { return id == Panel; }), onTop);
}

QTEST_APPLESS_MAIN(tst_Stacking)
#include "tst_stacking.moc"
