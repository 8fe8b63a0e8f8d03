/*
 * Drives a MessageView over a real MessageList and checks both its geometry and the pixels it
 * leaves on the screen. Most tests build a Rig, show it, change the list, the scroll bar or the
 * selection, and then compare positions, texts and scroll values with figures worked out from the
 * row height. New entries go in at row 0, so a row's number grows with each insert while its text
 * stays the same. Checks made with QCOMPARE must hold at once, before the event loop runs; those
 * made with QTRY_COMPARE may settle within later turns, as the scroll range after inserts and the
 * painting do.
 */
#include "core/messagelist.h"
#include "support/widgetsmain.h"
#include "window/messageview.h"

#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The number is the order of insertion, so a text read back from the view tells which entry stands
// there, not just which row.
QString entry(qsizetype n)
{
    return u"entry %1"_s.arg(n);
}

// A list of `entries` entries, "entry 0" the oldest, in a view four and a
// half rows high.
struct Rig
{
    // The order of these members matters: selection is built on the address of list, and on
    // destruction the view goes first, then the selection, then the list they use.
    MessageList list;
    QItemSelectionModel selection{&list};
    MessageView view;

    explicit Rig(qsizetype entries)
    {
        add(entries);
        view.setModel(&list);
        view.setSelectionModel(&selection);
        // The frame is added on both edges so that the viewport itself gets the four and a half
        // rows. With rows 20 pixels high it is 90 pixels high.
        const int frame = 2 * view.frameWidth();
        view.resize(240, frame + 4 * h() + h() / 2);
    }

    int h() const { return view.rowHeight(); }
    int viewHeight() const { return view.viewport()->height(); }
    int value() const { return view.verticalScrollBar()->value(); }
    int maximum() const { return view.verticalScrollBar()->maximum(); }

    // Numbering goes on from the present count: after 40 entries the next is "entry 40", and row r
    // of n holds entry n - 1 - r. This holds while nothing has been removed; after a removal, or
    // once the list is full, the count no longer tells how many were inserted and a further call
    // may repeat a number.
    void add(qsizetype entries)
    {
        const qsizetype first = list.count();
        for (qsizetype i = first; i < first + entries; ++i)
            list.insertTop(entry(i));
    }

    // Waiting for exposure matters because strayPixels() reads the screen, which shows nothing of
    // the view before then.
    bool show()
    {
        view.show();
        return QTest::qWaitForWindowExposed(&view);
    }

    QModelIndex row(int r) const { return list.index(r); }
    // Gives an empty string where no row stands at y, since an invalid index has no data.
    QString textAt(int y) const { return view.indexAt(QPoint(2, y)).data().toString(); }
    // In viewport coordinates, as the mouse helpers need. A click there reaches the row only if it
    // is scrolled into view.
    QPoint centreOf(int r) const { return view.visualRect(row(r)).center(); }

    QModelIndexList selected() const { return selection.selectedIndexes(); }

    // The pixels where what stands on the screen now, after the view's
    // updates, differs from a paint of the whole viewport. A focus rect
    // that was moved may blend a shade apart from one painted in place.
    int strayPixels() const
    {
        // The grab below is taken from the view's window, so the viewport's offset inside its
        // frame has to be added.
        const QPoint at = view.viewport()->mapTo(&view, QPoint());
        const QSize size = view.viewport()->size();
        const QImage shown = view.screen()
                                 ->grabWindow(view.winId(), at.x(), at.y(), size.width(), size.height())
                                 .toImage()
                                 .convertToFormat(QImage::Format_RGB32);
        // This renders the viewport afresh into a pixmap, so leftovers from moved rows appear in
        // the screen picture only. Both pictures get one format to make their pixels comparable.
        const QImage painted = view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // Pictures of different sizes cannot be compared pixel by pixel, so the whole area counts
        // as stray and a test waiting for 0 fails.
        if (shown.size() != painted.size())
            return size.width() * size.height();
        // The limit holds for each colour channel by itself: a difference of 8 passes, one of 9
        // makes the pixel stray.
        constexpr int Shade = 8;
        int stray = 0;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                const QRgb a = shown.pixel(x, y);
                const QRgb b = painted.pixel(x, y);
                if (qAbs(qRed(a) - qRed(b)) > Shade || qAbs(qGreen(a) - qGreen(b)) > Shade
                    || qAbs(qBlue(a) - qBlue(b)) > Shade)
                    ++stray;
            }
        }
        return stray;
    }
};

} // namespace

// Each test builds its own Rig, for each data row anew, so no scroll position, selection or entry
// carries over to the next.
class tst_MessageView : public QObject
{
    Q_OBJECT

private slots:
    void rowsStandAtTheirPlaces_data();
    void rowsStandAtTheirPlaces();
    void heightIsTakenAsSet();
    void scrollRangeFollowsTheCount();
    void lineBreaksShowOnOneLine_data();
    void lineBreaksShowOnOneLine();

    void clickSelects();
    void doubleClickReportsTheRow();
    void keysMoveAndSelect_data();
    void keysMoveAndSelect();

    void insertAtTheTop_data();
    void insertAtTheTop();
    void insertsInOneTurn_data();
    void insertsInOneTurn();
    void streamPaintsOnceAFrame();
    void selectionMovesWithItsRow_data();
    void selectionMovesWithItsRow();
    void removals_data();
    void removals();
    void droppedCurrentRowLeavesTheView();
};

void tst_MessageView::rowsStandAtTheirPlaces_data()
{
    // The number is a count of eighths: 3 is three eighths of a row and 16 is two whole rows.
    QTest::addColumn<int>("scrolled"); // in rows and eighths of a row; -1 to the end

    QTest::newRow("rows stack from the top at one height") << 0;
    QTest::newRow("scrolled by part of a row") << 3;
    QTest::newRow("scrolled by whole rows") << 16;
    QTest::newRow("scrolled to the end") << -1;
}

void tst_MessageView::rowsStandAtTheirPlaces()
{
    QFETCH(int, scrolled);

    Rig rig(50);
    QVERIFY(rig.show());
    // With rows 16 pixels high, 3 becomes 6 pixels. The check after setValue shows that the bar
    // did not clamp the value, on which the places below depend.
    const int value = scrolled < 0 ? rig.maximum() : scrolled * rig.h() / 8;
    rig.view.verticalScrollBar()->setValue(value);
    QCOMPARE(rig.value(), value);

    const int width = rig.view.viewport()->width();
    // Starts at the row cut by the top edge and stops at the first that would begin below the
    // viewport. At value 6 with 16-pixel rows, row 0 begins at -6 and row 1 at 10.
    for (int r = value / rig.h(); r * rig.h() - value < rig.viewHeight(); ++r) {
        const QRect place(0, r * rig.h() - value, width, rig.h());
        QCOMPARE(rig.view.visualRect(rig.row(r)), place);
        QCOMPARE(rig.view.indexAt(place.center()), rig.row(r));
        QCOMPARE(rig.view.indexAt(place.center()).data().toString(), entry(49 - r));
    }
    // The viewport's last column is width - 1, so this point lies just outside it.
    QVERIFY(!rig.view.indexAt(QPoint(width, 2)).isValid());
    QTRY_COMPARE(rig.strayPixels(), 0);
}

void tst_MessageView::heightIsTakenAsSet()
{
    Rig rig(20);
    QVERIFY(rig.show());
    QCOMPARE(rig.viewHeight(), 4 * rig.h() + rig.h() / 2);
    // 20 rows less the four and a half in view leave fifteen and a half rows to scroll.
    QCOMPARE(rig.maximum(), 20 * rig.h() - rig.viewHeight());

    // At the end the oldest entry stands whole at the bottom.
    rig.view.scrollToBottom();
    QCOMPARE(rig.view.visualRect(rig.row(19)).bottom(), rig.viewHeight() - 1);
    QCOMPARE(rig.textAt(rig.viewHeight() - 1), entry(0));
    // With fewer rows than fill it, there is nothing below the last.
    Rig few(2);
    // Rows 0 and 1 fill the pixels up to 2 * h - 1, so this is the first pixel below them.
    QVERIFY(!few.view.indexAt(QPoint(2, 2 * few.h())).isValid());
    QCOMPARE(few.maximum(), 0);
}

void tst_MessageView::scrollRangeFollowsTheCount()
{
    Rig rig(0);
    QVERIFY(rig.show());
    QCOMPARE(rig.maximum(), 0);
    // New rows on top reach the scroll bar within a frame.
    rig.add(10);
    QTRY_COMPARE(rig.maximum(), 10 * rig.h() - rig.viewHeight());
    {
        // While the batch is open the range has to stay at 10 rows, even though the wait lets the
        // event loop run well past a frame. The batch ends at the closing brace, and only then may
        // the range grow.
        MessageList::Batch batch(rig.list);
        rig.add(100);
        QTest::qWait(50);
        QCOMPARE(rig.maximum(), 10 * rig.h() - rig.viewHeight());
    }
    QTRY_COMPARE(rig.maximum(), 110 * rig.h() - rig.viewHeight());
    rig.list.removeTop();
    // Compared without waiting: a removal must shorten the range at once, whereas an insert may
    // take a frame.
    QCOMPARE(rig.maximum(), 109 * rig.h() - rig.viewHeight());

    {
        MessageList::Batch batch(rig.list);
        // The list already holds 109 entries, so this runs over the capacity and the oldest ones
        // drop out. The range then stands at its full size, and one more entry leaves it there.
        rig.add(MessageList::Capacity);
    }
    const int full = int(MessageList::Capacity) * rig.h() - rig.viewHeight();
    QTRY_COMPARE(rig.maximum(), full);
    rig.add(1);
    QTRY_COMPARE(rig.maximum(), full);

    // Scrolling to the end first makes the clear bring back the value as well as the range.
    rig.view.scrollToBottom();
    rig.list.clear();
    QCOMPARE(rig.maximum(), 0);
    QCOMPARE(rig.value(), 0);
}

void tst_MessageView::lineBreaksShowOnOneLine_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("a line feed shows as a space") << u"改行\nの後"_s;
    QTest::newRow("a carriage return and line feed show as two") << u"改行\r\nの後"_s;
}

void tst_MessageView::lineBreaksShowOnOneLine()
{
    QFETCH(QString, text);

    Rig broken(0);
    broken.list.insertTop(text);
    Rig plain(0);
    QString spaced = text;
    // Each break character becomes one space, so "\r\n" turns into two. The replacing is done on a
    // copy, leaving the text in the first list untouched.
    plain.list.insertTop(spaced.replace(u'\r', u' ').replace(u'\n', u' '));
    const QImage seen = broken.view.viewport()->grab().toImage();
    QCOMPARE(seen, plain.view.viewport()->grab().toImage());
    // Two blank pictures would be equal too, so the picture must also differ from that of an empty
    // view.
    QVERIFY(seen != Rig(0).view.viewport()->grab().toImage());
}

void tst_MessageView::clickSelects()
{
    Rig rig(10);
    QVERIFY(rig.show());
    QTest::mouseClick(rig.view.viewport(), Qt::LeftButton, {}, rig.centreOf(2));
    QCOMPARE(rig.selected(), QModelIndexList{rig.row(2)});
    QCOMPARE(rig.view.currentIndex(), rig.row(2));
    // Single selection: another click moves it.
    QTest::mouseClick(rig.view.viewport(), Qt::LeftButton, {}, rig.centreOf(0));
    QCOMPARE(rig.selected(), QModelIndexList{rig.row(0)});
    // Moving the selection must repaint both rows, the one left and the one taken.
    QTRY_COMPARE(rig.strayPixels(), 0);
}

void tst_MessageView::doubleClickReportsTheRow()
{
    Rig rig(10);
    QVERIFY(rig.show());
    QSignalSpy doubleClicked(&rig.view, &QAbstractItemView::doubleClicked);
    // A plain click goes first, as in a real double click: Qt's base item view reports a double
    // click only on the row last pressed.
    QTest::mouseClick(rig.view.viewport(), Qt::LeftButton, {}, rig.centreOf(3));
    QTest::mouseDClick(rig.view.viewport(), Qt::LeftButton, {}, rig.centreOf(3));
    QCOMPARE(doubleClicked.count(), 1);
    QCOMPARE(doubleClicked.at(0).at(0).value<QModelIndex>(), rig.row(3));
    QCOMPARE(rig.selected(), QModelIndexList{rig.row(3)});
}

void tst_MessageView::keysMoveAndSelect_data()
{
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<int>("row");

    QTest::newRow("down moves to the next older entry") << QList<int>{Qt::Key_Down} << 1;
    QTest::newRow("up at the newest entry stays") << QList<int>{Qt::Key_Up} << 0;
    // Four and a half rows are in view, of which four are whole, so the step from row 0 leads to
    // row 4.
    QTest::newRow("page down moves by the whole rows in view") << QList<int>{Qt::Key_PageDown} << 4;
    // Goes 0, 4, 8 and back to 4; a single page down before it would end at row 0, where stopping
    // at the top could hide a wrong step.
    QTest::newRow("page up comes back") << QList<int>{Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_PageUp} << 4;
    QTest::newRow("end goes to the oldest entry") << QList<int>{Qt::Key_End} << 29;
    QTest::newRow("home goes back to the newest") << QList<int>{Qt::Key_End, Qt::Key_Home} << 0;
    QTest::newRow("down past the oldest entry stays") << QList<int>{Qt::Key_End, Qt::Key_Down} << 29;
}

void tst_MessageView::keysMoveAndSelect()
{
    QFETCH(QList<int>, keys);
    QFETCH(int, row);

    Rig rig(30);
    QVERIFY(rig.show());
    // The click makes row 0 current, giving the keys a known place to start from.
    QTest::mouseClick(rig.view.viewport(), Qt::LeftButton, {}, rig.centreOf(0));
    for (const int key : keys)
        QTest::keyClick(&rig.view, Qt::Key(key));
    QCOMPARE(rig.selected(), QModelIndexList{rig.row(row)});
    QCOMPARE(rig.view.currentIndex(), rig.row(row));
    // The row moved to is in view, whole.
    QVERIFY(rig.view.viewport()->rect().contains(rig.view.visualRect(rig.row(row))));
    QTRY_COMPARE(rig.strayPixels(), 0);
}

void tst_MessageView::insertAtTheTop_data()
{
    QTest::addColumn<int>("scrolled"); // in eighths of a row
    QTest::addColumn<int>("added");

    QTest::newRow("at the top the new entry shows first") << 0 << 1;
    QTest::newRow("at the top a batch shows first") << 0 << 3;
    QTest::newRow("at the top more than fill the view") << 0 << 9;
    // 27 eighths are three rows and three eighths, so the top edge cuts through a row and the
    // exact pixel offset has to survive the insert.
    QTest::newRow("scrolled down the entries in view stay") << 3 * 8 + 3 << 1;
    QTest::newRow("scrolled down a batch leaves them too") << 3 * 8 + 3 << 3;
}

void tst_MessageView::insertAtTheTop()
{
    QFETCH(int, scrolled);
    QFETCH(int, added);

    Rig rig(40);
    QVERIFY(rig.show());
    // From here on scrolled is in pixels, no longer in eighths: 27 becomes 54 with rows 16 pixels
    // high.
    scrolled = scrolled * rig.h() / 8;
    rig.view.verticalScrollBar()->setValue(scrolled);
    // The view has to be fully painted before the insert, or a later stray pixel could not be laid
    // to the moving of the rows.
    QTRY_COMPARE(rig.strayPixels(), 0);
    const QString top = rig.textAt(0);
    const QString bottom = rig.textAt(rig.viewHeight() - 1);

    {
        MessageList::Batch batch(rig.list);
        rig.add(added);
    }
    if (scrolled == 0) {
        QCOMPARE(rig.value(), 0);
        QCOMPARE(rig.textAt(0), entry(40 + added - 1));
    } else {
        // The value grows by the height of the new rows, which keeps the same entries under the
        // same pixels: from 54, three rows of 16 pixels lead to 102. It must do so at once, while
        // the maximum may follow later.
        QCOMPARE(rig.value(), scrolled + added * rig.h());
        QCOMPARE(rig.textAt(0), top);
        QCOMPARE(rig.textAt(rig.viewHeight() - 1), bottom);
    }
    QTRY_COMPARE(rig.maximum(), (40 + added) * rig.h() - rig.viewHeight());
    QTRY_COMPARE(rig.strayPixels(), 0);
}

// Single inserts at the top, one after another before the event loop runs,
// and what else the view is asked in the same turn.
void tst_MessageView::insertsInOneTurn_data()
{
    QTest::addColumn<int>("added");
    QTest::addColumn<QString>("then");

    QTest::newRow("each new entry shows above the last") << 3 << u""_s;
    QTest::newRow("more than fill the view") << 9 << u""_s;
    QTest::newRow("a selection lands on its row") << 3 << u"select"_s;
    QTest::newRow("a scroll moves the rows as they are") << 3 << u"scroll"_s;
    QTest::newRow("a removal on top closes over its row") << 3 << u"remove"_s;
}

void tst_MessageView::insertsInOneTurn()
{
    QFETCH(int, added);
    QFETCH(QString, then);

    Rig rig(40);
    QVERIFY(rig.show());
    QTRY_COMPARE(rig.strayPixels(), 0);
    // Each call is an insert of its own, outside a batch and with no event handled in between, so
    // the view meets the next request with its painting still outstanding.
    for (int i = 0; i < added; ++i)
        rig.add(1);
    if (then == u"select")
        rig.selection.select(rig.row(1), QItemSelectionModel::ClearAndSelect);
    else if (then == u"scroll")
        rig.view.verticalScrollBar()->setValue(rig.h() + rig.h() / 2);
    else if (then == u"remove")
        rig.list.removeTop();
    // With three added, "entry 42" is on top. Scrolling by one and a half rows puts the top edge
    // inside row 1, and removing the top row moves row 1 up, so both show "entry 41".
    QCOMPARE(rig.textAt(0), then == u"scroll" ? entry(40 + added - 2)
                             : then == u"remove" ? entry(40 + added - 2)
                                                 : entry(40 + added - 1));
    // The scroll bar counts them all within a frame.
    const int rows = 40 + added - (then == u"remove" ? 1 : 0);
    // With three added and one removed, 42 rows are left and the maximum is 42 rows less the
    // viewport.
    QTRY_COMPARE(rig.maximum(), rows * rig.h() - rig.viewHeight());
    QTRY_COMPARE(rig.strayPixels(), 0);
}

namespace {

// Counts the paints of a widget.
struct PaintCount : QObject
{
    int paints = 0;
    // Returning false lets the event go on to the widget, so counting does not stop the painting.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace

// A line a turn, as a server shows a stream: a paint of the whole view that
// comes while rows wait to be moved down (here the view asked for it) shows
// them as they are, and the view goes on painting once a frame, not every
// turn.
void tst_MessageView::streamPaintsOnceAFrame()
{
    Rig rig(40);
    QVERIFY(rig.show());
    QTRY_COMPARE(rig.strayPixels(), 0);
    PaintCount count;
    // Installed only after the first painting has settled, so the count starts with the stream.
    rig.view.viewport()->installEventFilter(&count);
    QElapsedTimer clock;
    clock.start();
    constexpr int Turns = 40;
    for (int i = 0; i < Turns; ++i) {
        rig.add(1);
        if (i == 0)
            rig.view.viewport()->update();
        // Handles what is pending and returns without waiting for a frame, so many turns can fall
        // within one frame.
        QCoreApplication::processEvents();
    }
    // A coarse frame timer may fire a little early.
    const qint64 frames = clock.elapsed() / 15 + 1;
    // The limit grows with the time taken, so a slow machine does not fail. If the 40 turns take
    // 90 ms, that is 7 frames and at most 10 paints, while a paint each turn would make 40.
    QVERIFY2(count.paints <= frames + 3, qPrintable(u"%1 paints in %2 frames"_s.arg(count.paints).arg(frames)));
    QCOMPARE(rig.textAt(0), entry(40 + Turns - 1));
    QTRY_COMPARE(rig.strayPixels(), 0);
}

void tst_MessageView::selectionMovesWithItsRow_data()
{
    QTest::addColumn<bool>("cleared");

    QTest::newRow("a selection moves down with its entry") << false;
    // The deselected row is still to be painted when the rows slide.
    QTest::newRow("a selection cleared just before the insert leaves no trace") << true;
}

void tst_MessageView::selectionMovesWithItsRow()
{
    QFETCH(bool, cleared);

    Rig rig(10);
    QVERIFY(rig.show());
    // Row 1 of ten holds "entry 8", the text looked for in row 2 after the insert.
    QTest::mouseClick(rig.view.viewport(), Qt::LeftButton, {}, rig.centreOf(1));
    QTRY_COMPARE(rig.strayPixels(), 0);

    // No event runs between this and the insert, so the row still shows as selected on the screen
    // when it has to move.
    if (cleared)
        rig.selection.clearSelection();
    rig.add(1);
    QCOMPARE(rig.selected(), cleared ? QModelIndexList{} : QModelIndexList{rig.row(2)});
    QCOMPARE(rig.row(2).data().toString(), entry(8));
    QTRY_COMPARE(rig.strayPixels(), 0);
}

void tst_MessageView::removals_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("scrolled"); // in eighths of a row
    QTest::addColumn<int>("after");

    QTest::newRow("the oldest entry goes at the cap, out of view") << u"cap"_s << 0 << 0;
    QTest::newRow("the top entry goes while in view") << u"top"_s << 0 << 0;
    // Scrolled down by five rows, the view must go back by one to keep its entries in place when a
    // row above them is removed.
    QTest::newRow("the top entry goes above the view") << u"top"_s << 5 * 8 << 4 * 8;
    QTest::newRow("a clear empties the view") << u"clear"_s << 5 * 8 << 0;
}

void tst_MessageView::removals()
{
    QFETCH(QString, change);
    QFETCH(int, scrolled);
    QFETCH(int, after);

    Rig rig(0);
    {
        MessageList::Batch batch(rig.list);
        // For the cap case the list is filled to the brim, so that the next insert has to drop an
        // entry.
        rig.add(change == u"cap" ? MessageList::Capacity : 40);
    }
    QVERIFY(rig.show());
    rig.view.verticalScrollBar()->setValue(scrolled * rig.h() / 8);
    QTRY_COMPARE(rig.strayPixels(), 0);
    const QString top = rig.textAt(0);

    if (change == u"cap") {
        rig.add(1);
        QCOMPARE(rig.list.count(), MessageList::Capacity);
        // The list held Capacity entries numbered from 0, so the new one gets the number Capacity,
        // and "entry 0" is the one dropped.
        QCOMPARE(rig.textAt(0), entry(MessageList::Capacity));
    } else if (change == u"top") {
        rig.list.removeTop();
        // Of 40 entries "entry 39" is on top. With it gone from view "entry 38" takes its place;
        // scrolled down, the text at the top edge stays as it was.
        QCOMPARE(rig.textAt(0), scrolled == 0 ? entry(38) : top);
    } else {
        rig.list.clear();
        QCOMPARE(rig.maximum(), 0);
        QVERIFY(!rig.view.indexAt(QPoint(2, 2)).isValid());
    }
    QCOMPARE(rig.value(), after * rig.h() / 8);
    QTRY_COMPARE(rig.strayPixels(), 0);
}

void tst_MessageView::droppedCurrentRowLeavesTheView()
{
    Rig rig(0);
    {
        MessageList::Batch batch(rig.list);
        rig.add(MessageList::Capacity);
    }
    QVERIFY(rig.show());
    rig.view.scrollToBottom();
    // The newest entry is row 0, so the oldest of a full list is in the last row, Capacity - 1.
    const int oldest = int(MessageList::Capacity) - 1;
    QTest::mouseClick(rig.view.viewport(), Qt::LeftButton, {}, rig.centreOf(oldest));
    QCOMPARE(rig.view.currentIndex(), rig.row(oldest));

    // As a new message comes: the selection goes, the view goes to the top,
    // and the full list drops its oldest entry, the current one.
    rig.selection.clearSelection();
    // Clearing the selection leaves the current index where it is, so the insert that follows
    // removes the very row the view still holds as current.
    rig.view.scrollToTop();
    rig.add(1);
    QCOMPARE(rig.value(), 0);
    QCOMPARE(rig.textAt(0), entry(MessageList::Capacity));
    // Nothing of that row, such as its focus rect, may remain on the screen.
    QTRY_COMPARE(rig.strayPixels(), 0);
}

VORLET_WIDGETS_TEST_MAIN(tst_MessageView)
#include "tst_messageview.moc"
