/*
 * Drives the chat window as a user and the platform would, and checks what shows on screen, in the
 * list, on the clipboard and on the wire. Most tests build a ChatWindow rig, which ties the window
 * to a room with fake sockets and a clock, then show or activate it, act on it and compare.
 * Geometry is compared in twips at whole pixels, so expected numbers go through seen() or
 * seenRect(). Effects due at once are compared directly; those that may come a frame later are
 * waited for, often with a pause after them to catch a late change. Tests that type through the
 * window need it activated first, and those that count sent lines stop the keep-alive timer or
 * finish before its first tick.
 */
#include "core/twips.h"
#include "core/wire.h"
#include "support/fakes/clock.h"
#include "support/fakes/roomview.h"
#include "support/fakes/socket.h"
#include "files/chatlog.h"
#include "window/doom.h"
#include "support/participant.h"
#include "support/quietraise.h"
#include "support/chatwindow.h"
#include "support/events.h"
#include "support/fakes/clipboard.h"
#include "support/fakes/raiser.h"
#include "support/widgetsmain.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <limits>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Gives whole pixels turned into twips, at 15 to the pixel, so an expected height must pass
// through seen() before it can match: 785 twips is 52.3 pixels and shows as 780.
int listHeight(const Doom &doom)
{
    return pixelsToTwips(List1(doom)->height());
}

// The unfolded list: the rule takes 715 twips off the height the screen shows.
int unfoldedList()
{
    // The inner rounding comes first because the rule starts from the shown height: 4100 shows as
    // 4095, less 715 is 3380, and that shows as 3375, or 225 pixels.
    return seen(seen(4100) - 715);
}

QStringList entries(ChatWindow &rig)
{
    return entriesOf(rig.room().list());
}

// Keys typed as the platform delivers them: to the window, then the focus.
void typeInto(QWindow *window, const char *text)
{
    // One key per byte, so the text has to be plain ASCII.
    for (const char *c = text; *c; ++c)
        QTest::keyClick(window, *c);
}

// A control by its name; "Doom" is the window itself.
QWidget *control(Doom &doom, const QString &name)
{
    // A name without a match gives the window too, so the result is never null and a row must
    // spell the control's object name exactly.
    QWidget *found = named<QWidget>(doom, name);
    return found ? found : &doom;
}

} // namespace

// Needed for the `place` column of controls_data(), and declared at global scope as the macro
// demands.
Q_DECLARE_METATYPE(TwipsRect)

class tst_Doom : public QObject
{
    Q_OBJECT
    const QuietRaise quietRaise_;

private slots:
    // Runs before every test row. The application's clipboard outlives a rig, so text left by one
    // row would otherwise reach the next.
    void init() { QGuiApplication::clipboard()->clear(); }

    void loadStep();
    void controls_data();
    void controls();
    void controlSettings();

    void resizeRule_data();
    void resizeRule();
    void maximisedKeepsItsWidth();

    void foldToggle();
    void foldToggleDocksAgain();
    void foldToggleFromMaximised();
    void altHFolds();

    void f5Reset_data();
    void f5Reset();

    void listAdd_data();
    void listAdd();
    void listAddClearsTheSelection();
    void popUpShowsWithoutActivating();
    void countCaptionStaysCentred();
    void burstShowsOncePerFrame();
    void restoreBeepsOncePerFrame();

    void functionKeys_data();
    void functionKeys();
    void keyFromAnyControlActsOnce_data();
    void keyFromAnyControlActsOnce();
    void keysReachTheControls();
    void heldKeyRepeats();

    void copy_data();
    void copy();
    void copyWithoutSelection();

    void enterPressesSend_data();
    void enterPressesSend();
    void enterPressesTheFocusedButton_data();
    void enterPressesTheFocusedButton();
    void enterOnEmptyInputSendsNothing();

    void huka_data();
    void huka();
    void altDigitPressesHuka();
    void accessKeysActAtOnceAndInOrder_data();
    void accessKeysActAtOnceAndInOrder();

    void quote_data();
    void quote();

    void timersDriveTheRoom();
    void ticksComeASecondApartAtLeast();
    void countdownClosesTheWindow();
    void closingRunsOnce();
    void nothingIsHandledAfterClosing();
    void tellUserLeavesListAndWire();
    void unsentLineStaysInTheInput_data();
    void unsentLineStaysInTheInput();
};

// Checks the window in two stages: as shown, and after Starter(), which adds the ID and port to
// the title, fills in the name and puts a number into the count caption.
void tst_Doom::loadStep()
{
    ChatWindow rig;
    QVERIFY(rig.show());
    Doom &doom = *rig.doom;
    QCOMPARE(outer(doom), seenRect(0, 0, 12000, 1500));
    // The folded height less the 715 twips the rule takes off: 1500 - 715 = 785.
    QCOMPARE(listHeight(doom), seen(785));
    QCOMPARE(Command2(doom)->text(), u"(&H)付加リスト▼"_s);
    QCOMPARE(doom.windowTitle(), u"Vorlet Ver.2.0 R.175 IP=192.0.2.7"_s);
    QCOMPARE(Label2(doom)->text(), u"件"_s);

    rig.room().Starter();
    QCOMPARE(doom.windowTitle(), u"Vorlet Ver.2.0 R.175 IP=192.0.2.7 ID=0 PortID=1"_s);
    QCOMPARE(Text2(doom)->text(), u"me"_s);
    QCOMPARE(Label2(doom)->text(), u"0 件"_s);
}

// Places are relative to the client area and hold for a window never shown, so the list's 785 is
// already the folded height before any resize has run.
void tst_Doom::controls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<TwipsRect>("place");
    QTest::addColumn<QString>("caption");

    QTest::newRow("name box at the left of the input line") << u"Text2"_s << TwipsRect{0, 0, 1455, 270} << QString();
    QTest::newRow("input box beside the name box") << u"Text1"_s << TwipsRect{1480, 0, 8900, 270} << QString();
    // The right column ends at the client area's edge, 11880 twips.
    QTest::newRow("send button at the end of the input line")
        << u"Command1"_s << TwipsRect{10440, 0, 1440, 320} << u"メッセージ送信"_s;
    QTest::newRow("message list under the input line") << u"List1"_s << TwipsRect{0, 300, 10400, 785} << QString();
    // Set in 20 twips further than the buttons, yet it ends at the same edge: 10460 + 1420 =
    // 11880.
    QTest::newRow("pop-up switch beside the list")
        << u"Check1"_s << TwipsRect{10460, 520, 1420, 255} << u"着信ﾎﾟｯﾌﾟｱｯﾌﾟ"_s;
    QTest::newRow("fold toggle under the pop-up switch")
        << u"Command2"_s << TwipsRect{10440, 780, 1440, 320} << u"(&H)付加リスト▼"_s;
    const QStringList phrases{u"(&1) （笑）"_s,   u"(&2) （爆）"_s,     u"(&3) （泣）"_s, u"(&4) （爆笑）"_s,
                              u"(&5) 死ね＞"_s, u"(&6) す・て・き♪"_s, u"(&7) 殺る"_s};
    // The column starts at 1200, below the folded client area of 73 pixels or 1095 twips, so
    // folding hides all seven. The last ends at 1200 + 360 * 6 + 320 = 3680, just inside the
    // unfolded 246 pixels or 3690 twips.
    for (int k = 0; k < 7; ++k) {
        QTest::addRow("phrase button %d in the column under the fold toggle", k + 1)
            << u"Huka%1"_s.arg(k) << TwipsRect{10440, 1200 + 360 * k, 1440, 320} << phrases.at(k);
    }
}

void tst_Doom::controls()
{
    QFETCH(QString, name);
    QFETCH(TwipsRect, place);
    QFETCH(QString, caption);

    ChatWindow rig;
    QWidget *widget = control(*rig.doom, name);
    // Only buttons have a caption to compare. The other controls give an empty string, which
    // matches the empty caption of their rows.
    const auto *button = qobject_cast<const QAbstractButton *>(widget);
    const QString text = button ? button->text() : QString();
    QVERIFY(widget);
    QCOMPARE(twipsOf(widget->geometry()), seenRect(place.left, place.top, place.width, place.height));
    QCOMPARE(text, caption);
}

void tst_Doom::controlSettings()
{
    ChatWindow rig;
    Doom &doom = *rig.doom;
    QVERIFY(Text2(doom)->isReadOnly());
    QVERIFY(Text2(doom)->alignment() & Qt::AlignHCenter);
    // QLineEdit cuts text at 32767 characters by default. The limit is lifted so that a line too
    // long for a datagram can stand in the box and be refused by the room, as
    // unsentLineStaysInTheInput() checks.
    QCOMPARE(Text1(doom)->maxLength(), std::numeric_limits<int>::max());
    QCOMPARE(Text2(doom)->maxLength(), std::numeric_limits<int>::max());
    // Nothing is typed yet, and an empty input cannot be sent.
    QVERIFY(!Command1(doom)->isEnabled());
    QVERIFY(Check1(doom)->isChecked());
    QVERIFY(Label2(doom)->alignment() & Qt::AlignHCenter);
    // View and room share one model and one selection, so when the room adds an entry or clears
    // the selection the view follows without being told.
    QCOMPARE(List1(doom)->model(), &rig.room().list());
    QCOMPARE(List1(doom)->selectionModel(), &rig.room().selection());
    QCOMPARE(List1(doom)->selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(List1(doom)->editTriggers(), QAbstractItemView::NoEditTriggers);
    // Both wait for the room: Starter() starts Timer1 and the countdown starts Timer2. A timer
    // running from the start would send before the room is ready.
    for (const QTimer *timer : {Timer1(doom), Timer2(doom)}) {
        QCOMPARE(timer->interval(), 1000);
        QVERIFY(!timer->isActive());
    }
    const Qt::WindowFlags flags = doom.windowFlags();
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(flags & Qt::WindowMaximizeButtonHint);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!doom.windowIcon().isNull());
}

// `dragged` and `expected` are outer rectangles in twips, the latter as the screen shows it.
// `list` is the exact height before rounding to pixels, which resizeRule() allows for.
void tst_Doom::resizeRule_data()
{
    QTest::addColumn<bool>("unfoldFirst");
    QTest::addColumn<QRect>("dragged");
    QTest::addColumn<QRect>("expected");
    QTest::addColumn<int>("list");
    QTest::addColumn<QString>("caption");

    const QString folded = Doom::FoldedCaption;
    const QString unfolded = Doom::UnfoldedCaption;
    QTest::newRow("a dragged width returns to 12000")
        << false << QRect(0, 0, 9000, 1500) << seenRect(0, 0, 12000, 1500) << 785 << folded;
    QTest::newRow("a wider window returns to 12000 too")
        << false << QRect(0, 0, 13500, 1500) << seenRect(0, 0, 12000, 1500) << 785 << folded;
    // The list takes what the outer height leaves: 2000 - 715 = 1285.
    QTest::newRow("height 2000 sizes the list and does not move")
        << true << QRect(3000, 1500, 12000, 2000) << seenRect(3000, 1500, 12000, 2000) << 1285 << unfolded;
    QTest::newRow("width and height dragged together keep the place")
        << false << QRect(3000, 1500, 9000, 2600) << seenRect(3000, 1500, 12000, 2600) << 1885 << folded;
    QTest::newRow("a move alone runs no rule, also at the folded height")
        << false << QRect(3000, 1500, 12000, 1500) << seenRect(3000, 1500, 12000, 1500) << 785 << folded;
    // The window is unfolded first so that reaching 1500 is a real change of height; the row above
    // shows that the same rectangle reached by a move alone does not dock.
    QTest::newRow("a height of exactly 1500 docks and folds")
        << true << QRect(3000, 1500, 12000, 1500) << seenRect(0, 0, 12000, 1500) << 785 << folded;
    // 600 - 715 is -115, no height for a list, so the last good height stays.
    QTest::newRow("a list below zero keeps its height")
        << false << QRect(3000, 1500, 12000, 600) << seenRect(3000, 1500, 12000, 600) << 785 << folded;
}

void tst_Doom::resizeRule()
{
    QFETCH(bool, unfoldFirst);
    QFETCH(QRect, dragged);
    QFETCH(QRect, expected);
    QFETCH(int, list);
    QFETCH(QString, caption);

    ChatWindow rig;
    QVERIFY(rig.show());
    Doom &doom = *rig.doom;
    // Settling lets the unfolding finish, so that none of its resizes mixes with the drag.
    if (unfoldFirst) {
        doom.Command2_Click();
        QVERIFY(rig.settle());
    }
    rig.drag(dragged);
    QTRY_COMPARE(outer(doom), expected);
    if (expected.height() >= 715) {
        // The list follows the outer height as the screen shows it, within a
        // pixel of the height in twips.
        QTRY_COMPARE(listHeight(doom), seen(expected.height() - 715));
        // Rounding twice can lose up to a pixel: 2000 shows as 1995, less 715 is 1280, and that
        // shows as 1275, 10 twips short of the row's 1285.
        QVERIFY(qAbs(listHeight(doom) - list) <= TwipsPerPixel);
        // Gives a late resize the time to arrive; the outer rectangle is then compared again.
        QTest::qWait(100);
    } else {
        // The list should not change here, so waiting for the right value would succeed at once
        // and prove nothing. The pause comes first, the check after it.
        QTest::qWait(100);
        QCOMPARE(listHeight(doom), seen(list));
    }
    QCOMPARE(outer(doom), expected);
    QCOMPARE(Command2(doom)->text(), caption);
}

// A maximised window is exempt from the rule for the width but not from the one for the list,
// whose height must follow the full screen.
void tst_Doom::maximisedKeepsItsWidth()
{
    ChatWindow rig;
    QVERIFY(rig.show());
    Doom &doom = *rig.doom;
    if (!rig.maximise())
        QSKIP("this platform maximises nothing without a window manager");
    const QRect screen = doom.screen()->availableGeometry();
    // The outer height counts the nominal frame also where the window fills
    // the screen.
    QTRY_COMPARE(listHeight(doom), seen(pixelsToTwips(doom.height()) + 405 - 715));
    QTest::qWait(100);
    // Compared after the pause, so a rule that pulled the width back to 12000 a moment later would
    // be caught.
    QCOMPARE(doom.frameGeometry(), screen);
    QVERIFY(doom.isMaximized());
}

void tst_Doom::foldToggle()
{
    ChatWindow rig;
    QVERIFY(rig.activate());
    Doom &doom = *rig.doom;
    // The focus starts on the button, so finding it in the input box afterwards shows that the
    // toggle moved it.
    Command2(doom)->setFocus();
    QTest::mouseClick(Command2(doom), Qt::LeftButton);
    // Compared without waiting: the fold has to be complete when the click returns.
    QCOMPARE(outer(doom), seenRect(0, 0, 12000, 4100));
    QCOMPARE(Command2(doom)->text(), u"(&H)付加リスト▲"_s);
    QCOMPARE(listHeight(doom), unfoldedList());
    QCOMPARE(doom.focusWidget(), Text1(doom));
    // All seven phrase buttons come into view, whole.
    for (int k = 0; k < 7; ++k)
        QVERIFY2(Huka(doom, k)->geometry().bottom() < doom.height(), qPrintable(QString::number(k)));

    QTest::mouseClick(Command2(doom), Qt::LeftButton);
    // The second click must restore height, caption and list together, or the next toggle would
    // start from a mixed state.
    QCOMPARE(outer(doom), seenRect(0, 0, 12000, 1500));
    QCOMPARE(Command2(doom)->text(), u"(&H)付加リスト▼"_s);
    QCOMPARE(listHeight(doom), seen(785));
}

void tst_Doom::foldToggleDocksAgain()
{
    ChatWindow rig;
    QVERIFY(rig.show());
    Doom &doom = *rig.doom;
    doom.Command2_Click();
    QVERIFY(rig.settle());
    rig.drag(QRect(3000, 1500, 12000, 4100));
    // Only the corner is waited for, as the drag keeps the unfolded size. 3000 and 1500 twips are
    // 200 and 100 pixels.
    QTRY_COMPARE(outer(doom).topLeft(), seenRect(3000, 1500, 0, 0).topLeft());
    // Unfolding keeps the place; folding docks the window again.
    QCOMPARE(Command2(doom)->text(), Doom::UnfoldedCaption);
    doom.Command2_Click();
    QCOMPARE(outer(doom), seenRect(0, 0, 12000, 1500));
    QCOMPARE(Command2(doom)->text(), Doom::FoldedCaption);
    // A docking undone by a late event from the platform would show after this pause.
    QTest::qWait(100);
    QCOMPARE(outer(doom), seenRect(0, 0, 12000, 1500));
}

void tst_Doom::foldToggleFromMaximised()
{
    ChatWindow rig;
    QVERIFY(rig.show());
    Doom &doom = *rig.doom;
    doom.Command2_Click();
    QVERIFY(rig.settle());
    // Gives the window a normal place away from the corner, which it has to find again when it
    // leaves the maximised state.
    rig.drag(QRect(3000, 1500, 12000, 4100));
    QTRY_COMPARE(outer(doom), seenRect(3000, 1500, 12000, 4100));
    if (!rig.maximise())
        QSKIP("this platform maximises nothing without a window manager");
    QCOMPARE(Command2(doom)->text(), Doom::UnfoldedCaption);

    // Even with the caption at "unfolded", a maximised window unfolds, back
    // at its place of the normal state.
    doom.Command2_Click();
    // Restoring is part of the click itself, so state, caption, place and list are right without a
    // turn of the event loop, and again after the pause below.
    QVERIFY(!doom.isMaximized());
    QCOMPARE(Command2(doom)->text(), Doom::UnfoldedCaption);
    QCOMPARE(outer(doom), seenRect(3000, 1500, 12000, 4100));
    QCOMPARE(listHeight(doom), unfoldedList());
    QCOMPARE(doom.focusWidget(), Text1(doom));
    QTest::qWait(100);
    QCOMPARE(outer(doom), seenRect(3000, 1500, 12000, 4100));
    QCOMPARE(Command2(doom)->text(), Doom::UnfoldedCaption);
}

void tst_Doom::altHFolds()
{
    ChatWindow rig;
    QVERIFY(rig.activate());
    Doom &doom = *rig.doom;
    QTest::keyClick(doom.windowHandle(), Qt::Key_H, Qt::AltModifier);
    QTRY_COMPARE(Command2(doom)->text(), Doom::UnfoldedCaption);
    QCOMPARE(outer(doom), seenRect(0, 0, 12000, 4100));
    // The focus has to be back in the input box before the second Alt+H, which shows that the
    // access key works from there as well.
    QTRY_COMPARE(doom.focusWidget(), Text1(doom));
    QTest::keyClick(doom.windowHandle(), Qt::Key_H, Qt::AltModifier);
    QTRY_COMPARE(Command2(doom)->text(), Doom::FoldedCaption);
    QCOMPARE(outer(doom), seenRect(0, 0, 12000, 1500));
}

void tst_Doom::f5Reset_data()
{
    QTest::addColumn<int>("before"); // 0 unfolded, 1 dragged away folded, 2 maximised

    QTest::newRow("F5 on the unfolded window folds and docks it") << 0;
    QTest::newRow("F5 on a folded window dragged away docks it") << 1;
    QTest::newRow("F5 on a maximised window restores, folds and docks it") << 2;
}

void tst_Doom::f5Reset()
{
    QFETCH(int, before);

    ChatWindow rig;
    QVERIFY(rig.activate());
    Doom &doom = *rig.doom;
    // Each branch leaves the window in another state, and F5 must bring them all to the same
    // folded, docked one.
    if (before == 0) {
        doom.Command2_Click();
        QVERIFY(rig.settle());
        rig.drag(QRect(3000, 1500, 12000, 4100));
        QTRY_COMPARE(outer(doom), seenRect(3000, 1500, 12000, 4100));
    } else if (before == 1) {
        rig.drag(QRect(3000, 1500, 12000, 1500));
        QTRY_COMPARE(outer(doom), seenRect(0, 0, 12000, 1500));
        // A move alone runs no rule.
        doom.windowHandle()->setFramePosition(QPoint(200, 100));
        QTRY_COMPARE(doom.frameGeometry().topLeft(), QPoint(200, 100));
    } else {
        if (!rig.maximise())
            QSKIP("this platform maximises nothing without a window manager");
    }

    QTest::keyClick(doom.windowHandle(), Qt::Key_F5);
    // The checks follow the key directly: the reset is done within the key press, also from the
    // maximised state.
    QVERIFY(!doom.isMaximized());
    QCOMPARE(outer(doom), seenRect(0, 0, 12000, 1500));
    // 780 and 785 twips are the same pixel.
    QCOMPARE(listHeight(doom), seen(785));
    QCOMPARE(Command2(doom)->text(), Doom::FoldedCaption);
    QTest::qWait(100);
    QCOMPARE(outer(doom), seenRect(0, 0, 12000, 1500));
}

void tst_Doom::listAdd_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("added");
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<QStringList>("after");

    // The rules of ListAdd are tested in core; these rows show the label,
    // the list's rows and the pop-up following them.
    QTest::newRow("a text on an empty list is added") << QStringList{} << u"a>hi"_s << true << QStringList{u"a>hi"_s};
    // The one row where adding makes the list shorter. The beep and the pop-up still follow, as
    // the shared checks in listAdd() show.
    QTest::newRow("the empty text removes an empty top entry")
        << QStringList{QString(), u"a"_s} << QString() << true << QStringList{u"a"_s};
    QTest::newRow("an unticked switch adds without popping up")
        << QStringList{} << u"a"_s << false << QStringList{u"a"_s};
}

void tst_Doom::listAdd()
{
    QFETCH(QStringList, before);
    QFETCH(QString, added);
    QFETCH(bool, ticked);
    QFETCH(QStringList, after);

    ChatWindow rig;
    Doom &doom = *rig.doom;
    rig.fill(before);
    Check1(doom)->setChecked(ticked);
    // The rig does not show the window by itself, so whether it is visible later depends on the
    // pop-up switch alone.
    QVERIFY(!doom.isVisible());

    rig.room().ListAdd(added);
    QCOMPARE(entries(rig), after);
    // Waited for because the caption may be painted a frame after the entry; the entries
    // themselves are there at once.
    QTRY_COMPARE(Label2(doom)->text(), u"%1 件"_s.arg(after.size()));
    QCOMPARE(doom.isVisible(), ticked);
    // One beep per call, whether or not the switch is ticked and even if the call only removed an
    // entry.
    QCOMPARE(rig.beeps(), 1);
    QCOMPARE(List1(doom)->model()->rowCount(), after.size());
}

void tst_Doom::listAddClearsTheSelection()
{
    ChatWindow rig;
    QVERIFY(rig.show());
    Doom &doom = *rig.doom;
    QStringList many;
    // 200 rows are more than the list can show, so row 150 can be scrolled to the top and the way
    // back to row 0 can be seen.
    for (int i = 0; i < 200; ++i)
        many << u"line %1"_s.arg(i);
    rig.fill(many);
    const QModelIndex old = rig.room().list().index(150);
    List1(doom)->selectionModel()->select(old, QItemSelectionModel::ClearAndSelect);
    QTRY_VERIFY(List1(doom)->visualRect(old).isValid());
    List1(doom)->scrollTo(old);
    // Makes sure the view really stands far down before the new entry comes; otherwise the last
    // check would hold without any scrolling.
    QTRY_VERIFY(List1(doom)->indexAt(QPoint(2, 2)).row() > 100);

    rig.room().ListAdd(u"new"_s);
    // The selection is gone at once, while the scroll to the top may follow with the next layout.
    QVERIFY(!List1(doom)->selectionModel()->hasSelection());
    QTRY_COMPARE(List1(doom)->indexAt(QPoint(2, 2)).row(), 0);
}

void tst_Doom::popUpShowsWithoutActivating()
{
    // Declared before the rig, which keeps a pointer to it, so it is destroyed after the rig.
    CountingRaiser asked;
    ChatWindow rig(ChatWindow::Options{.raiser = &asked});
    Doom &doom = *rig.doom;
    rig.room().ListAdd(u"a>hi"_s);
    // The platform's own raise may move the focus; only the raiser brings
    // the window forward, once it is shown.
    QTRY_COMPARE(asked.asked, 1);
    // The order matters: the window is shown first and only then brought forward.
    QVERIFY(asked.shownWhenAsked);
    QVERIFY(doom.isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(&doom));
    // The offscreen platform activates every window it shows; what the
    // window itself asks for is all that can be seen here.
    QVERIFY(doom.testAttribute(Qt::WA_ShowWithoutActivating));
}

namespace {

} // namespace

// A burst of arrivals in one turn: every one asks for a beep, but the system
// beeps, the window comes forward and the caption and the scroll bar are
// painted once as it starts
// and once a frame later with the burst's end; a lone arrival after a quiet
// frame shows at once.
void tst_Doom::burstShowsOncePerFrame()
{
    ChatWindow rig;
    Doom &doom = *rig.doom;
    rig.room().Starter();
    QVERIFY(rig.show());
    QVERIFY(rig.settle());
    // The counters start after the window has settled, so the paints and raises of showing it are
    // not counted.
    const EventCount raises(&doom, QEvent::ZOrderChange);
    const EventCount captionPaints(Label2(doom), QEvent::Paint);
    const EventCount barPaints(List1(doom)->verticalScrollBar(), QEvent::Paint);

    constexpr int Burst = 300;
    // No event loop turns inside this loop, so the 300 arrivals fall into one frame whatever the
    // speed of the machine.
    for (int i = 0; i < Burst; ++i)
        rig.room().ListAdd(u"a>line %1"_s.arg(i));
    // The room's requests and the beeps the system gets are counted apart: 300 asked for, one
    // heard so far. The second comes with the end of the frame.
    QCOMPARE(rig.beeps(), Burst);
    QCOMPARE(rig.systemBeeps(), 1);
    QCOMPARE(raises.count, 1);
    QTRY_COMPARE(Label2(doom)->text(), u"300 件"_s);
    // What the scroll bar must cover: the height of all rows less the part in view. Reaching it
    // shows that the whole burst has been laid out.
    const int range = Burst * List1(doom)->rowHeight() - List1(doom)->viewport()->height();
    QTRY_COMPARE(List1(doom)->verticalScrollBar()->maximum(), range);
    QTest::qWait(100);
    QCOMPARE(raises.count, 2);
    QCOMPARE(rig.systemBeeps(), 2);
    // At most one paint at the start and one at the end. Qt may merge the two, so fewer is no
    // failure.
    QVERIFY2(captionPaints.count <= 2, qPrintable(QString::number(captionPaints.count)));
    QVERIFY2(barPaints.count <= 2, qPrintable(QString::number(barPaints.count)));

    // The pause above has left a quiet frame, so this entry starts a new one: raise, beep and
    // caption come at once and are compared without waiting.
    rig.room().ListAdd(u"a>alone"_s);
    QCOMPARE(raises.count, 3);
    QCOMPARE(rig.systemBeeps(), 3);
    QCOMPARE(Label2(doom)->text(), u"301 件"_s);
}

// The room asks for a beep per entry read; the system hears one as the
// restore starts and one a frame later.
void tst_Doom::restoreBeepsOncePerFrame()
{
    constexpr int Entries = 2000;
    ChatWindow rig;
    // The log must be complete on disk before Starter(), which reads it back into the list.
    QFile log(rig.file(u"chatlog.txt"_s));
    QVERIFY(log.open(QIODevice::WriteOnly));
    for (int i = 0; i < Entries; ++i)
        log.write("\"a>line " + QByteArray::number(i) + "\"\r\n");
    log.close();

    rig.room().Starter();
    QCOMPARE(rig.room().list().count(), Entries);
    QCOMPARE(rig.beeps(), Entries);
    // Starter() returns before the event loop turns, so only the beep at the start has been heard
    // yet.
    QCOMPARE(rig.systemBeeps(), 1);
    QTRY_COMPARE(rig.systemBeeps(), 2);
    // Shows that the second beep is also the last: no entry's request is left over for a later
    // frame.
    QTest::qWait(100);
    QCOMPARE(rig.systemBeeps(), 2);
}

void tst_Doom::countCaptionStaysCentred()
{
    ChatWindow rig;
    Doom &doom = *rig.doom;
    // Taken before the caption changes. The label grows to fit its text, and this is the point it
    // must grow around.
    const QPoint centre = Label2(doom)->geometry().center();
    rig.fill({u"a"_s, u"b"_s, u"c"_s});
    QTRY_COMPARE(Label2(doom)->text(), u"3 件"_s);
    QCOMPARE(Label2(doom)->size(), Label2(doom)->sizeHint());
    // A width can change by an odd number of pixels, which moves the whole-pixel centre by one.
    QVERIFY((Label2(doom)->geometry().center() - centre).manhattanLength() <= 1);
    // Sets a long number directly, since only the width of the text matters here and not the
    // entries behind it.
    doom.setCountCaption(u"32767 件"_s);
    QTRY_COMPARE(Label2(doom)->text(), u"32767 件"_s);
    QCOMPARE(Label2(doom)->size(), Label2(doom)->sizeHint());
    QVERIFY((Label2(doom)->geometry().center() - centre).manhattanLength() <= 1);
}

// The window's side of the keys: each action reaches the room, whatever the
// modifiers; which key does what is tst_keys' table.
void tst_Doom::functionKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<int>("id");
    QTest::addColumn<bool>("cleared");
    QTest::addColumn<bool>("exported");
    QTest::addColumn<bool>("countdown");

    const Qt::KeyboardModifiers none;
    QTest::newRow("F1 clears the list") << int(Qt::Key_F1) << none << 0 << true << false << false;
    QTest::newRow("Shift+F1 clears like F1") << int(Qt::Key_F1) << Qt::KeyboardModifiers(Qt::ShiftModifier) << 0
                                             << true << false << false;
    QTest::newRow("Ctrl+F2 exports like F2") << int(Qt::Key_F2) << Qt::KeyboardModifiers(Qt::ControlModifier) << 2
                                             << false << true << false;
    QTest::newRow("F12 on the server starts the countdown") << int(Qt::Key_F12) << none << 0 << false << false << true;
}

void tst_Doom::functionKeys()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(int, id);
    QFETCH(bool, cleared);
    QFETCH(bool, exported);
    QFETCH(bool, countdown);

    ChatWindow rig{qint16(id)};
    QVERIFY(rig.activate());
    Doom &doom = *rig.doom;
    rig.fill({u"a"_s, u"b"_s});
    Text1(doom)->setFocus();

    QTest::keyClick(doom.windowHandle(), Qt::Key(key), modifiers);
    // Each row also checks that the other actions did not happen, so a key bound to two of them
    // fails.
    QCOMPARE(rig.room().list().count(), cleared ? 0 : 2);
    QTRY_COMPARE(Label2(doom)->text(), cleared ? u"0 件"_s : u"2 件"_s);
    // The file name comes from the rig's fake clock, so the test does not depend on the day it
    // runs.
    QCOMPARE(QFile::exists(rig.file(ChatLog::exportName(rig.clock.date))), exported);
    QCOMPARE(Timer2(doom)->isActive(), countdown);
    QCOMPARE(rig.beeps(), 0);
    // None of these keys may send at once; even the countdown sends its first step with a tick of
    // the timer and not with the key.
    for (const FakeSocket &socket : rig.sockets)
        QVERIFY(socket.sent.isEmpty());
}

void tst_Doom::keyFromAnyControlActsOnce_data()
{
    QTest::addColumn<QString>("control");

    QTest::newRow("focus in the input box") << u"Text1"_s;
    QTest::newRow("focus in the list") << u"List1"_s;
    QTest::newRow("focus on a button") << u"Command2"_s;
    QTest::newRow("focus on the pop-up switch") << u"Check1"_s;
    QTest::newRow("focus on the window itself") << u"Doom"_s;
}

void tst_Doom::keyFromAnyControlActsOnce()
{
    QFETCH(QString, control);

    ChatWindow rig;
    QVERIFY(rig.activate());
    Doom &doom = *rig.doom;
    // The fetched variable `control` hides the function of that name, so the function is called
    // with its scope.
    QWidget *target = ::control(doom, control);
    target->setFocus();
    // F12 toggles, so a key handled twice would start and defuse at once.
    QTest::keyClick(doom.windowHandle(), Qt::Key_F12);
    QVERIFY(Timer2(doom)->isActive());
    // The first press went to the window and was passed on to the focus, this one goes straight to
    // the widget. Both ways must reach the action exactly once.
    QTest::keyClick(target, Qt::Key_F12);
    QVERIFY(!Timer2(doom)->isActive());
    QTest::keyClick(target, Qt::Key_F12);
    QVERIFY(Timer2(doom)->isActive());
}

void tst_Doom::keysReachTheControls()
{
    ChatWindow rig;
    QVERIFY(rig.activate());
    Doom &doom = *rig.doom;
    Text1(doom)->setFocus();
    typeInto(doom.windowHandle(), "ab");
    // F1 clears the list but must leave the typing alone: the c still lands behind ab.
    QTest::keyClick(doom.windowHandle(), Qt::Key_F1);
    QTest::keyClick(doom.windowHandle(), Qt::Key_C);
    QCOMPARE(Text1(doom)->text(), u"abc"_s);
    QVERIFY(Command1(doom)->isEnabled());
}

void tst_Doom::heldKeyRepeats()
{
    ChatWindow rig;
    QVERIFY(rig.activate());
    Doom &doom = *rig.doom;
    Text1(doom)->setFocus();
    // A held F12 starts and defuses in turn.
    for (int i = 0; i < 3; ++i) {
        // The first press is a fresh one and the later two are marked as repeats. Start, defuse,
        // start leaves the timer running and one defuse line in the list.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_F12, Qt::NoModifier, QString(), i > 0);
        QApplication::sendEvent(Text1(doom), &press);
    }
    QVERIFY(Timer2(doom)->isActive());
    QCOMPARE(entries(rig), QStringList{wire::DefuseText});
}

void tst_Doom::copy_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("clipboard");

    // The cut itself is tested in core; these rows show the clipboard taking it.
    QTest::newRow("a chat line gives its text") << u"ab>cd"_s << u"cd"_s;
    // The rest after the > is empty and still gets copied; copy() puts "before" on the clipboard
    // first, so a skipped copy would show.
    QTest::newRow("an entry ending in > gives the empty text") << u"abc>"_s << QString();
}

void tst_Doom::copy()
{
    QFETCH(QString, entry);
    QFETCH(QString, clipboard);

    ChatWindow rig;
    QVERIFY(rig.show());
    Doom &doom = *rig.doom;
    rig.fill({u"top>x"_s, entry, u"old>y"_s});
    QGuiApplication::clipboard()->setText(u"before"_s);

    // The row under test stands between two others, so a copy of the top or the last entry would
    // give the wrong text.
    const QModelIndex index = rig.room().list().index(1);
    QTRY_VERIFY(List1(doom)->visualRect(index).isValid());
    const QPoint at = List1(doom)->visualRect(index).center();
    // The single click selects the entry, and the double click then copies what is selected.
    QTest::mouseClick(List1(doom)->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(List1(doom)->viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
    QCOMPARE(entries(rig), (QStringList{u"top>x"_s, entry, u"old>y"_s}));
    // Copying neither clears nor moves the selection.
    QCOMPARE(List1(doom)->selectionModel()->selectedIndexes(), QModelIndexList{index});
}

void tst_Doom::copyWithoutSelection()
{
    FakeClipboard clipboard;
    clipboard.held = u"kept"_s;
    ChatWindow rig(ChatWindow::Options{.clipboard = &clipboard});
    Doom &doom = *rig.doom;
    rig.fill({u"a>b"_s});
    // Called directly, as a real double click on the entry would select it first. With no
    // selection there is nothing to write.
    doom.List1_DblClick();
    QCOMPARE(clipboard.written, QStringList());

    // A clipboard that takes nothing leaves the list as it was.
    List1(doom)->selectionModel()->select(rig.room().list().index(0), QItemSelectionModel::ClearAndSelect);
    doom.List1_DblClick();
    // The write was tried once and not repeated after it failed.
    QCOMPARE(clipboard.written.size(), 1);
    QCOMPARE(entries(rig), QStringList{u"a>b"_s});
}

// Enter must send from controls that have no use for the key themselves; buttons differ, as
// enterPressesTheFocusedButton() shows.
void tst_Doom::enterPressesSend_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("key");

    QTest::newRow("Enter in the input box sends") << u"Text1"_s << int(Qt::Key_Return);
    QTest::newRow("keypad Enter sends too") << u"Text1"_s << int(Qt::Key_Enter);
    QTest::newRow("Enter in the list sends") << u"List1"_s << int(Qt::Key_Return);
    QTest::newRow("Enter on the pop-up switch sends") << u"Check1"_s << int(Qt::Key_Return);
    QTest::newRow("Enter in the name box sends") << u"Text2"_s << int(Qt::Key_Return);
}

void tst_Doom::enterPressesSend()
{
    QFETCH(QString, control);
    QFETCH(int, key);

    ChatWindow rig(2);
    QVERIFY(rig.activate());
    Doom &doom = *rig.doom;
    rig.room().Starter();
    QWidget *target = ::control(doom, control);
    Text1(doom)->setText(u"a>b"_s);
    target->setFocus();
    QTest::keyClick(doom.windowHandle(), Qt::Key(key));
    // The > in the message stays as typed; the sender's name and another > go before it.
    QCOMPARE(entries(rig), QStringList{u"me>a>b"_s});
    QCOMPARE(Text1(doom)->text(), QString());
    QVERIFY(!Command1(doom)->isEnabled());
    QTRY_COMPARE(Label2(doom)->text(), u"1 件"_s);
    // The exact list shows that Starter() sent nothing beforehand and that the keep-alive has not
    // ticked yet.
    QCOMPARE(rig.sockets[0].sent, QStringList{u"me>a>b"_s});
    QCOMPARE(rig.beeps(), 0);
    // Enter on the switch sends and must not toggle it as well.
    QVERIFY(Check1(doom)->isChecked());
}

void tst_Doom::enterPressesTheFocusedButton_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("caption");

    const QString folded = Doom::FoldedCaption;
    // The buttons are out of view while the window is folded, yet they can hold the focus and take
    // Enter.
    QTest::newRow("Enter on a phrase button adds its phrase")
        << u"Huka2"_s << int(Qt::Key_Return) << u"draft （泣）"_s << folded;
    QTest::newRow("keypad Enter on a phrase button too")
        << u"Huka0"_s << int(Qt::Key_Enter) << u"draft （笑）"_s << folded;
    QTest::newRow("Enter on the fold toggle unfolds") << u"Command2"_s << int(Qt::Key_Return) << u"draft"_s
                                                       << Doom::UnfoldedCaption;
}

// A command button with the focus takes Enter itself, as the toolkit's
// default-button rule has it; nothing is sent.
void tst_Doom::enterPressesTheFocusedButton()
{
    QFETCH(QString, control);
    QFETCH(int, key);
    QFETCH(QString, input);
    QFETCH(QString, caption);

    ChatWindow rig(2);
    QVERIFY(rig.activate());
    Doom &doom = *rig.doom;
    rig.room().Starter();
    // Without this a keep-alive could be sent during the test and break the check that nothing
    // was.
    Timer1(doom)->stop();
    Text1(doom)->setText(u"draft"_s);
    ::control(doom, control)->setFocus();
    QTest::keyClick(doom.windowHandle(), Qt::Key(key));
    QCOMPARE(Text1(doom)->text(), input);
    QCOMPARE(Command2(doom)->text(), caption);
    // Every row ends with the focus in the input box, so the user can type on after the button has
    // acted.
    QCOMPARE(doom.focusWidget(), Text1(doom));
    QVERIFY(entries(rig).isEmpty());
    for (const FakeSocket &socket : rig.sockets)
        QVERIFY(socket.sent.isEmpty());
}

void tst_Doom::enterOnEmptyInputSendsNothing()
{
    ChatWindow rig(1);
    QVERIFY(rig.activate());
    Doom &doom = *rig.doom;
    rig.room().Starter();
    Text1(doom)->setFocus();
    // Typing and deleting one letter shows that the send button follows the text both ways and
    // does not just start out disabled.
    QTest::keyClick(doom.windowHandle(), Qt::Key_X);
    QVERIFY(Command1(doom)->isEnabled());
    QTest::keyClick(doom.windowHandle(), Qt::Key_Backspace);
    QVERIFY(!Command1(doom)->isEnabled());
    QTest::keyClick(doom.windowHandle(), Qt::Key_Return);
    QVERIFY(entries(rig).isEmpty());
    for (const FakeSocket &socket : rig.sockets)
        QVERIFY(socket.sent.isEmpty());

    // Spaces alone are a message.
    typeInto(doom.windowHandle(), "   ");
    QTest::keyClick(doom.windowHandle(), Qt::Key_Return);
    // The text is not trimmed: three spaces arrive as three.
    QCOMPARE(entries(rig), QStringList{u"me>   "_s});
}

// A phrase is its button's caption without the first four characters: "(&1) （笑）" loses "(&1)" and
// keeps the space, which parts the phrase from the text before it.
void tst_Doom::huka_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");

    QTest::newRow("a phrase is appended to the input") << 0 << u"hello"_s << u"hello （笑）"_s;
    QTest::newRow("a phrase on an empty input keeps its space") << 0 << QString() << u" （笑）"_s;
    QTest::newRow("the last phrase drops the caption's head") << 6 << u"x"_s << u"x 殺る"_s;
    QTest::newRow("the full-width > stays") << 4 << QString() << u" 死ね＞"_s;
    QTest::newRow("the note and dots stay") << 5 << QString() << u" す・て・き♪"_s;
}

void tst_Doom::huka()
{
    QFETCH(int, index);
    QFETCH(QString, before);
    QFETCH(QString, after);

    ChatWindow rig;
    QVERIFY(rig.activate());
    Doom &doom = *rig.doom;
    Text1(doom)->setText(before);
    // Puts the focus elsewhere first, so the last check shows that the click moved it to the input
    // box.
    Check1(doom)->setFocus();
    QTest::mouseClick(Huka(doom, index), Qt::LeftButton);
    QCOMPARE(Text1(doom)->text(), after);
    QVERIFY(Command1(doom)->isEnabled());
    QCOMPARE(doom.focusWidget(), Text1(doom));
}

void tst_Doom::altDigitPressesHuka()
{
    ChatWindow rig;
    QVERIFY(rig.activate());
    Doom &doom = *rig.doom;
    Text1(doom)->setFocus();
    QTest::keyClick(doom.windowHandle(), Qt::Key_2, Qt::AltModifier);
    QTRY_COMPARE(Text1(doom)->text(), u" （爆）"_s);
    // The second phrase goes behind the first, so the box must hold both, each with its own space.
    QTest::keyClick(doom.windowHandle(), Qt::Key_7, Qt::AltModifier);
    QTRY_COMPARE(Text1(doom)->text(), u" （爆） 殺る"_s);
    // The focus must end in the input box although the keys belong to the buttons.
    QTRY_COMPARE(doom.focusWidget(), Text1(doom));
}

// Each row is typed without a pause. Had an access key acted later than a letter, the text would
// come out in another order or the line would leave without its phrase.
void tst_Doom::accessKeysActAtOnceAndInOrder_data()
{
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("caption");

    const QString folded = Doom::FoldedCaption;
    const QString unfolded = Doom::UnfoldedCaption;
    QTest::newRow("Alt+1 and Enter at once send the phrase")
        << QStringList{u"Alt+1"_s, u"Return"_s} << QStringList{u"me> （笑）"_s} << QString() << folded;
    // Expected is "a （爆）b": the phrase brings its space in front and adds none behind.
    QTest::newRow("a phrase between two letters stands between them")
        << QStringList{u"a"_s, u"Alt+2"_s, u"b"_s, u"Return"_s} << QStringList{u"me>a （爆）b"_s} << QString()
        << folded;
    QTest::newRow("a phrase after the send goes into the emptied box")
        << QStringList{u"a"_s, u"Return"_s, u"Alt+7"_s} << QStringList{u"me>a"_s} << u" 殺る"_s << folded;
    QTest::newRow("Alt+H twice unfolds and folds again")
        << QStringList{u"Alt+H"_s, u"Alt+H"_s} << QStringList{} << QString() << folded;
    QTest::newRow("Alt+H, then a phrase button that has come into view")
        << QStringList{u"Alt+H"_s, u"Alt+6"_s} << QStringList{} << u" す・て・き♪"_s << unfolded;
}

void tst_Doom::accessKeysActAtOnceAndInOrder()
{
    QFETCH(QStringList, keys);
    QFETCH(QStringList, sent);
    QFETCH(QString, input);
    QFETCH(QString, caption);

    ChatWindow rig(1);
    QVERIFY(rig.activate());
    Doom &doom = *rig.doom;
    rig.room().Starter();
    // With the timer stopped and the record cleared below, only what the keys send remains to be
    // compared.
    Timer1(doom)->stop();
    rig.sockets[0].sent.clear();
    Text1(doom)->setFocus();
    QWindow *window = doom.windowHandle();
    for (const QString &key : keys) {
        // A row's key is Return, Alt+ with a last character, or a single character; of anything
        // longer only the first character would be typed.
        if (key == u"Return")
            QTest::keyClick(window, Qt::Key_Return);
        else if (key.startsWith(u"Alt+"))
            QTest::keyClick(window, key.back().toLatin1(), Qt::AltModifier);
        else
            QTest::keyClick(window, key.front().toLatin1());
    }
    // Each key has acted as it came, once.
    QCOMPARE(rig.sockets[0].sent, sent);
    QCOMPARE(Text1(doom)->text(), input);
    QCOMPARE(Command2(doom)->text(), caption);
    // The same checks run again after the pause, so an action that came late or a second time
    // would be noticed.
    QTest::qWait(250);
    QCOMPARE(rig.sockets[0].sent, sent);
    QCOMPARE(Text1(doom)->text(), input);
    QCOMPARE(Command2(doom)->text(), caption);
    QCOMPARE(doom.focusWidget(), Text1(doom));
    // The access keys stay marked in the captions.
    QVERIFY(Huka(doom, 0)->text().startsWith(u"(&1)"));
}

// `readable` chooses the clipboard: the application's own, or a fake that yields no text.
void tst_Doom::quote_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<QString>("after");

    QTest::newRow("the clipboard is quoted after a >") << u"abc"_s << u"xyz"_s << true << u"abc>xyz"_s;
    QTest::newRow("an empty clipboard gives the > alone") << QString() << QString() << true << u">"_s;
    QTest::newRow("an unreadable clipboard leaves the input") << u"abc"_s << u"xyz"_s << false << u"abc"_s;
}

void tst_Doom::quote()
{
    QFETCH(QString, before);
    QFETCH(QString, clipboard);
    QFETCH(bool, readable);
    QFETCH(QString, after);

    // Declared before the rig, which may hold a pointer to it. A null pointer in the options
    // leaves the rig on the application's clipboard.
    FakeClipboard unreadable;
    ChatWindow rig(ChatWindow::Options{.clipboard = readable ? nullptr : &unreadable});
    QVERIFY(rig.activate());
    Doom &doom = *rig.doom;
    Text1(doom)->setText(before);
    Text1(doom)->setFocus();
    // Filled in the unreadable row too, where its text must not turn up in the input.
    QGuiApplication::clipboard()->setText(clipboard);

    QTest::mouseDClick(Text1(doom), Qt::LeftButton);
    QCOMPARE(Text1(doom)->text(), after);
    // The button follows the text after quoting as it does after typing: even a lone > can be
    // sent.
    QCOMPARE(Command1(doom)->isEnabled(), !after.isEmpty());
    QCOMPARE(doom.focusWidget(), Text1(doom));
}

void tst_Doom::timersDriveTheRoom()
{
    ChatWindow rig(1);
    Doom &doom = *rig.doom;
    rig.room().Starter();
    QVERIFY(Timer1(doom)->isActive());
    // Changing the interval of a running timer restarts it, so the tick comes in a millisecond and
    // not after a second.
    Timer1(doom)->setInterval(1);
    QTRY_VERIFY(!rig.sockets[0].sent.isEmpty());
    QCOMPARE(rig.sockets[0].sent.first(), u"Hello From me>1"_s);
    // A client speaks through its first socket only.
    QVERIFY(rig.sockets[1].sent.isEmpty());
}

// The keep-alive and the countdown on real timers, started at several
// moments within a second (coarse timers snap to its boundaries): no handler
// runs sooner than a second after its run before. The rigs run side by side,
// so the whole check takes a few seconds.
void tst_Doom::ticksComeASecondApartAtLeast()
{
    constexpr int Offsets[] = {0, 130, 370, 610, 880}; // ms into a second
    constexpr qint64 SecondNs = 1000 * 1000 * 1000;
    QElapsedTimer clock;
    clock.start();
    struct Ticks
    {
        std::unique_ptr<ChatWindow> rig;
        QList<qint64> keepAlive, countdown; // ns, on `clock`
    };
    // Sized once and never grown, because each rig's callback keeps a reference to its element and
    // a reallocation would leave that dangling.
    std::vector<Ticks> all(std::size(Offsets));

    // Milliseconds since the last whole second of the steady clock. At 730 ms into a second with
    // `clock` at 5, the next whole second is at 5 - 730 + 1000 = 275.
    const auto msIntoSecond = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
                   .count()
            % 1000;
    };
    // The offsets count from the next whole second of the steady clock.
    const qint64 second = clock.elapsed() - msIntoSecond() + 1000;
    for (size_t k = 0; k < all.size(); ++k) {
        // Counted from the common second, so time spent building earlier rigs is taken off. If the
        // moment has passed already, the rig starts at once.
        const qint64 wait = second + Offsets[k] - clock.elapsed();
        if (wait > 0)
            QTest::qWait(int(wait));
        Ticks &ticks = all[k];
        ticks.rig = std::make_unique<ChatWindow>(qint16(0));
        // Set before Starter() so that no run is missed. Only socket 0 is recorded, since the
        // server sends the same line on each socket and would otherwise count one run several
        // times.
        ticks.rig->sockets[0].onSend = [&ticks, &clock](const QString &text) {
            if (text == wire::ServerKeepAlive)
                ticks.keepAlive << clock.nsecsElapsed();
            else if (std::find(std::begin(wire::BombSteps), std::end(wire::BombSteps), text) != std::end(wire::BombSteps))
                ticks.countdown << clock.nsecsElapsed();
        };
        ticks.rig->room().Starter();
        ticks.rig->room().toggleCountdown();
    }
    // Three runs of each, two gaps, some three seconds.
    const auto enough = [&all] {
        return std::all_of(all.begin(), all.end(),
                           [](const Ticks &t) { return t.keepAlive.size() >= 3 && t.countdown.size() >= 3; });
    };
    // The third run of the last rig is due about four seconds after the common second, so the
    // limit leaves ample room for a slow machine.
    QTRY_VERIFY_WITH_TIMEOUT(enough(), 8000);

    for (size_t k = 0; k < all.size(); ++k) {
        for (const QList<qint64> *runs : {&all[k].keepAlive, &all[k].countdown}) {
            for (qsizetype i = 1; i < runs->size(); ++i) {
                const qint64 gap = runs->at(i) - runs->at(i - 1);
                // No tolerance below a second, hence nanoseconds: a gap of 999.9 ms fails, and
                // rounding to milliseconds could hide it.
                QVERIFY2(gap >= SecondNs, qPrintable(u"offset %1 ms: %2 ms between runs %3 and %4 of %5"_s.arg(Offsets[k])
                                                         .arg(double(gap) / 1e6, 0, 'f', 3)
                                                         .arg(i - 1)
                                                         .arg(i)
                                                         .arg(runs == &all[k].keepAlive ? u"Timer1"_s : u"Timer2"_s)));
            }
        }
    }
}

void tst_Doom::countdownClosesTheWindow()
{
    ChatWindow rig;
    QVERIFY(rig.activate());
    Doom &doom = *rig.doom;
    rig.room().Starter();
    // Keeps keep-alive lines out of the sockets, whose contents are counted exactly below.
    Timer1(doom)->stop();
    QTest::keyClick(doom.windowHandle(), Qt::Key_F12);
    QVERIFY(Timer2(doom)->isActive());
    Timer2(doom)->setInterval(1);
    QTRY_VERIFY(rig.room().closed());
    QVERIFY(!doom.isVisible());
    QVERIFY(!Timer2(doom)->isActive());
    // New entries go to the top, so the last step of the countdown is the first in the list.
    QCOMPARE(entries(rig).first(), wire::BombSteps[6]);
    for (const FakeSocket &socket : rig.sockets) {
        // Seven steps, then the shutdown and the server's farewell make nine. The last three are
        // compared in order, since clients must hear the shutdown before the server is gone.
        QCOMPARE(socket.sent.size(), 9);
        QCOMPARE(socket.sent.mid(6), (QStringList{wire::BombSteps[6], wire::Shutdown, wire::ServerDown}));
    }
}

void tst_Doom::closingRunsOnce()
{
    ChatWindow rig(1);
    QVERIFY(rig.show());
    Doom &doom = *rig.doom;
    rig.room().Starter();
    rig.fill({u"a"_s});
    // "shutDOwn" runs the closing sequence inside the handler that received
    // it; the window stays a moment for the user to hear why, then goes.
    rig.room().SockUDP_DataArrival(datagramOf(0, u"shutDOwn"_s));
    // The room is closed as soon as the handler returns, before the window has gone: timer, wire
    // and log are finished first.
    QVERIFY(rig.room().closed());
    QVERIFY(!Timer1(doom)->isActive());
    QCOMPARE(rig.sockets[0].sent, QStringList{u"outme>1"_s});
    QVERIFY(QFile::exists(rig.file(u"chatlog.txt"_s)));
    QCOMPARE(toldUser(doom), QStringList{Notice::serverShutDown().windowText()});
    QVERIFY(doom.isVisible());
    QTimer *farewell = named<QTimer>(doom, u"farewell"_s);
    // This timer hides the window later. Its true interval is checked, then cut to 1 ms to spare
    // the wait.
    QVERIFY(farewell && farewell->isActive());
    QCOMPARE(farewell->interval(), 1500);
    farewell->setInterval(1);
    QTRY_VERIFY(!doom.isVisible());
    QCOMPARE(rig.sockets[0].sent, QStringList{u"outme>1"_s});

    doom.close();
    // Closing the window by hand after the room has closed must not send the farewell a second
    // time.
    QCOMPARE(rig.sockets[0].sent, QStringList{u"outme>1"_s});
}

void tst_Doom::nothingIsHandledAfterClosing()
{
    ChatWindow rig;
    QVERIFY(rig.activate());
    Doom &doom = *rig.doom;
    QVERIFY(doom.close());
    // The server says goodbye even though Starter() was never called here.
    QCOMPARE(rig.sockets[0].sent, QStringList{wire::ServerDown});
    rig.room().ListAdd(u"late"_s);
    QVERIFY(!doom.isVisible());
    // Sent to the widget itself, as the window is hidden. The key must not start a countdown in a
    // closed room.
    QTest::keyClick(Text1(doom), Qt::Key_F12);
    QVERIFY(!Timer2(doom)->isActive());
}

void tst_Doom::tellUserLeavesListAndWire()
{
    ChatWindow rig;
    Doom &doom = *rig.doom;
    rig.fill({u"a"_s});
    // A port refused during the start-up is told once the window shows.
    const QString text = u"UDP ポート 728 を開けません。権限がありません。"_s;
    // Told before the window is visible, so the notice has to be kept and must still stand there
    // after show().
    doom.tellUser(Notice::portNotOpened(728, Notice::PortReason::NoRights, {}));
    QVERIFY(rig.show());
    QCOMPARE(toldUser(doom), QStringList{text});
    QCOMPARE(doom.toolTip(), text);
    QTRY_COMPARE(QToolTip::text(), text);
    // A notice is for this user alone: it takes no place in the list, makes no beep and goes to no
    // socket.
    QCOMPARE(entries(rig), QStringList{u"a"_s});
    QCOMPARE(rig.beeps(), 0);
    for (const FakeSocket &socket : rig.sockets)
        QVERIFY(socket.sent.isEmpty());
}

void tst_Doom::unsentLineStaysInTheInput_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("failing"); // bit k: SockUDP(k) fails its sends
    QTest::addColumn<Notice>("told"); // none: the line is sent

    // "me>" and the text: one byte a character, or two for a kana.
    const QString fits = QString(LargestDatagram - 3, u'a');
    QTest::newRow("a line of the largest datagram is sent") << 2 << fits << 0 << Notice();
    QTest::newRow("a line past the largest datagram is kept, told by how many bytes")
        << 2 << fits + u"a"_s << 0 << Notice::lineTooLong(LargestDatagram + 1, 1);
    // LargestDatagram is odd, so half of it in kana takes LargestDatagram - 1 bytes; with the
    // three of "me>" that is two too many, though the line has far fewer characters than the
    // limit.
    QTest::newRow("bytes count, not characters")
        << 2 << QString(LargestDatagram / 2, u'あ') << 0 << Notice::lineTooLong(LargestDatagram + 2, 2);
    QTest::newRow("a send failed on a client's socket is kept")
        << 2 << u"hi"_s << 0b001 << Notice::lineNotSentByClient();
    QTest::newRow("a send failed on every socket of the server is kept")
        << 0 << u"hi"_s << 0b111 << Notice::lineNotSentByServer();
    // Bits 0 and 2 fail and socket 1 still sends. One success is enough for the line to count as
    // sent.
    QTest::newRow("a server with one socket that sends it shows it") << 0 << u"hi"_s << 0b101 << Notice();
}

void tst_Doom::unsentLineStaysInTheInput()
{
    QFETCH(int, id);
    QFETCH(QString, text);
    QFETCH(int, failing);
    QFETCH(Notice, told);

    ChatWindow rig(static_cast<qint16>(id));
    QVERIFY(rig.activate());
    Doom &doom = *rig.doom;
    rig.room().Starter();
    for (int k = 0; k < 3; ++k)
        rig.sockets[size_t(k)].failSends = (failing >> k & 1) != 0;
    Text1(doom)->setText(text);
    const QString line = u"me>"_s + text;
    // Has to be set before the click. QTest then expects this warning, and the test fails if it
    // does not come.
    if (told.kind() != Notice::Kind::None)
        QTest::ignoreMessage(QtWarningMsg, qPrintable(told.logText()));
    QTest::mouseClick(Command1(doom), Qt::LeftButton);
    // The good rows end here: the line is in the list, the box is empty and nothing was told.
    if (told.kind() == Notice::Kind::None) {
        QCOMPARE(entries(rig), QStringList{line});
        QCOMPARE(Text1(doom)->text(), QString());
        QVERIFY(toldUser(doom).isEmpty());
        return;
    }
    QCOMPARE(entries(rig), QStringList());
    // The text stays whole and the button enabled, so the user can shorten the line or try again
    // without retyping.
    QCOMPARE(Text1(doom)->text(), text);
    QVERIFY(Command1(doom)->isEnabled());
    QCOMPARE(toldUser(doom), QStringList{told.windowText()});
    QCOMPARE(doom.toolTip(), told.windowText());
    QTRY_COMPARE(QToolTip::text(), told.windowText());

    // Once the line can leave, it is shown and the notice is taken back.
    for (FakeSocket &socket : rig.sockets)
        socket.failSends = false;
    Text1(doom)->setText(u"short"_s);
    QTest::mouseClick(Command1(doom), Qt::LeftButton);
    QCOMPARE(entries(rig), QStringList{u"me>short"_s});
    QCOMPARE(Text1(doom)->text(), QString());
    // An empty tooltip shows that the successful send has withdrawn the earlier notice.
    QCOMPARE(doom.toolTip(), QString());
}

VORLET_WIDGETS_TEST_MAIN(tst_Doom)
#include "tst_doom.moc"
