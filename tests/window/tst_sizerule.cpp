// The size rule and the window-manager echoes, as tables: the same window
// under frames of every thickness, shadows counted as frame included.
#include "core/twips.h"
#include "support/widgetsmain.h"
#include "window/sizerule.h"
#include "widgets/windowecho.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace sizerule;
using Reaction = WindowEcho::Reaction;

// Qt Test stores column values by meta type, and the macro specialises a Qt template, so it stands
// at global scope.
Q_DECLARE_METATYPE(sizerule::Steps)
Q_DECLARE_METATYPE(WindowEcho::Reaction)

namespace {

// The data functions loop over these, so each case runs once per frame. The margins change the
// docking place and, on a narrow screen, the width, but never the list height or the caption.
struct Frame
{
    const char *name;
    // In the order left, top, right, bottom: {5, 29, 5, 5} has 29 px on top and 5 px elsewhere.
    QMargins margins;
};

// No window manager, a thin frame, xfwm4's default theme, a compositor that
// counts its shadow as frame (876 x 197 around 800 x 100).
const Frame Frames[] = {
    {"no frame", {0, 0, 0, 0}},
    {"a 2-px frame", {2, 2, 2, 2}},
    {"a 5/29 frame", {5, 29, 5, 5}},
    {"shadow-sized extents", {38, 60, 38, 37}},
};

const QString Other = u"something else"_s;

} // namespace

// Qt Test runs each private slot as a test, calling the slot with the same name plus _data first
// to fill its table. As the class is declared in a .cpp file, its moc output is included at the
// end.
class tst_SizeRule : public QObject
{
    Q_OBJECT

private slots:
    void outerSize_data();
    void outerSize();
    void rule_data();
    void rule();
    void narrowScreen_data();
    void narrowScreen();
    void narrowedBy_data();
    void narrowedBy();
    void echo_data();
    void echo();
    void widthIsAskedOncePerWidth();
};

// Outer sizes are in twips, 15 to the pixel, client sizes in pixels. The frame takes 8 px of width
// and 27 px of height: 12000 x 1500 twips is 800 x 100 px, which leaves 792 x 73.
void tst_SizeRule::outerSize_data()
{
    QTest::addColumn<int>("outerWidth");
    QTest::addColumn<int>("outerHeight");
    QTest::addColumn<QSize>("client");

    QTest::newRow("folded: 12000 x 1500 is a client of 792 x 73") << 12000 << 1500 << QSize(792, 73);
    QTest::newRow("unfolded: 12000 x 4100 is a client of 792 x 246") << 12000 << 4100 << QSize(792, 246);
    QTest::newRow("as created: 12000 x 4800 is a client of 11880 x 4395 twips") << 12000 << 4800 << QSize(792, 293);
    QTest::newRow("nothing smaller than the frame collapses to zero") << 0 << 0 << QSize(1, 1);
}

void tst_SizeRule::outerSize()
{
    QFETCH(int, outerWidth);
    QFETCH(int, outerHeight);
    QFETCH(QSize, client);

    QCOMPARE(QSize(clientWidthFor(outerWidth), clientHeightFor(outerHeight)), client);
    // The 0 x 0 row is not measured back: its 1 x 1 client plus a frame is far from zero.
    if (outerHeight >= FrameTop + FrameBottom) {
        // Measured back, within the pixel the client area is rounded to.
        const QSize back = outerOf(client);
        // 7 twips is just under half a pixel. A height of 4100 gives 246 px, which measures back
        // as 3690 + 405 = 4095, 5 twips off.
        QVERIFY(qAbs(back.width() - outerWidth) <= 7);
        QVERIFY(qAbs(back.height() - outerHeight) <= 7);
    }
}

// Steps holds the place, the caption, the list height and the width; an empty member is a step not
// taken. The list height follows from the client height: 73 px is 1095 twips, plus 405 for the
// frame is 1500, less 715 is 785, or 52 px.
void tst_SizeRule::rule_data()
{
    QTest::addColumn<QSize>("client");
    QTest::addColumn<QMargins>("frame");
    QTest::addColumn<bool>("fixed");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<Steps>("steps");

    for (const Frame &f : Frames) {
        const QMargins m = f.margins;
        const QPoint docked(m.left(), m.top());
        // The width is named even where the client already has it; WindowEcho::askWidth is what
        // answers false when the two are equal.
        QTest::addRow("folded height docks the real frame at 0,0: %s", f.name)
            << QSize(792, 73) << m << false << FoldedCaption << Steps{docked, {}, 52, 792};
        QTest::addRow("folded height sets the folded caption: %s", f.name)
            << QSize(792, 73) << m << false << UnfoldedCaption << Steps{docked, FoldedCaption, 52, 792};
        QTest::addRow("unfolded height keeps place and caption: %s", f.name)
            << QSize(792, 246) << m << false << UnfoldedCaption << Steps{{}, {}, 225, 792};
        // Only the folded height brings a caption step, so a foreign caption stays here.
        QTest::addRow("a dragged width goes back to 792: %s", f.name)
            << QSize(600, 246) << m << false << Other << Steps{{}, {}, 225, 792};
        QTest::addRow("a height of 2000 sizes the list only: %s", f.name)
            << QSize(792, 106) << m << false << UnfoldedCaption << Steps{{}, {}, 85, 792};
        // 150 + 405 - 715 is below zero, so the list gets no height, while the width still
        // applies.
        QTest::addRow("a list below zero is left as it is: %s", f.name)
            << QSize(792, 10) << m << false << FoldedCaption << Steps{{}, {}, {}, 792};
        // A fixed window gets neither a place nor a width, but its caption and list still follow
        // the height.
        QTest::addRow("maximised at folded height: caption, no move, no width: %s", f.name)
            << QSize(792, 73) << m << true << UnfoldedCaption << Steps{{}, FoldedCaption, 52, {}};
        QTest::addRow("maximised: the list follows, nothing else: %s", f.name)
            << QSize(1280, 1000) << m << true << UnfoldedCaption << Steps{{}, {}, twipsToPixels(15405 - 715), {}};
    }
}

void tst_SizeRule::rule()
{
    QFETCH(QSize, client);
    QFETCH(QMargins, frame);
    QFETCH(bool, fixed);
    QFETCH(QString, caption);
    QFETCH(Steps, steps);

    // No available width is passed, so the member's default applies, and the rows that expect a
    // width expect the full 792.
    QCOMPARE(resizeRule({client, frame, fixed, caption}), steps);
}

void tst_SizeRule::narrowScreen_data()
{
    QTest::addColumn<QSize>("client");
    QTest::addColumn<QMargins>("frame");
    QTest::addColumn<bool>("fixed");
    QTest::addColumn<int>("available");
    QTest::addColumn<Steps>("steps");

    for (const Frame &f : Frames) {
        const QMargins m = f.margins;
        const QPoint docked(m.left(), m.top());
        // The frame has to fit on the screen too: 640 px leaves 630 for the client inside the 5/29
        // frame and 564 inside the shadow-sized one.
        const int fitted = 640 - m.left() - m.right();
        QTest::addRow("a 640-px screen: the width the real frame leaves: %s", f.name)
            << QSize(792, 73) << m << false << 640 << Steps{docked, {}, 52, fitted};
        QTest::addRow("a width dragged on a 640-px screen goes back to that: %s", f.name)
            << QSize(500, 246) << m << false << 640 << Steps{{}, {}, 225, fitted};
        // The tightest screen that still takes the full width, 868 px with the shadow-sized frame.
        QTest::addRow("a screen with room for 12000 twips and the frame changes nothing: %s", f.name)
            << QSize(792, 246) << m << false << 792 + m.left() + m.right() << Steps{{}, {}, 225, 792};
        QTest::addRow("maximised on a 640-px screen: the list follows, nothing else: %s", f.name)
            << QSize(640, 500) << m << true << 640 << Steps{{}, {}, twipsToPixels(pixelsToTwips(500) + 405 - 715), {}};
    }
}

void tst_SizeRule::narrowScreen()
{
    QFETCH(QSize, client);
    QFETCH(QMargins, frame);
    QFETCH(bool, fixed);
    QFETCH(int, available);
    QFETCH(Steps, steps);

    // The caption is the folded one in every row, so no caption step is due even at the folded
    // height.
    QCOMPARE(resizeRule({client, frame, fixed, FoldedCaption, available}), steps);
}

// The client width is in pixels, the result in twips: 792 - 638 is 154 px, or 2310 twips. At 100
// px the difference would be 10380 twips, and the cap is expected instead.
void tst_SizeRule::narrowedBy_data()
{
    QTest::addColumn<int>("client");
    QTest::addColumn<int>("narrowed");

    QTest::newRow("the width the controls were placed for gives up nothing") << 792 << 0;
    QTest::newRow("a maximised window's wider client area gives up nothing") << 1280 << 0;
    QTest::newRow("a 638-px client area gives up 154 px") << 638 << 154 * 15;
    QTest::newRow("the input line keeps a little however narrow") << 100 << MostNarrowed;
}

void tst_SizeRule::narrowedBy()
{
    QFETCH(int, client);
    QFETCH(int, narrowed);
    // The qualifier is needed: inside the class, the test slot of the same name hides the
    // function.
    QCOMPARE(sizerule::narrowedBy(client), narrowed);
}

// The lists of a row run in parallel: entry i of clients, frames and fixed makes one report, and
// entry i of reactions is the answer due. A new row needs all four at the same length.
void tst_SizeRule::echo_data()
{
    // Where the program docked the window, then what the platform reports,
    // report by report.
    QTest::addColumn<QPoint>("placedAt");
    QTest::addColumn<QMargins>("placedFrame");
    QTest::addColumn<QList<QRect>>("clients");
    QTest::addColumn<QList<QMargins>>("frames");
    QTest::addColumn<QList<bool>>("fixed");
    QTest::addColumn<QList<Reaction>>("reactions");

    const QSize folded(792, 73);
    const QMargins none, openbox(1, 20, 1, 5), xfwm(5, 29, 5, 5);
    // The braces fill placeAgain first, then runRule.
    const Reaction nothing, place{true, false}, rule{false, true};

    QTest::newRow("a frame added after mapping: docked once more")
        << QPoint(0, 0) << none << QList<QRect>{{{0, 0}, folded}, {{1, 20}, folded}, {{1, 20}, folded}}
        << QList<QMargins>{openbox, openbox, openbox} << QList<bool>{false, false, false}
        << QList<Reaction>{place, nothing, nothing};
    // The client already stands at its docked place, but report() compares the frame before the
    // position, so the place is still asked for again.
    QTest::newRow("a frame the window manager put at 0,0 itself: docked where it stands")
        << QPoint(0, 0) << none << QList<QRect>{{{5, 29}, folded}} << QList<QMargins>{xfwm} << QList<bool>{false}
        << QList<Reaction>{place};
    // The first report shows the known frame at another corner, so report() forgets the place. The
    // new frame in the second then has no place to restore.
    QTest::newRow("the user's move alone runs no rule, and a later frame does not dock")
        << QPoint(1, 20) << openbox << QList<QRect>{{{300, 200}, folded}, {{300, 200}, folded}}
        << QList<QMargins>{openbox, xfwm} << QList<bool>{false, false} << QList<Reaction>{nothing, nothing};
    QTest::newRow("a place the compositor refuses is not asked again")
        << QPoint(38, 60) << QMargins(38, 60, 38, 37) << QList<QRect>{{{100, 100}, folded}, {{100, 100}, folded}}
        << QList<QMargins>{{38, 60, 38, 37}, {38, 60, 38, 37}} << QList<bool>{false, false}
        << QList<Reaction>{nothing, nothing};
    QTest::newRow("a new size runs the rule once, its echo not again")
        << QPoint(0, 0) << none << QList<QRect>{{{0, 0}, QSize(792, 220)}, {{0, 0}, QSize(792, 220)}}
        << QList<QMargins>{none, none} << QList<bool>{false, false} << QList<Reaction>{rule, nothing};
    QTest::newRow("maximised: the state runs the rule, the frame's change places nothing")
        << QPoint(0, 0) << none << QList<QRect>{{{0, 0}, QSize(1280, 1000)}} << QList<QMargins>{openbox}
        << QList<bool>{true} << QList<Reaction>{rule};
}

void tst_SizeRule::echo()
{
    QFETCH(QPoint, placedAt);
    QFETCH(QMargins, placedFrame);
    QFETCH(QList<QRect>, clients);
    QFETCH(QList<QMargins>, frames);
    QFETCH(QList<bool>, fixed);
    QFETCH(QList<Reaction>, reactions);

    WindowEcho echo;
    // Without a size seen beforehand, the first report of every row would ask for the rule.
    echo.sizeChanged(QSize(792, 73), false);
    echo.placed(placedAt, placedFrame);
    for (qsizetype i = 0; i < clients.size(); ++i) {
        // Reports build on one another, since each may change the size or the place that echo
        // remembers.
        const Reaction reaction = echo.report(clients[i], frames[i], fixed[i]);
        QVERIFY2(reaction == reactions[i], qPrintable(u"report %1: place %2, rule %3"_s.arg(i)
                                                          .arg(reaction.placeAgain)
                                                          .arg(reaction.runRule)));
        // The program docks again as asked, for the frame now known.
        if (reaction.placeAgain)
            echo.placed(dockedClient(frames[i]), frames[i]);
    }
}

void tst_SizeRule::widthIsAskedOncePerWidth()
{
    WindowEcho echo;
    QVERIFY(echo.askWidth(600, 792));
    QVERIFY(!echo.askWidth(600, 792)); // kept by the platform: left so
    // Only the last width asked from is remembered: 640 replaces 600, and reaching 792 clears it.
    QVERIFY(echo.askWidth(640, 792));
    QVERIFY(!echo.askWidth(792, 792));
    QVERIFY(echo.askWidth(600, 792)); // dragged again later
}

VORLET_WIDGETS_TEST_MAIN(tst_SizeRule)
#include "tst_sizerule.moc"
