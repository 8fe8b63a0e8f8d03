/*
 * Drives the real setup dialog as a user would, through its boxes, option buttons, keys and close
 * box, and checks what comes out at its three ends: the widgets, the room state and the iplist.txt
 * on disk. Setup writes that file into a temporary folder before it builds the dialog, since the
 * choices are read during construction, and hands over a callback that counts the requests for the
 * chat window and copies the room state at that moment. A test then acts on the dialog and
 * compares the count, the copy and the bytes of the file. Refusals and hints are checked by their
 * text as well as by the chat window not being asked for.
 */
#include "support/setupcontrols.h"
#include "support/files.h"
#include "support/quietraise.h"
#include "support/widgetsmain.h"
#include "core/portplan.h"
#include "core/twips.h"
#include "setup/formst.h"
#include "setup/settingsfile.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformtheme.h>

#include <map>
#include <memory>
#include <optional>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

// Converts the four numbers one by one, so any rounding falls on the width itself and not on the
// difference of two converted edges. An expected place has to be computed in this way to equal the
// dialog's geometry to the pixel.
QRect twips(int left, int top, int width, int height)
{
    return QRect(twipsToPixels(left), twipsToPixels(top), twipsToPixels(width), twipsToPixels(height));
}

// The first checked button's index, or -1 when none is checked, which is a valid state here: a
// file with ID 5 leaves the four ID buttons unchecked. Takes any indexable container with size(),
// so it serves the ID buttons and the port groups alike.
int checkedIndex(const auto &buttons)
{
    for (int i = 0; i < int(buttons.size()); ++i)
        if (buttons[i]->isChecked())
            return i;
    return -1;
}

// A desktop theme whose buttons take Enter and Return as a press, as GNOME's does.
class PressingTheme final : public QPlatformTheme
{
public:
    // Qt's buttons ask the theme which keys press them. A key in this list is consumed by the
    // focused button and so does not reach the dialog's default button, which is the situation
    // enterOnAnOptionButton() needs on any desktop.
    QVariant themeHint(ThemeHint hint) const override
    {
        // The value has to be a QList<Qt::Key>, because the button code reads the hint back as
        // that type; another type would come out as an empty list and no key would press.
        if (hint == ButtonPressKeys)
            return QVariant::fromValue(QList<Qt::Key>{Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Select});
        return QPlatformTheme::themeHint(hint);
    }
};

// A theme in the platform's place while it lives.
class ThemeInPlace
{
public:
    // Swaps Qt's global theme pointer and keeps the former one for the destructor. Ownership does
    // not move: the caller's theme must outlive this object, or Qt would be left with a dangling
    // pointer.
    explicit ThemeInPlace(QPlatformTheme *theme)
        : earlier_(std::exchange(QGuiApplicationPrivate::platform_theme, theme))
    {
    }
    ~ThemeInPlace() { QGuiApplicationPrivate::platform_theme = earlier_; }
    // A copy would put the earlier theme back a second time, perhaps while another replacement is
    // meant to be in force.
    ThemeInPlace(const ThemeInPlace &) = delete;
    ThemeInPlace &operator=(const ThemeInPlace &) = delete;

private:
    QPlatformTheme *earlier_;
};

// The machine's address as the dialog is told it.
const QString OwnAddress = QStringLiteral("192.0.2.7");

// A program folder, the room state and a stand-in for the chat window.
struct Setup
{
    // By default every port may be opened, whoever runs the tests.
    explicit Setup(std::optional<QByteArray> settings = std::nullopt, QString folder = {},
                   QString firstChoicesFolder = {}, privileges::LowPorts lowPorts = {})
    {
        // An empty folder argument means the fixture's own temporary folder, which is removed with
        // it; a test passes its own folder when it needs one that is a link's home or cannot be
        // written.
        programFolder = folder.isEmpty() ? dir.path() : folder;
        // No value leaves the folder without a settings file, while an empty byte array creates a
        // file of length zero. The tests tell these two cases apart, so they must not be merged.
        if (settings) {
            QFile file(settingsfile::path(programFolder));
            if (file.open(QIODevice::WriteOnly))
                file.write(*settings);
        }
        // The dialog works on the fixture's own state, which is why tests can read s.state after a
        // click. The second callback captures this, so the fixture has to stay where it was built.
        // It copies the state before returning, so that a test sees what the chat window would
        // have found and not what was filled in later.
        dialog = std::make_unique<formST>(state, programFolder, [] { return OwnAddress; }, [this]() -> QWidget * {
            ++builds;
            stateAtBuild = state;
            return &chat;
        }, firstChoicesFolder, lowPorts);
    }

    // Members are destroyed in reverse order, so the dialog, declared last, goes before the state
    // and the chat widget it refers to and before the folder is deleted. Keep it last when adding
    // members.
    QTemporaryDir dir;
    QString programFolder;
    RoomState state;
    // Owned by the fixture, which does not show it: when a test finds it visible, the dialog did
    // that.
    QWidget chat;
    int builds = 0;
    RoomState stateAtBuild;
    std::unique_ptr<formST> dialog;

    // Null until the dialog has made a message box, so tests check the pointer before they use it.
    QMessageBox *notice() const { return dialog->findChild<QMessageBox *>(); }
};

} // namespace

// Qt Test runs the slots in the order declared here, and a slot ending in _data only supplies the
// rows for the slot of the same name. Tests that use the dialog build a Setup of their own, so no
// choice, file or open notice carries over from one row to the next.
class TestFormST : public QObject
{
    Q_OBJECT

private slots:
    void window();
    void controls_data();
    void controls();
    void groupCaptions_data();
    void groupCaptions();

    void load_data();
    void load();

    void startButtonNeedsBothBoxes();
    void doubleClickPutsLocalAddress();
    void opensCentred();
    void groupChoiceSetsPortBasesAtOnce_data();
    void groupChoiceSetsPortBasesAtOnce();
    void lowPortHint_data();
    void lowPortHint();

    void startWritesSettingsAndHandsOver();
    void startFromFileWithOddGroupSaysGroup0();
    void startWithoutButtonForIDWaitsForOne();
    void misreadNames_data();
    void misreadNames();
    void unwritableFolderStillStarts();
    void linkedSettingsAreReadNotKept();
    void firstChoicesFromTheProgramsCopy_data();
    void firstChoicesFromTheProgramsCopy();
    void enterPressesStartOnlyWhenEnabled();
    void enterOnAnOptionButton_data();
    void enterOnAnOptionButton();
    void refusalsSayWhyAndGoBackToTheBox_data();
    void refusalsSayWhyAndGoBackToTheBox();
    void escapeDoesNothing();
    void closeBoxWritesNothing();
};

void TestFormST::window()
{
    Setup s;
    formST &d = *s.dialog;
    QCOMPARE(d.windowTitle(), u"名前決定"_s);
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    QCOMPARE(d.minimumSize(), QSize(297, 288));
    QCOMPARE(d.maximumSize(), QSize(297, 288));
    const Qt::WindowFlags flags = d.windowFlags();
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    // The start button is the default one, which lets Enter press it from a text box, yet it
    // begins disabled because both boxes are empty without a settings file.
    QVERIFY(ChatST(d)->isDefault());
    QVERIFY(!ChatST(d)->isEnabled());
    // Radio buttons exclude one another among those of the same parent by default. With a common
    // parent for both sets, choosing a port group could clear the ID. The parent also fixes the
    // origin of the places compared in controls().
    for (QRadioButton *button : Option1(d))
        QCOMPARE(button->parentWidget(), static_cast<QWidget *>(Frame1(d)));
    for (QRadioButton *button : Option2(d))
        QCOMPARE(button->parentWidget(), static_cast<QWidget *>(Frame2(d)));
}

// Places are in twips and relative to the parent: Option1(0) at 240, 240 is measured from the
// corner of Frame1, which itself stands at 120, 120 in the dialog. The empty captions of the two
// Option2 rows mean that the text is not compared here; groupCaptions() does that.
void TestFormST::controls_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QRect>("place");

    QTest::newRow("Frame1") << u"Frame1"_s << u"ＩＤを選択"_s << twips(120, 120, 975, 1215);
    QTest::newRow("Option1(0)") << u"Option1(0)"_s << u"０"_s << twips(240, 240, 375, 180);
    QTest::newRow("Option1(1)") << u"Option1(1)"_s << u"１"_s << twips(240, 480, 375, 180);
    QTest::newRow("Option1(2)") << u"Option1(2)"_s << u"２"_s << twips(240, 720, 375, 180);
    QTest::newRow("Option1(3)") << u"Option1(3)"_s << u"３"_s << twips(240, 960, 375, 180);
    QTest::newRow("Label1(0)") << u"Label1(0)"_s << u"サーバのＩＰを入力"_s << twips(960, 240, 1605, 180);
    QTest::newRow("Text1") << u"Text1"_s << QString() << twips(2640, 120, 1695, 270);
    QTest::newRow("Label1(1)") << u"Label1(1)"_s << u"名前を入力"_s << twips(1680, 600, 870, 180);
    QTest::newRow("Text2") << u"Text2"_s << QString() << twips(2640, 480, 1695, 270);
    QTest::newRow("ChatST") << u"ChatST"_s << u"準備ＯＫ"_s << twips(1200, 840, 3135, 495);
    QTest::newRow("Frame2") << u"Frame2"_s << u"ポートＩＤ"_s << twips(120, 1440, 4215, 2775);
    QTest::newRow("Option2(0)") << u"Option2(0)"_s << QString() << twips(120, 240, 3975, 255);
    QTest::newRow("Option2(9)") << u"Option2(9)"_s << QString() << twips(120, 2400, 3975, 255);
}

void TestFormST::controls()
{
    QFETCH(QString, control);
    QFETCH(QString, caption);
    QFETCH(QRect, place);

    Setup s;
    formST &d = *s.dialog;
    const std::map<QString, QWidget *> byName{
        {u"Frame1"_s, Frame1(d)}, {u"Option1(0)"_s, Option1(d)[0]}, {u"Option1(1)"_s, Option1(d)[1]},
        {u"Option1(2)"_s, Option1(d)[2]}, {u"Option1(3)"_s, Option1(d)[3]},
        {u"Label1(0)"_s, Label1(d, 0)}, {u"Text1"_s, Text1(d)}, {u"Label1(1)"_s, Label1(d, 1)},
        {u"Text2"_s, Text2(d)}, {u"ChatST"_s, ChatST(d)}, {u"Frame2"_s, Frame2(d)},
        {u"Option2(0)"_s, Option2(d)[0]}, {u"Option2(9)"_s, Option2(d)[9]}};
    // at() throws for a name that is not in the map, so a new row in controls_data() needs its
    // entry above as well.
    QWidget *widget = byName.at(control);
    QCOMPARE(widget->geometry(), place);

    if (auto *frame = qobject_cast<QGroupBox *>(widget))
        QCOMPARE(frame->title(), caption);
    else if (auto *label = qobject_cast<QLabel *>(widget)) {
        QCOMPARE(label->text(), caption);
        QVERIFY(label->alignment() & Qt::AlignRight);
    } else if (auto *box = qobject_cast<QLineEdit *>(widget)) {
        QVERIFY(box->text().isEmpty());
        QVERIFY(box->alignment() & Qt::AlignHCenter);
        // Longer than the 32767 characters a QLineEdit takes by default. Unless the dialog raises
        // that limit, the text would come back cut and the comparison would fail.
        const QString longText(40000, u'x');
        box->setText(longText);
        QCOMPARE(box->text(), longText);
    } else if (auto *button = qobject_cast<QAbstractButton *>(widget); button && !caption.isEmpty())
        QCOMPARE(button->text(), caption);
}

void TestFormST::groupCaptions_data()
{
    QTest::addColumn<int>("group");
    QTest::addColumn<QString>("caption");
    // Written out in full instead of being computed, so an error in the dialog's own arithmetic or
    // digit conversion cannot repeat itself in the expected text. Group 0 keeps its leading zero:
    // port 126 reads as ０１２６.
    const QStringList captions{
        u"（０）　０１２６～０１３０　and　０７２８～０７３０"_s,
        u"（１）　１１２６～１１３０　and　１７２８～１７３０"_s,
        u"（２）　２１２６～２１３０　and　２７２８～２７３０"_s,
        u"（３）　３１２６～３１３０　and　３７２８～３７３０"_s,
        u"（４）　４１２６～４１３０　and　４７２８～４７３０"_s,
        u"（５）　５１２６～５１３０　and　５７２８～５７３０"_s,
        u"（６）　６１２６～６１３０　and　６７２８～６７３０"_s,
        u"（７）　７１２６～７１３０　and　７７２８～７７３０"_s,
        u"（８）　８１２６～８１３０　and　８７２８～８７３０"_s,
        u"（９）　９１２６～９１３０　and　９７２８～９７３０"_s,
    };
    for (int k = 0; k < 10; ++k)
        QTest::addRow("group %d names its ports in full-width digits", k) << k << captions[k];
}

void TestFormST::groupCaptions()
{
    QFETCH(int, group);
    QFETCH(QString, caption);
    Setup s;
    QCOMPARE(Option2(*s.dialog)[group]->text(), caption);
    // The rows are 240 twips apart, starting at 240: group 9 stands at 240 + 240 * 9 = 2400, the
    // same place that controls_data() gives for Option2(9).
    QCOMPARE(Option2(*s.dialog)[group]->geometry(), twips(120, 240 + 240 * group, 3975, 255));
}

// The file holds four records, each ended by CR LF: the address in quotes, the ID, the port group
// and the name in quotes. The bases follow from the group as group * 1000 + 728 for the server and
// group * 1000 + 126 for the clients, so group 4 gives 4728 and 4126. A bad record costs only its
// own value: with "abc" as the ID, group 9 and the name after it are still read.
void TestFormST::load_data()
{
    QTest::addColumn<std::optional<QByteArray>>("file");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("idButton");
    QTest::addColumn<int>("groupButton");
    QTest::addColumn<int>("serverPortBase");
    QTest::addColumn<int>("clientPortBase");
    QTest::addColumn<bool>("startEnabled");

    using File = std::optional<QByteArray>;
    // File() is an absent file and File(QByteArray()) a present one of no bytes. The cells must
    // have exactly the column's type, std::optional<QByteArray>, or Qt Test rejects the row.
    QTest::newRow("no file: empty boxes, ID 0 and group 0, start disabled")
        << File() << QString() << QString() << 0 << 0 << 728 << 126 << false;
    QTest::newRow("an empty file is as no file")
        << File(QByteArray()) << QString() << QString() << 0 << 0 << 728 << 126 << false;
    QTest::newRow("all four records fill the dialog and the port bases")
        << File("\"192.168.1.5\"\r\n2\r\n4\r\n\"Neko\"\r\n"_ba) << u"192.168.1.5"_s << u"Neko"_s << 2 << 4
        << 4728 << 4126 << true;
    QTest::newRow("only the address leaves the name empty and start disabled")
        << File("\"10.0.0.1\"\r\n"_ba) << u"10.0.0.1"_s << QString() << 0 << 0 << 728 << 126 << false;
    // An ID without a button leaves the start button enabled, since only the two boxes decide
    // that; the missing choice is caught at the click, as startWithoutButtonForIDWaitsForOne()
    // shows.
    QTest::newRow("ID 5 selects no ID button")
        << File("\"h\"\r\n5\r\n3\r\n\"N\"\r\n"_ba) << u"h"_s << u"N"_s << -1 << 3 << 3728 << 3126 << true;
    QTest::newRow("group 12 is taken as group 0")
        << File("\"h\"\r\n1\r\n12\r\n\"N\"\r\n"_ba) << u"h"_s << u"N"_s << 1 << 0 << 728 << 126 << true;
    QTest::newRow("a non-numeric ID stays 0 and the rest is read")
        << File("\"h\"\r\nabc\r\n9\r\n\"N\"\r\n"_ba) << u"h"_s << u"N"_s << 0 << 9 << 9728 << 9126 << true;
    QTest::newRow("a name with a comma comes back whole")
        << File("\"h\"\r\n3\r\n0\r\n\"a,b\"\r\n"_ba) << u"h"_s << u"a,b"_s << 3 << 0 << 728 << 126 << true;
    QTest::newRow("a name with a double quote comes back up to the quote")
        << File("\"h\"\r\n3\r\n0\r\n\"a\"b\"\r\n"_ba) << u"h"_s << u"a"_s << 3 << 0 << 728 << 126 << true;
}

void TestFormST::load()
{
    QFETCH(std::optional<QByteArray>, file);
    QFETCH(QString, address);
    QFETCH(QString, name);
    QFETCH(int, idButton);
    QFETCH(int, groupButton);
    QFETCH(int, serverPortBase);
    QFETCH(int, clientPortBase);
    QFETCH(bool, startEnabled);

    Setup s(file);
    formST &d = *s.dialog;
    QCOMPARE(Text1(d)->text(), address);
    QCOMPARE(Text2(d)->text(), name);
    QCOMPARE(checkedIndex(Option1(d)), idButton);
    // With no ID button checked the row expects -1 and selectedID() is left out, as there is no
    // chosen button for it to agree with.
    if (idButton >= 0)
        QCOMPARE(int(d.selectedID()), idButton);
    QCOMPARE(checkedIndex(Option2(d)), groupButton);
    QCOMPARE(int(d.selectedPortID()), groupButton);
    QCOMPARE(int(s.state.ServerPortBase), serverPortBase);
    QCOMPARE(int(s.state.ClientPortBase), clientPortBase);
    QCOMPARE(ChatST(d)->isEnabled(), startEnabled);
    // Filling the boxes from the file must not start anything, even when the file is complete and
    // the start button comes up enabled.
    QCOMPARE(s.builds, 0);
}

void TestFormST::startButtonNeedsBothBoxes()
{
    Setup s;
    formST &d = *s.dialog;
    QTest::keyClicks(Text1(d), u"10.0.0.2"_s);
    QVERIFY(!ChatST(d)->isEnabled());
    QTest::keyClicks(Text2(d), u"N"_s);
    QVERIFY(ChatST(d)->isEnabled());
    // These changes come from code and not from the keyboard. QLineEdit reports them through
    // textChanged but not through textEdited, so the button has to follow the former;
    // doubleClickPutsLocalAddress() depends on the same thing.
    Text1(d)->clear();
    QVERIFY(!ChatST(d)->isEnabled());
    Text1(d)->setText(u"h"_s);
    QVERIFY(ChatST(d)->isEnabled());
    Text2(d)->clear();
    QVERIFY(!ChatST(d)->isEnabled());
}

void TestFormST::doubleClickPutsLocalAddress()
{
    // The address box begins with two words, because a plain double click in a line edit selects
    // one word. The whole text must give way to the address, not just the word under the pointer.
    Setup s("\"old text\"\r\n0\r\n0\r\n\"N\"\r\n"_ba);
    formST &d = *s.dialog;
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QTest::mouseDClick(Text1(d), Qt::LeftButton);
    QCOMPARE(Text1(d)->text(), OwnAddress);
    QVERIFY(ChatST(d)->isEnabled());
}

void TestFormST::opensCentred()
{
    Setup s;
    formST &d = *s.dialog;
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    // Compares the frame, title bar included, with the part of the screen that panels leave free.
    // QRect::center() rounds to whole pixels, so the two centres may differ by one without the
    // window being misplaced.
    const QPoint off = d.frameGeometry().center() - d.screen()->availableGeometry().center();
    QVERIFY2(qAbs(off.x()) <= 1 && qAbs(off.y()) <= 1, qPrintable(u"%1, %2 px off the centre"_s.arg(off.x()).arg(off.y())));
}

void TestFormST::groupChoiceSetsPortBasesAtOnce_data()
{
    QTest::addColumn<int>("group");
    QTest::addColumn<int>("serverPortBase");
    QTest::addColumn<int>("clientPortBase");
    QTest::newRow("group 3") << 3 << 3728 << 3126;
    QTest::newRow("group 9, the highest") << 9 << 9728 << 9126;
    QTest::newRow("group 0 again after another") << 0 << 728 << 126;
}

void TestFormST::groupChoiceSetsPortBasesAtOnce()
{
    QFETCH(int, group);
    QFETCH(int, serverPortBase);
    QFETCH(int, clientPortBase);

    // The file starts on group 5, so the click is a real change in all rows, group 0 included. The
    // start button is not pressed: the room state has to follow the choice by itself.
    Setup s("\"h\"\r\n0\r\n5\r\n\"N\"\r\n"_ba);
    Option2(*s.dialog)[group]->click();
    QCOMPARE(int(s.state.ServerPortBase), serverPortBase);
    QCOMPARE(int(s.state.ClientPortBase), clientPortBase);
    QCOMPARE(int(s.dialog->selectedPortID()), group);
}

// The port asked about depends on the ID: the server, ID 0, is judged by 728 in group 0, and
// client n by 126 + n - 1, so ID 2 gives 127. A hint is due when that port lies below
// firstOrdinary and the right is not held. With a limit of 500, 728 is free to open but 126 is
// not. Group 1 is offered because its lowest port, 1126, is above both limits used here.
void TestFormST::lowPortHint_data()
{
    QTest::addColumn<int>("firstOrdinary");
    QTest::addColumn<bool>("held");
    QTest::addColumn<QByteArray>("settings"); // empty: a first start
    QTest::addColumn<int>("id");              // clicked; -1: none
    QTest::addColumn<int>("group");           // clicked; -1: none
    QTest::addColumn<int>("port");            // the hint's; 0: no hint
    QTest::addColumn<int>("freeGroup");       // the first group it offers

    // Group 5 needs no right, so in the rows that use this file the hint can only come from the
    // click that follows.
    const QByteArray group5 = "\"h\"\r\n0\r\n5\r\n\"N\"\r\n"_ba;
    QTest::newRow("a first start on group 0 without the right: the hint stands at once")
        << 1024 << false << QByteArray() << -1 << -1 << 728 << 1;
    QTest::newRow("group 0 chosen after another: the hint comes before the start")
        << 1024 << false << group5 << -1 << 0 << 728 << 1;
    QTest::newRow("a client is told of its one port") << 1024 << false << group5 << 2 << 0 << 127 << 1;
    QTest::newRow("the right held, as the installed program holds it: no hint")
        << 1024 << true << QByteArray() << -1 << -1 << 0 << 0;
    QTest::newRow("a system that lets anyone open low ports: no hint")
        << 0 << false << QByteArray() << -1 << -1 << 0 << 0;
    QTest::newRow("group 1 without the right: no hint") << 1024 << false << QByteArray() << -1 << 1 << 0 << 0;
    QTest::newRow("ordinary ports from 500: the server's 728 needs no right")
        << 500 << false << QByteArray() << 0 << -1 << 0 << 0;
    QTest::newRow("ordinary ports from 500: client 1's 126 does") << 500 << false << QByteArray() << 1 << -1 << 126 << 1;
}

void TestFormST::lowPortHint()
{
    QFETCH(int, firstOrdinary);
    QFETCH(bool, held);
    QFETCH(QByteArray, settings);
    QFETCH(int, id);
    QFETCH(int, group);
    QFETCH(int, port);
    QFETCH(int, freeGroup);
    const QuietRaise quietRaise; // the hint comes forward as it shows

    // An empty cell stands for no file at all here, unlike in load_data(), where an empty file has
    // a row of its own.
    Setup s(settings.isEmpty() ? std::nullopt : std::optional(settings), {}, {}, {firstOrdinary, held});
    formST &d = *s.dialog;
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    // The ID goes first, but the hint has to be right for the final pair of choices, whichever of
    // the two was clicked last.
    if (id >= 0)
        Option1(d)[id]->click();
    if (group >= 0)
        Option2(d)[group]->click();

    QLabel *hint = hintPanel(d);
    QVERIFY(hint);
    QCOMPARE(hint->isVisible(), port != 0);
    if (port == 0) {
        // The start button repeats the hint for screen readers, so a hidden hint must take that
        // description away too, or it would go on announcing a problem that is gone.
        QVERIFY(ChatST(d)->accessibleDescription().isEmpty());
        return;
    }
    // The expected text comes from the same function that words the notice. What this pins down is
    // therefore the values the dialog passes in: the port, the limit and the group on offer.
    const QString text =
        Notice::lowPortNeedsRight(port, firstOrdinary, freeGroup, QCoreApplication::applicationFilePath()).windowText();
    QCOMPARE(hint->text(), text);
    QCOMPARE(ChatST(d)->accessibleDescription(), text);
    // QRect::bottom() is the last row inside the rectangle, so + 1 is the first row beneath it:
    // the hint touches the window frame without overlapping it.
    QCOMPARE(hint->geometry().top(), d.frameGeometry().bottom() + 1);
    QCOMPARE(hint->width(), d.frameGeometry().width());

    // It follows the choice: gone with a group of ordinary ports, back with this one.
    const int chosen = d.selectedPortID();
    Option2(d)[9]->click();
    QVERIFY(!hint->isVisible());
    QVERIFY(ChatST(d)->accessibleDescription().isEmpty());
    Option2(d)[chosen]->click();
    QVERIFY(hint->isVisible());
    QCOMPARE(hint->text(), text);
}

void TestFormST::startWritesSettingsAndHandsOver()
{
    // Starts from a file with other values in all four records, so that anything left over from it
    // would show in the bytes compared below.
    Setup s("\"old\"\r\n0\r\n0\r\n\"old\"\r\n"_ba);
    formST &d = *s.dialog;
    d.show();
    Text1(d)->setText(u"192.168.1.5"_s);
    Text2(d)->setText(u"ねこ太郎"_s);
    Option1(d)[2]->click();
    Option2(d)[4]->click();
    // The spy has to exist before the click, as it records only what is emitted after it is
    // connected.
    QSignalSpy notSaved(&d, &formST::settingsNotSaved);

    ChatST(d)->click();

    // The name is stored in Shift_JIS, two bytes for each of its four characters, and not in
    // UTF-8: ね is 82 CB and こ is 82 B1.
    QCOMPARE(contents(settingsfile::path(s.programFolder)),
             "\"192.168.1.5\"\r\n2\r\n4\r\n\"\x82\xcb\x82\xb1\x91\xbe\x98\x59\"\r\n"_ba);
    QCOMPARE(s.builds, 1);
    // The room state stands before the chat window is built.
    QCOMPARE(s.stateAtBuild.SvIP, u"192.168.1.5"_s);
    QCOMPARE(s.stateAtBuild.ID, qint16(2));
    QCOMPARE(s.stateAtBuild.PortID, qint16(4));
    QCOMPARE(s.stateAtBuild.YourName, u"ねこ太郎"_s);
    QCOMPARE(s.stateAtBuild.ServerPortBase, qint16(4728));
    QCOMPARE(s.stateAtBuild.ClientPortBase, qint16(4126));
    // The dialog closes as accepted and shows the widget it got from the callback.
    QVERIFY(!d.isVisible());
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QVERIFY(s.chat.isVisible());
    QCOMPARE(notSaved.count(), 0);

    // The button cannot start a second chat window.
    ChatST(d)->click();
    QCOMPARE(s.builds, 1);
}

void TestFormST::startFromFileWithOddGroupSaysGroup0()
{
    // Group 12 has no button and loads as group 0. The start must use and save that 0: were 12 to
    // survive in the file or in PortID, the saved choice would disagree with the bases 728 and 126
    // in use.
    Setup s("\"h\"\r\n1\r\n12\r\n\"N\"\r\n"_ba);
    ChatST(*s.dialog)->click();
    QCOMPARE(s.builds, 1);
    QCOMPARE(s.stateAtBuild.PortID, qint16(0));
    QCOMPARE(s.stateAtBuild.ServerPortBase, qint16(728));
    QCOMPARE(contents(settingsfile::path(s.programFolder)), "\"h\"\r\n1\r\n0\r\n\"N\"\r\n"_ba);
}

void TestFormST::startWithoutButtonForIDWaitsForOne()
{
    const QByteArray file = "\"h\"\r\n5\r\n2\r\n\"N\"\r\n"_ba;
    Setup s(file);
    formST &d = *s.dialog;
    d.show();
    QVERIFY(ChatST(d)->isEnabled());

    // The click has to return with the notice still open, so the dialog must show it without
    // waiting for an answer. A blocking message box would hang the test here.
    ChatST(d)->click();
    QCOMPARE(s.builds, 0);
    // The refusal comes before the save: the file still holds ID 5, byte for byte.
    QCOMPARE(contents(settingsfile::path(s.programFolder)), file);
    QVERIFY(d.isVisible());
    QVERIFY(s.notice());
    QVERIFY(s.notice()->isVisible());
    QCOMPARE(s.notice()->text(), formST::ChooseIDText);
    s.notice()->accept();

    // A refusal is not final. Once a button is chosen the same dialog starts, and the saved ID
    // changes from 5 to 3.
    Option1(d)[3]->click();
    ChatST(d)->click();
    QCOMPARE(s.builds, 1);
    QCOMPARE(s.stateAtBuild.ID, qint16(3));
    QCOMPARE(contents(settingsfile::path(s.programFolder)), "\"h\"\r\n3\r\n2\r\n\"N\"\r\n"_ba);
}

void TestFormST::misreadNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("refused");
    // Which names are misread is tested in core; these rows show the
    // dialog refusing one and starting with another.
    QTest::newRow("a name beginning with out is refused") << u"outlaw"_s << true;
    QTest::newRow("a capital Out is accepted") << u"Outlaw"_s << false;
}

void TestFormST::misreadNames()
{
    QFETCH(QString, name);
    QFETCH(bool, refused);

    Setup s;
    formST &d = *s.dialog;
    d.show();
    Text1(d)->setText(u"h"_s);
    Text2(d)->setText(name);
    ChatST(d)->click();

    // A refused name must leave no trace: no chat window, no file and no name in the room state,
    // with the dialog still open for another try. An accepted one does the opposite on all counts.
    QCOMPARE(s.builds, refused ? 0 : 1);
    QCOMPARE(QFile::exists(settingsfile::path(s.programFolder)), !refused);
    QCOMPARE(d.isVisible(), refused);
    if (refused) {
        QVERIFY(s.notice() && s.notice()->isVisible());
        QCOMPARE(s.notice()->text(), formST::MisreadNameText);
        QVERIFY(s.state.YourName.isEmpty());
    } else {
        QCOMPARE(s.stateAtBuild.YourName, name);
    }
}

void TestFormST::unwritableFolderStillStarts()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = folderBelowAFile(dir.path());
    QVERIFY(!folder.isEmpty());

    // No settings are passed, as the fixture could not write them into this folder either.
    Setup s(std::nullopt, folder);
    formST &d = *s.dialog;
    d.show();
    Text1(d)->setText(u"h"_s);
    Text2(d)->setText(u"N"_s);
    QSignalSpy notSaved(&d, &formST::settingsNotSaved);

    // Besides silencing the warning, ignoreMessage() makes the test fail if it does not come, so
    // the log entry is required. It must be set before the click that causes it.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^vorlet: .*iplist\\.txt"_s));
    ChatST(d)->click();

    QCOMPARE(s.builds, 1);
    QVERIFY(s.chat.isVisible());
    // Failing to save is reported once through the signal and does not hold up the start: the chat
    // window is already there.
    QCOMPARE(notSaved.count(), 1);
    QCOMPARE(notSaved.at(0).at(0).value<Notice>().windowText(), formST::NotSavedText);
}

// iplist.txt as a link: its choices fill the dialog, which says on showing
// that the ones made now are not kept; the start writes nothing through it.
void TestFormST::linkedSettingsAreReadNotKept()
{
#ifndef Q_OS_UNIX
    QSKIP("Wine cannot make links (mklink makes nothing)");
#else
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString program = dir.filePath(u"program"_s);
    const QString target = dir.filePath(u"theirs.txt"_s);
    const QByteArray choices = "\"10.0.0.5\"\r\n2\r\n4\r\n\"N\"\r\n"_ba;
    QVERIFY(QDir().mkdir(program) && put(target, choices));
    // A relative target is resolved from the folder that holds the link, so ../theirs.txt leads
    // from program/ to the file beside it.
    QVERIFY(QFile::link(u"../theirs.txt"_s, settingsfile::path(program)));

    // Set before the fixture is built, because the link is noticed while the dialog reads the
    // settings in its constructor.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^vorlet: .*iplist\\.txt is a symbolic link"_s));
    Setup s(std::nullopt, program);
    formST &d = *s.dialog;
    QSignalSpy notSaved(&d, &formST::settingsNotSaved);
    d.show();
    QCOMPARE(Text1(d)->text(), u"10.0.0.5"_s);
    QVERIFY(s.notice() && s.notice()->isVisible());
    QCOMPARE(s.notice()->text(), Notice::settingsNotKept(settingsfile::path(program)).windowText());

    // Differs from the stored address, so a write through the link would show in the target's
    // bytes.
    Text1(d)->setText(u"192.0.2.9"_s);
    // From here on any warning fails the test. The expected one has already come, and the start
    // must not add a second by trying to save after all.
    QTest::failOnWarning(QRegularExpression(u".*"_s));
    ChatST(d)->click();
    QCOMPARE(s.builds, 1);
    QCOMPARE(contents(target), choices);
    QVERIFY(QFileInfo(settingsfile::path(program)).isSymLink());
    // The folder may hold the link and nothing else. Hidden and system entries are listed too, so
    // a temporary file left by an attempted save would be found.
    QCOMPARE(QDir(program).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList{settingsfile::FileName});
    // Said once, by the dialog.
    QCOMPARE(notSaved.count(), 0);
#endif
}

void TestFormST::firstChoicesFromTheProgramsCopy_data()
{
    QTest::addColumn<QByteArray>("own");  // the user's iplist.txt; null: none yet
    QTest::addColumn<QByteArray>("copy"); // the program folder's; null: none
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("group");

    const QByteArray office = "\"10.0.0.5\"\r\n2\r\n4\r\n\"\"\r\n"_ba;
    QTest::newRow("none of its own yet: the program folder's choices")
        << QByteArray() << office << u"10.0.0.5"_s << 2 << 4;
    QTest::newRow("one of its own wins") << "\"h\"\r\n1\r\n3\r\n\"\"\r\n"_ba << office << u"h"_s << 1 << 3;
    QTest::newRow("an empty one of its own still wins") << ""_ba << office << QString() << 0 << 0;
    QTest::newRow("neither: the dialog starts empty") << QByteArray() << QByteArray() << QString() << 0 << 0;
}

void TestFormST::firstChoicesFromTheProgramsCopy()
{
    QFETCH(QByteArray, own);
    QFETCH(QByteArray, copy);
    QFETCH(QString, address);
    QFETCH(int, id);
    QFETCH(int, group);

    QTemporaryDir program;
    QVERIFY(program.isValid());
    const QString copyPath = settingsfile::path(program.path());
    if (!copy.isNull())
        QVERIFY(put(copyPath, copy));

    // isNull() decides and not isEmpty(): a user's file without content still counts as a file and
    // keeps the program's copy from being used.
    Setup s(own.isNull() ? std::nullopt : std::optional<QByteArray>(own), {}, program.path());
    formST &d = *s.dialog;
    QCOMPARE(Text1(d)->text(), address);
    QCOMPARE(Text2(d)->text(), QString());
    QCOMPARE(d.selectedID(), qint16(id));
    QCOMPARE(d.selectedPortID(), qint16(group));
    QCOMPARE(s.state.ServerPortBase, portplan::serverPortBase(qint16(group)));

    // The user's own file takes the choices; the program's is never written.
    Text1(d)->setText(address + u"x"_s);
    Text2(d)->setText(u"Neko"_s);
    ChatST(d)->click();
    QCOMPARE(s.builds, 1);
    QCOMPARE(contents(settingsfile::path(s.programFolder)),
             u"\"%1x\"\r\n%2\r\n%3\r\n\"Neko\"\r\n"_s.arg(address).arg(id).arg(group).toLatin1());
    if (copy.isNull())
        QVERIFY(!QFileInfo::exists(copyPath));
    else
        QCOMPARE(contents(copyPath), copy);
    // Lists the program folder as a whole, so that a stray file beside the copy is caught as well
    // as a change to the copy.
    QCOMPARE(QDir(program.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             copy.isNull() ? QStringList() : QStringList{settingsfile::FileName});
}

void TestFormST::enterPressesStartOnlyWhenEnabled()
{
    Setup s;
    formST &d = *s.dialog;
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    Text1(d)->setText(u"h"_s);
    Text2(d)->setFocus();

    // The name is still empty, so the default button is disabled and Enter must neither start nor
    // close the dialog.
    QTest::keyClick(Text2(d), Qt::Key_Return);
    QCOMPARE(s.builds, 0);
    QVERIFY(d.isVisible());

    QTest::keyClicks(Text2(d), u"N"_s);
    QTest::keyClick(Text2(d), Qt::Key_Return);
    QCOMPARE(s.builds, 1);
    // ID 0 and group 0 were not clicked; they are the choices the dialog makes without a file, and
    // they are saved like any others.
    QCOMPARE(contents(settingsfile::path(s.programFolder)), "\"h\"\r\n0\r\n0\r\n\"N\"\r\n"_ba);
}

void TestFormST::enterOnAnOptionButton_data()
{
    QTest::addColumn<bool>("buttonsTakeEnter");
    QTest::addColumn<bool>("groupButton");
    QTest::addColumn<bool>("filled");

    QTest::newRow("on an ID button it starts") << false << false << true;
    QTest::newRow("on an ID button it starts where buttons take Enter as a press (GNOME)") << true << false << true;
    QTest::newRow("on a group button it starts where buttons take Enter as a press") << true << true << true;
    QTest::newRow("with a box empty it says why, and presses no button") << true << false << false;
}

void TestFormST::enterOnAnOptionButton()
{
    QFETCH(bool, buttonsTakeEnter);
    QFETCH(bool, groupButton);
    QFETCH(bool, filled);

    // Order matters: locals go in reverse, so the dialog is destroyed first, then the earlier
    // theme returns, and only then does this theme end. The optional leaves the platform's own
    // theme in place for rows that do not ask for another.
    PressingTheme theme;
    std::optional<ThemeInPlace> inPlace;
    if (buttonsTakeEnter)
        inPlace.emplace(&theme);
    Setup s(filled ? "\"h\"\r\n1\r\n3\r\n\"N\"\r\n"_ba : "\"h\"\r\n1\r\n3\r\n\"\"\r\n"_ba);
    formST &d = *s.dialog;
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    // Focus on a button that is not chosen: a press would choose it.
    QRadioButton *button = groupButton ? Option2(d)[5] : Option1(d)[2];
    button->setFocus();

    QTest::keyClick(button, Qt::Key_Return);
    QCOMPARE(s.builds, filled ? 1 : 0);
    QCOMPARE(s.notice() && s.notice()->isVisible(), !filled);
    // The file chose ID 1 and group 3, and the focus is on ID 2 or group 5. Had Enter pressed the
    // focused button, the selection would have moved there and the chat would have started with a
    // choice the user did not make.
    QVERIFY(!button->isChecked());
    QCOMPARE(int(s.dialog->selectedID()), 1);
    QCOMPARE(int(s.dialog->selectedPortID()), 3);
}

// The first two rows use Enter because an empty box disables the start button, and click() does
// nothing on a disabled button. In the other two both boxes are filled, so the button can be
// clicked and the refusal comes from the check behind it. The last column is the object name of
// the widget that should get the focus.
void TestFormST::refusalsSayWhyAndGoBackToTheBox_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<bool>("enter"); // else the start button
    QTest::addColumn<QString>("told");
    QTest::addColumn<QString>("mend");

    QTest::newRow("Enter without an address says so; the address box is next")
        << "\"\"\r\n1\r\n3\r\n\"N\"\r\n"_ba << true << Notice::addressMissing().windowText() << u"Text1"_s;
    QTest::newRow("Enter without a name says so; the name box is next")
        << "\"h\"\r\n1\r\n3\r\n\"\"\r\n"_ba << true << Notice::nameMissing().windowText() << u"Text2"_s;
    QTest::newRow("a name the others would misread: the name box is next")
        << "\"h\"\r\n1\r\n3\r\n\"outlaw\"\r\n"_ba << false << formST::MisreadNameText << u"Text2"_s;
    QTest::newRow("no ID chosen: the first ID button is next")
        << "\"h\"\r\n9\r\n3\r\n\"N\"\r\n"_ba << false << formST::ChooseIDText << u"Option1_0"_s;
}

// Whatever had the focus (here the port group's button), the box to mend
// has it once the user has read why.
void TestFormST::refusalsSayWhyAndGoBackToTheBox()
{
    QFETCH(QByteArray, settings);
    QFETCH(bool, enter);
    QFETCH(QString, told);
    QFETCH(QString, mend);

    Setup s(settings);
    formST &d = *s.dialog;
    d.show();
    d.activateWindow();
    // A widget holds the application's focus only in an active window, so being exposed is not
    // enough for the focus checks in this test.
    QVERIFY(QTest::qWaitForWindowActive(&d));
    QRadioButton *group = Option2(d)[3];
    group->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), group);
    if (enter)
        QTest::keyClick(group, Qt::Key_Return);
    else
        ChatST(d)->click();

    QCOMPARE(s.builds, 0);
    QVERIFY(s.notice() && s.notice()->isVisible());
    QCOMPARE(s.notice()->text(), told);
    // Enter answers the notice, as a user at the keyboard would. The focus moves only after the
    // box has closed, possibly some events later, so both checks below retry instead of comparing
    // once.
    QTest::keyClick(s.notice(), Qt::Key_Return);
    QTRY_VERIFY(!s.notice()->isVisible());
    QTRY_COMPARE(QApplication::focusWidget(), setupcontrols::named<QWidget>(d, mend));
    QVERIFY(d.isVisible());
}

void TestFormST::escapeDoesNothing()
{
    Setup s("\"h\"\r\n1\r\n0\r\n\"N\"\r\n"_ba);
    formST &d = *s.dialog;
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QSignalSpy rejected(&d, &QDialog::rejected);
    Text2(d)->setFocus();

    // QDialog takes Escape as reject() by default. The key is sent to a text box and to the dialog
    // itself, so that neither way in closes the window.
    QTest::keyClick(Text2(d), Qt::Key_Escape);
    QTest::keyClick(&d, Qt::Key_Escape);

    QVERIFY(d.isVisible());
    QCOMPARE(rejected.count(), 0);
    QCOMPARE(s.builds, 0);
}

void TestFormST::closeBoxWritesNothing()
{
    const QByteArray file = "\"h\"\r\n1\r\n0\r\n\"N\"\r\n"_ba;
    Setup s(file);
    formST &d = *s.dialog;
    d.show();
    // Connected while the dialog is open: QDialog turns the closing of a visible window into a
    // reject, and this must be reported exactly once.
    QSignalSpy rejected(&d, &QDialog::rejected);
    Text1(d)->setText(u"changed"_s);

    QVERIFY(d.close());

    QCOMPARE(rejected.count(), 1);
    QCOMPARE(s.builds, 0);
    // The changed address is dropped with the dialog. Only a start saves choices.
    QCOMPARE(contents(settingsfile::path(s.programFolder)), file);
}

VORLET_WIDGETS_TEST_MAIN(TestFormST)
#include "tst_formst.moc"
