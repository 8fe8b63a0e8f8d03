// The dock as a table: a window that applies the steps as the toolkit does
// (a size it changes is reported at once, a state it leaves too), events in,
// the steps that came out compared.
#include "window/dock.h"

#include <QTest>

using namespace Qt::StringLiterals;
using Step = Dock::Step;

// Test columns and QFETCH carry values through Qt's metatype system; declaring the element type
// also covers the QList<Step> column of expected steps.
Q_DECLARE_METATYPE(Dock::Step)
Q_DECLARE_METATYPE(Dock::Snapshot)

namespace {

// `kind` decides which of the other members count. Rows leave the rest as {}, and handle() does
// not read them for Load, Fold and F5.
struct Event
{
    enum Kind { Load, Fold, F5, Dragged, Settled } kind;
    QRect client;   // Dragged: where the user put it; Settled: where it stands
    QMargins frame; // Settled: the frame the window manager drew
};

// A window as the toolkit keeps it; `widths` are what the platform gives
// for each width asked for, in turn, else the width asked for.
struct Window
{
    // `dock` decides and `now` is the world it decides on. The dock never changes `now` itself;
    // run() and handle() do that for it, as a real window would.
    Dock dock;
    Dock::Snapshot now;
    QList<int> widths;
    QList<Step> steps;

    // Each step is recorded and applied before the next is asked for, because next() reads the
    // snapshot the last step left. The loop ends only when next() has nothing more, so a rule that
    // never comes to rest hangs the test here.
    void run()
    {
        while (const std::optional<Step> step = dock.next(now)) {
            steps << *step;
            // A Place equal to the present rectangle is recorded but reports nothing. That is why
            // a place can stand twice in an expected list and set off the size rule once.
            if (step->kind == Step::Place && step->client != now.client) {
                QRect given = step->client;
                // Only a request that changes the width uses up an entry of `widths`; a move or a
                // new height leaves the list alone.
                if (given.width() != now.client.width() && !widths.isEmpty())
                    given.setWidth(widths.takeFirst());
                // Compared before `now.client` is overwritten. A move alone is not reported as a
                // size change.
                const bool resized = given.size() != now.client.size();
                now.client = given;
                if (resized)
                    dock.sizeMayHaveChanged();
            } else if (step->kind == Step::LeaveFixedState) {
                // The flag falls before the dock hears of it, so its next step already sees a
                // window free to be placed. The client rectangle stays as it was.
                now.fixed = false;
                dock.stateChanged();
            }
        }
    }

    // Runs the dock dry after each event, so the steps of one event are complete before the next
    // event arrives.
    void handle(const Event &event)
    {
        switch (event.kind) {
        case Event::Load:
            dock.load();
            break;
        case Event::Fold:
            dock.foldToggled(now);
            break;
        case Event::F5:
            dock.reset();
            break;
        case Event::Dragged:
            now.client = event.client;
            // Reported even when the size is the same, so the dock has to compare for itself: in
            // the row "folding again", the drag keeps 792 x 246 and gives no step.
            dock.sizeMayHaveChanged();
            break;
        case Event::Settled:
            // Client and frame change together before settled() reads them, and no size change is
            // reported separately.
            now.client = event.client;
            now.frame = event.frame;
            dock.settled(now);
            break;
        }
        run();
    }
};

// Members a kind has no use for get the same filling in all these helpers, true and 0, so that
// whole steps can be compared.
Step place(int x, int y, int width, int height)
{
    return {Step::Place, QRect(x, y, width, height), true, 0};
}

Step list(int pixels)
{
    return {Step::ListHeight, {}, true, pixels};
}

Step fold(bool folded)
{
    return {Step::Fold, {}, folded, 0};
}

const Step LeaveFixedState{Step::LeaveFixedState, {}, true, 0};

// As made: 11880 x 4395 twips at the frame the numbers were made for.
const QRect Created(4, 23, 792, 293);
// Left, top, right, bottom: a client docked inside this frame stands at (1, 20), and the frame
// takes 2 pixels of the width.
const QMargins Openbox(1, 20, 1, 5);

} // namespace

// Has to stand outside the unnamed namespace, since the macro specialises a Qt template at global
// scope.
Q_DECLARE_METATYPE(Event)

class tst_Dock : public QObject
{
    Q_OBJECT

private slots:
    void steps_data();
    void steps();
};

// The expected steps are whole traces, repeats included. Heights follow one sum: 73 pixels and a
// nominal frame of 27 are 100, or 1500 twips; less 715 that is 785, so a list of 52 whole pixels.
void tst_Dock::steps_data()
{
    QTest::addColumn<Dock::Snapshot>("start");
    QTest::addColumn<QList<Event>>("events");
    QTest::addColumn<QList<int>>("widths");
    QTest::addColumn<QList<Step>>("steps");
    QTest::addColumn<bool>("folded");

    const Dock::Snapshot made{Created, {}, false, {}};
    QTest::newRow("loading takes the folded height, then docks the strip and sizes the list")
        << made << QList<Event>{{Event::Load, {}, {}}} << QList<int>{}
        << QList<Step>{place(4, 23, 792, 73), place(0, 0, 792, 73), list(52)} << true;
    // The list's 225 comes from 246 + 27 = 273 pixels, or 4095 twips; less 715 that is 3380, or
    // 225.3 pixels.
    QTest::newRow("unfolding: the caption, then the unfolded height and its list")
        << made << QList<Event>{{Event::Load, {}, {}}, {Event::Fold, {}, {}}} << QList<int>{}
        << QList<Step>{place(4, 23, 792, 73), place(0, 0, 792, 73), list(52), fold(false), place(0, 0, 792, 246),
                       list(225)}
        << false;
    QTest::newRow("folding again docks the strip where it stands")
        << made
        << QList<Event>{{Event::Load, {}, {}}, {Event::Fold, {}, {}}, {Event::Dragged, {300, 200, 792, 246}, {}},
                        {Event::Fold, {}, {}}}
        << QList<int>{}
        << QList<Step>{place(4, 23, 792, 73), place(0, 0, 792, 73), list(52), fold(false), place(0, 0, 792, 246),
                       list(225), fold(true), place(300, 200, 792, 73), place(0, 0, 792, 73), list(52)}
        << true;
    QTest::newRow("a frame the window manager adds after mapping: docked once more, no rule")
        << made << QList<Event>{{Event::Load, {}, {}}, {Event::Settled, {0, 0, 792, 73}, Openbox}} << QList<int>{}
        << QList<Step>{place(4, 23, 792, 73), place(0, 0, 792, 73), list(52), place(1, 20, 792, 73)} << true;
    // The platform answers the request for 792 with 600 again, so nothing changes and no event
    // follows. The second drag to the same size then gives no step. `folded` is true because
    // nothing toggled it.
    QTest::newRow("a dragged width goes back once, a width the platform keeps is left")
        << Dock::Snapshot{{0, 0, 792, 246}, {}, false, {}}
        << QList<Event>{{Event::Dragged, {0, 0, 600, 246}, {}}, {Event::Dragged, {0, 0, 600, 246}, {}}}
        << QList<int>{600} << QList<Step>{list(225), place(0, 0, 792, 246)} << true;
    // 792 is asked for and 700 given, a new size, so the rule runs once more; that request gives
    // 600, again a new size, and now the dock stays silent.
    QTest::newRow("the rule answers the width its own request gave once")
        << Dock::Snapshot{{0, 0, 792, 246}, {}, false, {}}
        << QList<Event>{{Event::Dragged, {0, 0, 600, 246}, {}}} << QList<int>{700, 600}
        << QList<Step>{list(225), place(0, 0, 792, 246), list(225), place(0, 0, 792, 246)} << true;
    QTest::newRow("F5 when maximised: the normal state and place first, then the folded strip at the corner")
        << Dock::Snapshot{{0, 0, 1280, 1000}, {}, true, {100, 100, 792, 246}} << QList<Event>{{Event::F5, {}, {}}}
        << QList<int>{}
        << QList<Step>{LeaveFixedState, place(100, 100, 792, 246), list(225), place(0, 0, 792, 246), list(52),
                       place(0, 0, 792, 73), place(0, 0, 792, 73), list(52), place(0, 0, 792, 73)}
        << true;
    // No normal place is given, so the window keeps its 1000 pixels at first: (1027 * 15 - 715) /
    // 15 gives the list 979. The platform then settles at 300, and 246 is asked for again.
    QTest::newRow("unfolding when maximised: the unfolded height again once the platform has settled")
        << Dock::Snapshot{{0, 0, 1280, 1000}, {}, true, {}}
        << QList<Event>{{Event::Fold, {}, {}}, {Event::Settled, {0, 0, 792, 300}, {}}} << QList<int>{}
        << QList<Step>{LeaveFixedState, list(979), place(0, 0, 792, 1000), list(979), fold(false),
                       place(0, 0, 792, 246), list(225), place(0, 0, 792, 246), list(225)}
        << false;
    // A screen 640 pixels wide: the width it has room for, in every step
    // that sets one.
    QTest::newRow("loading on a narrow screen takes the screen's width")
        << Dock::Snapshot{Created, {}, false, {}, 640} << QList<Event>{{Event::Load, {}, {}}} << QList<int>{}
        << QList<Step>{place(4, 23, 792, 73), place(0, 0, 792, 73), list(52), place(0, 0, 640, 73),
                       place(0, 0, 640, 73), list(52)}
        << true;
    QTest::newRow("F5 on a narrow screen: the folded strip as wide as the screen")
        << Dock::Snapshot{{0, 0, 640, 246}, {}, false, {}, 640} << QList<Event>{{Event::F5, {}, {}}}
        << QList<int>{}
        << QList<Step>{place(0, 0, 640, 246), list(52), place(0, 0, 640, 73), place(0, 0, 640, 73), list(52),
                       place(0, 0, 640, 73)}
        << true;
    // The frame first moves the client to (1, 20), then narrows it: 640 - 1 - 1 = 638. Only the
    // second of these changes the size, so the list is set once more after it.
    QTest::newRow("a frame drawn after mapping on a narrow screen: the width it leaves")
        << Dock::Snapshot{Created, {}, false, {}, 640}
        << QList<Event>{{Event::Load, {}, {}}, {Event::Settled, {0, 0, 640, 73}, Openbox}} << QList<int>{}
        << QList<Step>{place(4, 23, 792, 73), place(0, 0, 792, 73), list(52), place(0, 0, 640, 73),
                       place(0, 0, 640, 73), list(52), place(1, 20, 640, 73), place(1, 20, 638, 73),
                       place(1, 20, 638, 73), list(52)}
        << true;
}

void tst_Dock::steps()
{
    QFETCH(Dock::Snapshot, start);
    QFETCH(QList<Event>, events);
    QFETCH(QList<int>, widths);
    QFETCH(QList<Step>, steps);
    QFETCH(bool, folded);

    Window window;
    window.now = start;
    window.widths = widths;
    // The dock learns the starting snapshot before the first event, and the window's `now` must
    // already hold the same one.
    window.dock.created(start);
    for (const Event &event : events)
        window.handle(event);
    QCOMPARE(window.steps, steps);
    QCOMPARE(window.dock.folded(), folded);
}

// No application object is made: the dock works on plain rectangles and needs neither widgets nor
// a screen.
QTEST_APPLESS_MAIN(tst_Dock)
#include "tst_dock.moc"
