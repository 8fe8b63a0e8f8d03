/*
 * Checks what the chat window and the setup dialog give a screen reader and a keyboard user:
 * roles, names, states, announcements, focus, contrast and size. An update handler writes each
 * accessibility event into one shared log, and small readers turn that log into lines a case can
 * compare. A case builds a rig, clears the log once its setup is done, acts, lets the event loop's
 * turn end and then reads the log. Without that second clearing, events of the setup would count
 * as answers to the action.
 */
#include "core/messagelist.h"
#include "core/wire.h"
#include "support/setupcontrols.h"
#include "support/chatwindow.h"
#include "support/controls.h"
#include "support/quietraise.h"
#include "support/fakes/clipboard.h"
#include "support/widgetsmain.h"
#include "platform/textsize.h"
#include "files/chatlog.h"
#include "setup/formst.h"
#include "setup/settingsfile.h"
#include "widgets/contrast.h"
#include "window/arrivalannouncer.h"
#include "window/controlnames.h"
#include "window/doom.h"
#include "window/messageview.h"
#include "window/messageviewaccessible.h"
#include "window/sizerule.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QToolTip>

// Without a screen reader the offscreen platform keeps assistive technology
// off; the platform's switch turns it on for the test.
#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// One event as assistive technology hears it.
struct Heard
{
    QAccessible::Event type;
    QObject *object;
    // The child the event is about, for a list its row; -1 when the event is about the object
    // itself, as in the "Focus -1" a line edit gives.
    int child;
    QAccessible::Role role;
    QString name;
    int change = -1; // of a table model change
    int first = -1;
    int last = -1;
};

// The one log of the process, filled by listen and emptied by init before each case. It holds
// plain object pointers that keep nothing alive, so a case may look into an object found here only
// while the window that owns it still exists.
QList<Heard> &heard()
{
    static QList<Heard> events;
    return events;
}

// Takes role and name at the moment of the event. A later change of the name does not reach the
// stored copy, which is what lets notifications() show the name each event carried, while
// announcementsRead() asks the object afresh. An event whose object has no interface is still
// logged, with NoRole and an empty name.
void listen(QAccessibleEvent *event)
{
    Heard h{event->type(), event->object(), event->child(), QAccessible::NoRole, {}};
    if (QAccessibleInterface *iface = event->accessibleInterface()) {
        h.role = iface->role();
        h.name = iface->text(QAccessible::Name);
    }
    // Only this type of event carries rows, and the cast is valid for it alone. For other events
    // the three fields stay at -1, which is also what a model reset reports for its first and last
    // row.
    if (event->type() == QAccessible::TableModelChanged) {
        const auto *change = static_cast<const QAccessibleTableModelChangeEvent *>(event);
        h.change = change->modelChangeType();
        h.first = change->firstRow();
        h.last = change->lastRow();
    }
    heard() << h;
}

// What was heard of one object, of the given kinds, as "kind child" lines.
QStringList heardOf(const QObject *object, const QList<QAccessible::Event> &kinds)
{
    // Lines come out in the order the events were heard, so a comparison with a list checks the
    // order as well as the events.
    QStringList lines;
    for (const Heard &h : std::as_const(heard())) {
        if (h.object == object && kinds.contains(h.type))
            lines << u"%1 %2"_s.arg(QString::fromLatin1(QMetaEnum::fromType<QAccessible::Event>().valueToKey(h.type)))
                         .arg(h.child);
    }
    return lines;
}

// Notifications as heard: "NameChanged text", "ObjectShow text".
QStringList notifications()
{
    QStringList lines;
    for (const Heard &h : std::as_const(heard())) {
        if (h.role == QAccessible::Notification)
            lines << QString::fromLatin1(QMetaEnum::fromType<QAccessible::Event>().valueToKey(h.type)) + u' '
                    + h.name;
    }
    return lines;
}

// The announcements told, as a screen reader reads them once it comes to
// them: each announcement object that showed, by the name it has now, in
// the order they first showed.
QStringList announcementsRead()
{
    // An object that shows twice is listed once, at its first showing. Its name is asked for now
    // and not taken from the log, so a text overwritten by a later turn would come out here as the
    // later text, and the lost one would be missed by the comparison.
    QList<QObject *> shown;
    for (const Heard &h : std::as_const(heard())) {
        if (h.role == QAccessible::Notification && h.type == QAccessible::ObjectShow && !shown.contains(h.object))
            shown << h.object;
    }
    QStringList read;
    for (QObject *object : std::as_const(shown))
        read << QAccessible::queryAccessibleInterface(object)->text(QAccessible::Name);
    return read;
}

// The rest of the event loop's turn: what waits for its end runs, and what
// that asks of the next turn's end (the journal's notice, told at the end of
// the turn that wrote it) runs too.
void endTurn()
{
    for (int turn = 0; turn < 3; ++turn)
        QCoreApplication::processEvents();
}

// What the setup dialog is told of the machine's own address.
const QString OwnAddress = u"192.0.2.7"_s;

// The phrase buttons, in order.
QList<QPushButton *> phrases(const Doom &doom)
{
    QList<QPushButton *> buttons;
    // Huka gives null for an index without a button, and that ends the loop. The buttons therefore
    // have to be numbered from 0 without a gap; one missing in the middle would hide those after
    // it.
    for (int i = 0; QPushButton *button = Huka(doom, i); ++i)
        buttons << button;
    return buttons;
}

QAccessibleInterface *accessible(QObject *object)
{
    return QAccessible::queryAccessibleInterface(object);
}

// A message list in a window, beside a line edit that can take the focus.
struct ListRig
{
    // The order of the members matters. The selection points at the list, so the list is built
    // first; on destruction the window goes first and takes the view and the line edit with it,
    // its children since the constructor, before the selection and the list they use are gone.
    MessageList list;
    QItemSelectionModel selection{&list};
    QWidget window;
    MessageView *view = new MessageView;
    QLineEdit *other = new QLineEdit;

    // `newestFirst` on top of each other, in a view four and a half rows high.
    explicit ListRig(const QStringList &newestFirst)
    {
        // Runs from the oldest to the newest, because insertTop pushes the earlier ones down. For
        // {c, b, a} it inserts a, then b, then c, which leaves c in row 0.
        for (qsizetype i = newestFirst.size() - 1; i >= 0; --i)
            list.insertTop(newestFirst.at(i));
        view->setModel(&list);
        view->setSelectionModel(&selection);
        view->setParent(&window);
        other->setParent(&window);
        // Frame above and below, four rows and half a row more: with a frame of 1 and rows of 20
        // pixels that is 2 + 80 + 10 = 92. Rows 0 to 4 are then at least partly in view and row 7
        // is not, which the offscreen cases count on.
        view->setGeometry(0, 0, 240, 2 * view->frameWidth() + 4 * view->rowHeight() + view->rowHeight() / 2);
        other->setGeometry(0, view->height(), 240, other->sizeHint().height());
        window.resize(240, view->height() + other->height());
    }

    // False when the window does not become active in time. Callers have to check it, since a
    // widget in an inactive window does not have the keyboard focus and the focus cases would then
    // fail for the wrong reason.
    bool show()
    {
        window.show();
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window);
    }

    QAccessibleInterface *iface() const { return accessible(view); }
    QModelIndex row(int r) const { return list.index(r); }
};

// Row r holds number n - 1 - r: entries(3) gives "entry 2", "entry 1", "entry 0" from the top, so
// the highest number is the newest entry.
QStringList entries(int n)
{
    QStringList newestFirst;
    for (int i = n - 1; i >= 0; --i)
        newestFirst << u"花子>entry %1"_s.arg(i);
    return newestFirst;
}

// The largest contrast against `against` of the pixels in `area`.
qreal strongest(const QImage &image, const QRect &area, const QColor &against)
{
    // 1.0 is the ratio of a colour to itself, the least there can be. An area wholly outside the
    // image leaves it there, so a wrongly placed rectangle makes a contrast check fail and not
    // pass. The strongest pixel is wanted because the smoothed edges of a glyph or a line are
    // fainter than its middle.
    qreal best = 1.0;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            best = qMax(best, contrast::ratio(image.pixelColor(x, y), against));
    return best;
}

QPalette darkPalette()
{
    // Built from two colours, as a high-contrast theme may be: its mid
    // tones all come out black.
    QPalette palette(Qt::white, Qt::black);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x40, 0x40, 0x40));
    return palette;
}

// The setup dialog in a program folder of its own.
struct SetupRig
{
    // Settings are written before the dialog is made, so that it finds them in its folder when it
    // starts; without settings the folder is empty, as on a first start. The folder and the state
    // are declared before the dialog, so they outlive it.
    explicit SetupRig(std::optional<Settings> settings = std::nullopt)
    {
        if (settings)
            settingsfile::write(folder.path(), *settings);
        dialog = std::make_unique<formST>(state, folder.path(), [] { return OwnAddress; }, [] { return nullptr; });
    }

    QTemporaryDir folder;
    RoomState state;
    std::unique_ptr<formST> dialog;
};

// Every interface under `root` that stands for a control, with the path to it.
void controlsUnder(QAccessibleInterface *root, const QString &path, QList<QPair<QString, QAccessibleInterface *>> &out)
{
    // The roles that need a name. Containers of other roles are not collected, yet the walk goes
    // on below them, so a control inside a plain widget is still found.
    static const QList<QAccessible::Role> controls{
        QAccessible::PushButton, QAccessible::CheckBox, QAccessible::RadioButton, QAccessible::EditableText,
        QAccessible::List,       QAccessible::ListItem, QAccessible::StaticText,  QAccessible::Grouping,
    };
    for (int i = 0; i < root->childCount(); ++i) {
        QAccessibleInterface *child = root->child(i);
        if (!child)
            continue;
        // The path is the row of child indexes from the root: "/0/2" is the third child of the
        // root's first child.
        const QString at = path + u'/' + QString::number(i);
        if (controls.contains(child->role()))
            out << qMakePair(at, child);
        // Descends into collected controls too. The entries of the message list are reached this
        // way, as children of an interface that is itself a control.
        controlsUnder(child, at, out);
    }
}

} // namespace

// Qt Test runs each private slot as a case, once per row where a slot of the same name with _data
// adds rows. The filter for raise messages lives as long as this object, that is, through all the
// cases.
class tst_Accessibility : public QObject
{
    Q_OBJECT
    const QuietRaise quietRaise_;

private slots:
    // Runs once, before the first case. Activation has to come first: while accessibility is
    // inactive Qt drops its updates before they reach a handler. Once installed, the handler gets
    // the events in place of the platform.
    void initTestCase()
    {
        QPlatformAccessibility *platform = QGuiApplicationPrivate::platformIntegration()->accessibility();
        QVERIFY(platform);
        platform->setActive(true);
        QAccessible::installUpdateHandler(listen);
        QVERIFY(QAccessible::isActive());
    }

    void init() { heard().clear(); }

    // Qt Test calls this after a failed case as well, so a dark palette set by one case does not
    // colour the next.
    void cleanup() { QApplication::setPalette(QApplication::style()->standardPalette()); }

    // The list ---------------------------------------------------------------

    void listReadsAsList()
    {
        QStringList newestFirst = entries(8);
        // Eight entries and this one make the nine rows checked below. Its line break is what the
        // name of row 0 has to fold into a single space.
        newestFirst.prepend(u"太郎>一行目\n二行目"_s);
        ListRig rig(newestFirst);
        QVERIFY(rig.show());
        QAccessibleInterface *list = rig.iface();
        QVERIFY(list);
        QCOMPARE(list->role(), QAccessible::List);
        QAccessibleTableInterface *table = list->tableInterface();
        QVERIFY(table);
        QCOMPARE(table->columnCount(), 1);
        QCOMPARE(table->rowCount(), 9);
        QCOMPARE(list->childCount(), 9);
        const int scale = qRound(rig.window.windowHandle()->devicePixelRatio());
        QCOMPARE(list->rect().size(), rig.view->size() * scale);

        QCOMPARE(list->child(0)->text(QAccessible::Name), u"太郎>一行目 二行目"_s);
        for (int row = 0; row < 9; ++row) {
            QAccessibleInterface *entry = list->child(row);
            QVERIFY(entry);
            QCOMPARE(entry->role(), QAccessible::ListItem);
            // Row 0 is left out because its name differs from its text by the folded line break;
            // it was compared above.
            if (row > 0)
                QCOMPARE(entry->text(QAccessible::Name), newestFirst.at(row));
            QCOMPARE(list->indexOfChild(entry), row);
            QCOMPARE(table->cellAt(row, 0), entry);
            QCOMPARE(entry->parent(), list);
            // In the screen's pixels: at a scale of 2 each side is twice the toolkit's.
            const QRect shown = rig.view->visualRect(rig.row(row));
            // visualRect counts from the viewport's corner, so the viewport does the mapping.
            // Mapped through the view itself, the rectangle would be off by the frame.
            const QRect global(rig.view->viewport()->mapToGlobal(shown.topLeft()), shown.size());
            QCOMPARE(entry->rect(), QRect(global.topLeft() * scale, global.size() * scale));
        }
        // childAt takes the same screen pixels that rect gives, so the centre of an entry has to
        // lead back to that entry.
        QCOMPARE(list->childAt(list->child(2)->rect().center().x(), list->child(2)->rect().center().y()),
                 list->child(2));
        // The row after the last has no entry; asking for it must give null and not a leftover
        // interface.
        QVERIFY(!list->child(9));
    }

    void entryStates_data()
    {
        QTest::addColumn<bool>("listFocused");
        QTest::addColumn<int>("asked");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<bool>("focused");
        QTest::addColumn<bool>("offscreen");

        // Row 1 is current and selected.
        QTest::newRow("the chosen entry of the focused list is selected and focused")
            << true << 1 << true << true << false;
        QTest::newRow("the chosen entry of a list without the focus is selected alone")
            << false << 1 << true << false << false;
        QTest::newRow("an entry not chosen is only selectable") << true << 0 << false << false << false;
        QTest::newRow("an entry below the rows in view is offscreen") << true << 7 << false << false << true;
    }

    void entryStates()
    {
        QFETCH(bool, listFocused);
        QFETCH(int, asked);
        ListRig rig(entries(8));
        QVERIFY(rig.show());
        rig.selection.setCurrentIndex(rig.row(1), QItemSelectionModel::ClearAndSelect);
        // For the unfocused rows the focus goes to the line edit beside the list. The window stays
        // active, so the difference seen is that of the list's focus alone.
        QWidget *focus = listFocused ? static_cast<QWidget *>(rig.view) : rig.other;
        focus->setFocus();
        QTRY_VERIFY(focus->hasFocus());

        const QAccessible::State state = rig.iface()->child(asked)->state();
        QVERIFY(state.selectable);
        QVERIFY(state.focusable);
        QFETCH(bool, selected);
        QCOMPARE(bool(state.selected), selected);
        QFETCH(bool, focused);
        QCOMPARE(bool(state.focused), focused);
        QFETCH(bool, offscreen);
        QCOMPARE(bool(state.offscreen), offscreen);
        // The table interface and the entry's own state are two ways to ask the same thing, and a
        // screen reader may use either, so they must agree.
        QCOMPARE(rig.iface()->tableInterface()->isRowSelected(asked), bool(state.selected));
        // Compared as a condition: the list names this entry as its focus child exactly when the
        // entry is expected to be focused, and does not name it in the other rows.
        QCOMPARE(rig.iface()->focusChild() == rig.iface()->child(asked), focused);
    }

    // An entry's interface belongs to the entry and not to its row. With three entries, an insert
    // moves "entry 2" from row 0 to row 1 and a removal moves it back, and both times the same
    // interface and id answer for it. A screen reader resting on an entry thus stays on it while
    // lines arrive.
    void entriesFollowTheirEntry()
    {
        ListRig rig(entries(3));
        QAccessibleInterface *list = rig.iface();
        QAccessibleInterface *newest = list->child(0);
        const QAccessible::Id id = QAccessible::uniqueId(newest);

        rig.list.insertTop(u"次郎>new"_s);
        QCOMPARE(list->child(1), newest);
        QCOMPARE(QAccessible::uniqueId(list->child(1)), id);
        QCOMPARE(newest->text(QAccessible::Name), u"花子>entry 2"_s);
        QCOMPARE(list->child(0)->text(QAccessible::Name), u"次郎>new"_s);

        rig.list.removeTop();
        QCOMPARE(list->child(0), newest);
        QCOMPARE(list->childCount(), 3);

        rig.list.clear();
        QCOMPARE(list->childCount(), 0);
        // Asked by id, because after the clear the pointer in newest may no longer be followed. An
        // id that still led somewhere would hand out an entry that has gone.
        QVERIFY(!QAccessible::accessibleInterface(id));
    }

    void modelChanges_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<int>("change");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");

        QTest::newRow("an entry on top is an insert of row 0")
            << 0 << int(QAccessibleTableModelChangeEvent::RowsInserted) << 0 << 0;
        QTest::newRow("the top entry going is a removal of row 0")
            << 1 << int(QAccessibleTableModelChangeEvent::RowsRemoved) << 0 << 0;
        QTest::newRow("a batch of three is one insert of rows 0 to 2")
            << 2 << int(QAccessibleTableModelChangeEvent::RowsInserted) << 0 << 2;
        QTest::newRow("a clear is a reset") << 3 << int(QAccessibleTableModelChangeEvent::ModelReset) << -1 << -1;
    }

    void modelChanges()
    {
        QFETCH(int, action);
        ListRig rig(entries(3));
        QVERIFY(rig.show());
        // Showing the window and filling the list have events of their own; from here on just the
        // action's count.
        heard().clear();
        switch (action) {
        case 0:
            rig.list.insertTop(u"次郎>new"_s);
            break;
        case 1:
            rig.list.removeTop();
            break;
        case 2: {
            // The braces of this case end the batch before the events are counted. The three
            // inserts made while it lives have to come out as one event for rows 0 to 2, not as
            // three for row 0.
            const MessageList::Batch batch(rig.list);
            for (int i = 0; i < 3; ++i)
                rig.list.insertTop(u"restored"_s);
            break;
        }
        case 3:
            rig.list.clear();
            break;
        }
        QList<Heard> changes;
        for (const Heard &h : std::as_const(heard()))
            if (h.type == QAccessible::TableModelChanged && h.object == rig.view)
                changes << h;
        // Exactly one event per action. A second one for the same change would make a screen
        // reader's picture of the rows shift twice.
        QCOMPARE(changes.size(), 1);
        QTEST(changes.first().change, "change");
        QTEST(changes.first().first, "first");
        QTEST(changes.first().last, "last");
    }

    void arrowKeysTell()
    {
        ListRig rig(entries(8));
        QVERIFY(rig.show());
        rig.view->setFocus();
        QTRY_VERIFY(rig.view->hasFocus());
        rig.selection.setCurrentIndex(rig.row(0), QItemSelectionModel::ClearAndSelect);
        const QList<QAccessible::Event> kinds{QAccessible::Focus, QAccessible::SelectionAdd,
                                              QAccessible::SelectionRemove};
        // The selection of row 0 just made was heard too; without this its SelectionAdd would
        // stand at the head of the first comparison.
        heard().clear();

        QTest::keyClick(rig.view, Qt::Key_Down);
        // The order counts: the new row is added to the selection, the old one removed, and the
        // focus told last, when the state it leads to is already in place.
        QCOMPARE(heardOf(rig.view, kinds),
                 QStringList({u"SelectionAdd 1"_s, u"SelectionRemove 0"_s, u"Focus 1"_s}));
        QVERIFY(rig.iface()->child(1)->state().focused);

        // Down to the last row, out of the rows that were in view.
        heard().clear();
        QTest::keyClick(rig.view, Qt::Key_End);
        QCOMPARE(heardOf(rig.view, kinds),
                 QStringList({u"SelectionAdd 7"_s, u"SelectionRemove 1"_s, u"Focus 7"_s}));
        // Row 7 lay below the four and a half rows in view, so it can be on screen only if the
        // view scrolled to the current entry.
        QVERIFY(!rig.iface()->child(7)->state().offscreen);

        // Moved without the focus, the current entry is no focus event.
        rig.other->setFocus();
        QTRY_VERIFY(rig.other->hasFocus());
        heard().clear();
        rig.selection.setCurrentIndex(rig.row(2), QItemSelectionModel::ClearAndSelect);
        QCOMPARE(heardOf(rig.view, kinds), QStringList({u"SelectionAdd 2"_s, u"SelectionRemove 7"_s}));
    }

    // Arrivals ---------------------------------------------------------------

    void arrivals_data()
    {
        QTest::addColumn<int>("how");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("told");

        // One announcement is heard as two events, first its name and then its showing. Both are
        // expected in this order, since an object shown before it has its text would be read as
        // empty.
        const auto told = [](const QString &text) {
            return QStringList({u"NameChanged "_s + text, u"ObjectShow "_s + text});
        };
        const QString hello = u"花子>こんにちは"_s;
        QTest::newRow("a chat line from the network is announced") << 0 << hello << told(hello);
        QTest::newRow("a line with a line break is read on one line")
            << 0 << u"花子>一行目\r\n二行目"_s << told(u"花子>一行目 二行目"_s);
        // What happened first, the time after it; the list keeps the time first.
        QTest::newRow("a participant's coming in is announced, the name first")
            << 0 << wire::clientKeepAlive(u"花子"_s, 1) << told(u"花子が入室しました。 12:34:56"_s);
        QTest::newRow("a participant's going is announced, the name first")
            << 0 << wire::leaveNotice(u"花子"_s, 1) << told(u"花子が退室しました。 12:34:56"_s);
        QTest::newRow("the server's going is announced, the time after it")
            << 0 << wire::ServerDown << told(u"サーバはダウンしました。 12:34:56"_s);
        QTest::newRow("the own line is not announced") << 1 << u"hi"_s << QStringList();
        QTest::newRow("the restore is not announced") << 2 << hello << QStringList();
        const QString notice = Notice::logNotWhole().windowText();
        QTest::newRow("a notice of the window is announced on one line")
            << 3 << notice << told(messageaccess::oneLine(notice));
    }

    void arrivals()
    {
        // Chooses the way the text comes in: 0 from the network, 1 typed and sent here, 2 restored
        // from the log, 3 told by the window as a notice.
        QFETCH(int, how);
        QFETCH(QString, text);
        ChatWindow rig(0);
        if (how == 2)
            ChatLog(rig.path).save(1, [&text](qsizetype) { return text; });
        QVERIFY(rig.show());
        heard().clear();
        Doom &doom = *rig.doom;
        switch (how) {
        case 0:
            rig.room().Starter();
            // Starter may cause events of its own; cleared here, they are not taken for the
            // arrival's.
            heard().clear();
            rig.room().SockUDP_DataArrival(datagramOf(1, text));
            break;
        case 1:
            rig.room().Starter();
            heard().clear();
            Text1(doom)->setText(text);
            doom.Command1_Click();
            QCOMPARE(rig.room().list().at(0), u"me>hi"_s);
            break;
        case 2:
            // No clearing after Starter in this case: the restore happens inside it, so anything
            // it announced has to remain in the log and fail the comparison with the empty list.
            rig.room().Starter();
            QCOMPARE(rig.room().list().at(0), text);
            break;
        case 3:
            doom.tellUser(Notice::logNotWhole());
            break;
        }
        // Announcements wait for the end of the turn, so the log is complete only after this.
        endTurn();
        QTEST(notifications(), "told");
    }

    // What one turn brings is told once, as one text a screen reader reads
    // after the turn, naming every line; not before the turn has ended.
    void burstsAreToldWhole_data()
    {
        QTest::addColumn<bool>("notices");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("read");

        QTest::newRow("three lines of one turn are one announcement naming each")
            << false << 3 << u"3 件: 花子>line 1 / 花子>line 2 / 花子>line 3"_s;
        // Ten names each followed by a slash, then the rest as a number: of twenty lines, 20 - 10
        // = 10 are counted and not named.
        QString twenty = u"20 件: "_s;
        for (int i = 1; i <= 10; ++i)
            twenty += u"花子>line %1 / "_s.arg(i);
        QTest::newRow("twenty name the first ten and how many more") << false << 20 << twenty + u"ほか 10 件"_s;
        QTest::newRow("a single line is told as it is") << false << 1 << u"花子>line 1"_s;
        // Builds the expected text with the same port and reason that the case hands to the room,
        // so the row checks the joining of the notices and not their wording.
        const auto busy = [](int port) {
            return Notice::portNotOpened(port, Notice::PortReason::InUse, {}).windowText();
        };
        QTest::newRow("three busy ports are three notices in one")
            << true << 3 << u"3 件: "_s + busy(3728) + u" / "_s + busy(3729) + u" / "_s + busy(3730);
    }

    void burstsAreToldWhole()
    {
        QFETCH(bool, notices);
        QFETCH(int, count);
        ChatWindow rig(0, 3);
        QVERIFY(rig.show());
        rig.room().Starter();
        endTurn();
        heard().clear();
        for (int i = 0; i < count; ++i) {
            if (notices)
                rig.room().portProblem(i, Notice::portNotOpened(3728 + i, Notice::PortReason::InUse, {}));
            else
                rig.room().SockUDP_DataArrival(datagramOf(1, u"花子>line %1"_s.arg(i + 1)));
        }
        // Still inside the turn: a single event here would mean that the first line was told
        // before the others had come in.
        QCOMPARE(notifications(), QStringList());
        endTurn();
        QFETCH(QString, read);
        QCOMPARE(announcementsRead(), QStringList{read});
        // Two events stand for one announcement, however many lines went into it. For three lines
        // told one by one there would be six.
        QCOMPARE(notifications().size(), 2); // its name, and its showing
    }

    // Each turn's announcement is an object of its own: what a later turn
    // tells neither replaces it before a screen reader has read it nor reads
    // as its repeat. Nothing is told before its turn has ended.
    void turnsAreToldApart_data()
    {
        QTest::addColumn<QList<QStringList>>("turns");
        QTest::addColumn<QStringList>("read");

        const QString a = u"花子>A"_s, b = u"花子>B"_s, c = u"花子>C"_s;
        QTest::newRow("a burst handed over in two turns loses no line")
            << QList<QStringList>{{a}, {b, c}} << QStringList{a, u"2 件: 花子>B / 花子>C"_s};
        const QString warning = wire::BombSteps[0], five = wire::BombSteps[1], four = wire::BombSteps[2];
        QTest::newRow("the countdown's steps, a turn each, are told once each")
            << QList<QStringList>{{warning}, {five}, {four}} << QStringList{warning, five, four};
        QTest::newRow("an arrival beside a step is told with it")
            << QList<QStringList>{{five, a}, {four}} << QStringList{u"2 件: "_s + five + u" / "_s + a, four};
    }

    void turnsAreToldApart()
    {
        QFETCH(QList<QStringList>, turns);
        QWidget window;
        // Used directly, without a room or a chat window, so that the case alone decides which
        // texts share a turn.
        ArrivalAnnouncer announcer(&window);
        for (const QStringList &turn : std::as_const(turns)) {
            const QStringList before = announcementsRead();
            for (const QString &text : turn)
                announcer.announce(text);
            // Because announcementsRead asks for the names anew, this catches two things at once:
            // an announcement made too early, and the text of an earlier announcement overwritten
            // by the new one.
            QCOMPARE(announcementsRead(), before);
            endTurn();
        }
        QTEST(announcementsRead(), "read");
    }

    // Names ------------------------------------------------------------------

    void everyControlNamed_data()
    {
        QTest::addColumn<bool>("chat");
        QTest::newRow("the chat window") << true;
        QTest::newRow("the setup dialog") << false;
    }

    void everyControlNamed()
    {
        QFETCH(bool, chat);
        // Both windows are built for either row, but just the chosen one is shown and walked.
        ChatWindow chatRig(1);
        SetupRig setupRig;
        QWidget *window = chat ? static_cast<QWidget *>(chatRig.doom) : setupRig.dialog.get();
        if (chat) {
            // An entry is needed in the list, or the walk would meet no ListItem and the check of
            // the roles below would fail.
            chatRig.fill({u"花子>やあ"_s});
            chatRig.room().Starter();
        }
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));

        QList<QPair<QString, QAccessibleInterface *>> controls;
        controlsUnder(accessible(window), QString(), controls);
        // The walk reaches the boxes and the buttons.
        QList<QAccessible::Role> roles;
        for (const auto &found : std::as_const(controls))
            roles << found.second->role();
        QVERIFY(roles.contains(QAccessible::EditableText) && roles.contains(QAccessible::PushButton));
        // Without these two checks an empty walk would pass, since the loop below would then have
        // nothing to test.
        QVERIFY(roles.contains(chat ? QAccessible::ListItem : QAccessible::RadioButton));
        for (const auto &[path, control] : std::as_const(controls)) {
            // Tells in a failure which control has no name, by its path and its role in
            // hexadecimal: "/0/2 2b" is a push button, the third child of the first.
            const QString what = path + u' ' + QString::number(control->role(), 16);
            QVERIFY2(!control->text(QAccessible::Name).trimmed().isEmpty(), qPrintable(what));
        }
    }

    void names_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("name");

        QTest::newRow("the address box is read with its caption") << u"setup Text1"_s << u"サーバのＩＰを入力"_s;
        QTest::newRow("the name box is read with its caption") << u"setup Text2"_s << u"名前を入力"_s;
        QTest::newRow("the input line") << u"Text1"_s << controlnames::Input;
        QTest::newRow("the own name box") << u"Text2"_s << controlnames::NameBox;
        QTest::newRow("the message list") << u"List1"_s << u"メッセージ一覧"_s;
        QTest::newRow("the fold toggle without access key and arrow") << u"Command2"_s << u"付加リスト"_s;
        QTest::newRow("a phrase button by what it adds") << u"Huka0"_s << u"（笑）を追加"_s;
        QTest::newRow("a phrase button without brackets") << u"Huka4"_s << u"死ね＞を追加"_s;
        QTest::newRow("the last phrase button") << u"Huka6"_s << u"殺るを追加"_s;
    }

    void names()
    {
        QFETCH(QString, control);
        ChatWindow chat(1);
        SetupRig setup;
        // The control column is an object name, with "setup " before it for the dialog, since both
        // windows have a Text1 and a Text2. What reaches the last branch is a phrase button:
        // mid(4) cuts off "Huka" and leaves the index, so Huka6 gives 6.
        QWidget *widget = nullptr;
        if (control == u"setup Text1")
            widget = Text1(*setup.dialog);
        else if (control == u"setup Text2")
            widget = Text2(*setup.dialog);
        else if (control == u"Text1")
            widget = Text1(*chat.doom);
        else if (control == u"Text2")
            widget = Text2(*chat.doom);
        else if (control == u"List1")
            widget = List1(*chat.doom);
        else if (control == u"Command2")
            widget = Command2(*chat.doom);
        else
            widget = Huka(*chat.doom, control.mid(4).toInt());
        QTEST(accessible(widget)->text(QAccessible::Name), "name");
    }

    // The key help is not read at every visit of the window: a key of its
    // own tells it, after what stands of the notices, and Escape puts those
    // away.
    void keyHelpTellsTheKeysAndWhatStands_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Ctrl+Shift+/ as a keyboard whose ? is Shift+/ gives it") << int(Qt::Key_Question);
        QTest::newRow("Ctrl+Shift+/ as the toolkit may give it unshifted") << int(Qt::Key_Slash);
    }

    void keyHelpTellsTheKeysAndWhatStands()
    {
        QFETCH(int, key);
        ChatWindow rig(1);
        QVERIFY(rig.activate());
        Doom &doom = *rig.doom;
        // A description would be read whenever the window is entered, so it has to stay empty; the
        // keys are told on request instead.
        QCOMPARE(accessible(&doom)->text(QAccessible::Description), QString());
        for (const char *name : {"F1", "F2", "F5", "F11", "F12", "Ctrl+C", "Ctrl+Shift+V", "Esc", "Ctrl+Shift+/"})
            QVERIFY2(controlnames::KeyHelp.contains(QLatin1String(name)), name);

        const Notice silence = Notice::neverHeard(u"192.0.2.1"_s, 1728, u"1728-1730"_s, u"1126-1128"_s, 5);
        const Notice unsent = Notice::lineNotSentByClient();
        doom.tellUser(silence);
        doom.tellUser(unsent);
        QVERIFY(hintPanel(doom)->isVisible());
        Text1(doom)->setFocus();
        // Escape hides the hint but does not withdraw the two notices. The help key below must
        // therefore bring them back, in the order they were told and before the list of keys.
        QTest::keyClick(Text1(doom), Qt::Key_Escape);
        QVERIFY(!hintPanel(doom)->isVisible());
        QVERIFY(!QToolTip::isVisible());

        // The notices' own announcements are still waiting for the turn's end. Let out here and
        // then cleared, they cannot mix with the answer to the help key.
        endTurn();
        heard().clear();
        QTest::keyClick(Text1(doom), Qt::Key(key), Qt::ControlModifier | Qt::ShiftModifier);
        endTurn();
        QCOMPARE(announcementsRead(), QStringList{silence.windowText() + u'　' + unsent.windowText() + u'　'
                                                  + controlnames::KeyHelp});
        QVERIFY(hintPanel(doom)->isVisible());
        // The help key is a printable character on many keyboards; it must not leave a "?" or "/"
        // in the input line that had the focus.
        QCOMPARE(Text1(doom)->text(), QString());
    }

    // Actions answer through the announcer; a button that hands the focus
    // to the input line leaves it read there.
    void actionsAnswer_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("told");
        QTest::addColumn<bool>("inputRead");

        QTest::newRow("Ctrl+C on an entry says it copied") << 1 << u"Ctrl+C"_s << u"コピーしました"_s << false;
        QTest::newRow("F1 says the list is cleared") << 1 << u"F1"_s << u"一覧を消去しました"_s << false;
        QTest::newRow("F11 too") << 0 << u"F11"_s << u"一覧を消去しました"_s << false;
        QTest::newRow("F2 names the file written") << 1 << u"F2"_s << u"20260305.txt に書き出しました"_s << false;
        QTest::newRow("F2 in a folder that takes no file says so")
            << 1 << u"F2 unwritable"_s << u"20260305.txt に書き出せませんでした"_s << false;
        // Its notice names the file; nothing more is said.
        QTest::newRow("F2 past a folder of the export's name says where it went")
            << 1 << u"F2 past a folder"_s << QString() << false;
        QTest::newRow("Alt+1 names the phrase added") << 1 << u"Alt+1"_s << u"「（笑）」を追加しました"_s << false;
        QTest::newRow("Space on a phrase button too") << 1 << u"Space Huka6"_s << u"「殺る」を追加しました"_s << true;
        QTest::newRow("the fold button says it opened") << 1 << u"Space Command2"_s << u"付加リストを開きました"_s
                                                        << true;
        QTest::newRow("Alt+H on the open window says it closed")
            << 1 << u"unfold, Alt+H"_s << u"付加リストを閉じました"_s << false;
        QTest::newRow("a client whose server ends the room hears why")
            << 2 << u"shutDOwn"_s << Notice::serverShutDown().windowText() << false;
    }

    void actionsAnswer()
    {
        QFETCH(int, id);
        QFETCH(QString, action);
        QFETCH(QString, told);
        QFETCH(bool, inputRead);

        FakeClipboard clipboard;
        QTemporaryDir folder;
        const QString unwritable = folder.filePath(u"file"_s);
        // Makes a regular file and later names a folder below it as the program's folder. No such
        // folder can exist, so the export fails whoever runs the test, the superuser included,
        // whom permission bits would not stop.
        if (action == u"F2 unwritable") {
            QFile file(unwritable);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        ChatWindow rig(ChatWindow::Options{.id = qint16(id),
                                           .folder = action == u"F2 unwritable" ? unwritable + u"/below"_s : QString(),
                                           .clipboard = &clipboard});
        QVERIFY(rig.activate());
        Doom &doom = *rig.doom;
        rig.fill({u"花子>やあ"_s});
        // A folder already has the export's name, so the text has to go to the file with "-2" in
        // its name. The expected notice is put together here and not in the table, because it
        // holds full paths that are known only once the rig exists.
        if (action == u"F2 past a folder") {
            QVERIFY(QDir(rig.path).mkdir(u"20260305.txt"_s));
            told = Notice::exportElsewhere(rig.file(u"20260305.txt"_s), Notice::Standing::Folder,
                                           rig.file(u"20260305-2.txt"_s))
                       .windowText();
        }
        // Alt+H toggles, so the list is opened first. Ending the turn lets the announcement of the
        // opening out before the log is cleared, and only the closing is left to compare.
        if (action == u"unfold, Alt+H") {
            doom.Command2_Click();
            endTurn();
        }
        Text1(doom)->setFocus();
        QTRY_VERIFY(Text1(doom)->hasFocus());
        endTurn();
        heard().clear();

        if (action == u"Ctrl+C") {
            List1(doom)->setFocus();
            QTRY_VERIFY(List1(doom)->hasFocus());
            QTest::keyClick(List1(doom), Qt::Key_C, Qt::ControlModifier);
            QCOMPARE(clipboard.written, QStringList{u"やあ"_s});
        } else if (action.startsWith(u"F")) {
            // Sent to the window and not to one control, so that the key takes the way it takes
            // for a user, whatever has the focus. Both longer F2 actions begin with "F2" and press
            // the same key as the plain one.
            QTest::keyClick(doom.windowHandle(), action.startsWith(u"F2") ? Qt::Key_F2
                                                    : action == u"F1"      ? Qt::Key_F1
                                                                           : Qt::Key_F11);
        } else if (action == u"Alt+1") {
            QTest::keyClick(doom.windowHandle(), Qt::Key_1, Qt::AltModifier);
        } else if (action == u"unfold, Alt+H") {
            QTest::keyClick(doom.windowHandle(), Qt::Key_H, Qt::AltModifier);
        } else if (action.startsWith(u"Space ")) {
            // mid(6) cuts off "Space " and leaves the object name: "Space Huka6" gives "Huka6".
            QWidget *button = named<QWidget>(doom, action.mid(6));
            button->setFocus();
            QTRY_VERIFY(button->hasFocus());
            // Moving the focus to the button was heard as well; it has to go, so that a focus
            // event of the input line can come only from the key press.
            heard().clear();
            QTest::keyClick(button, Qt::Key_Space);
        } else if (action == u"shutDOwn") {
            rig.room().SockUDP_DataArrival(datagramOf(0, wire::Shutdown));
        }
        endTurn();
        // Compared as a whole list: the action is answered once, and not also by a second
        // announcement.
        QCOMPARE(announcementsRead(), QStringList{told});
        if (inputRead) {
            QCOMPARE(QApplication::focusWidget(), Text1(doom));
            // A screen reader follows the event and not the widget's state, so having the focus is
            // not enough: the focus must also have been told, for the line edit itself, child -1.
            QVERIFY(heardOf(Text1(doom), {QAccessible::Focus}).contains(u"Focus -1"_s));
        }
    }

    // Keyboard ---------------------------------------------------------------

    void foldTellsItsStateAndTheTabOrderFollows()
    {
        ChatWindow rig(1);
        QVERIFY(rig.activate());
        Doom &doom = *rig.doom;
        const auto described = [&doom] { return accessible(Command2(doom))->text(QAccessible::Description); };
        // Counts the phrase buttons that Tab can stop at. Folded they are to be 0, or a keyboard
        // user would land on buttons that cannot be seen.
        const auto tabbed = [&doom] {
            int reached = 0;
            for (QPushButton *phrase : phrases(doom))
                reached += (phrase->focusPolicy() & Qt::TabFocus) ? 1 : 0;
            return reached;
        };
        QCOMPARE(described(), controlnames::FoldedDescription);
        QCOMPARE(tabbed(), 0);

        Command2(doom)->setFocus();
        QTRY_VERIFY(Command2(doom)->hasFocus());
        QTest::keyClick(Command2(doom), Qt::Key_Tab);
        // Folded, Tab goes past the phrase buttons straight to the name box; unfolded, the same
        // key leads to the first phrase button.
        QCOMPARE(QApplication::focusWidget(), Text2(doom));

        // Folded, the access keys still press the phrase buttons.
        Text1(doom)->setFocus();
        QTest::keyClick(doom.windowHandle(), Qt::Key_1, Qt::AltModifier);
        QCOMPARE(Text1(doom)->text(), u" （笑）"_s);

        doom.Command2_Click();
        QCOMPARE(described(), controlnames::UnfoldedDescription);
        QCOMPARE(tabbed(), int(phrases(doom).size()));
        Command2(doom)->setFocus();
        QTRY_VERIFY(Command2(doom)->hasFocus());
        QTest::keyClick(Command2(doom), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), Huka(doom, 0));

        // Going back to the corner folds the window too, so description and tab order have to
        // return with it and not just when the toggle is pressed.
        doom.backToCorner();
        QCOMPARE(described(), controlnames::FoldedDescription);
        QCOMPARE(tabbed(), 0);
    }

    // The fold state is the fold toggle's checked state; a phrase button the
    // client area does not reach reads as not showing, and tells when it
    // comes into sight.
    void foldIsCheckedAndFoldedPhrasesDoNotShow()
    {
        ChatWindow rig(1);
        QVERIFY(rig.activate());
        Doom &doom = *rig.doom;
        QAccessibleInterface *fold = accessible(Command2(doom));
        // Counts the phrase buttons whose state is not invisible. This is what assistive
        // technology is told, and it depends on the reach of the client area, so it can change
        // while the fold toggle does not.
        const auto showing = [&doom] {
            int shown = 0;
            for (QPushButton *phrase : phrases(doom))
                shown += accessible(phrase)->state().invisible ? 0 : 1;
            return shown;
        };
        QVERIFY(fold->state().checkable);
        QVERIFY(!fold->state().checked);
        QCOMPARE(showing(), 0);

        heard().clear();
        doom.Command2_Click();
        QVERIFY(fold->state().checked);
        QCOMPARE(showing(), 7);
        // Without these events a screen reader could keep the old state of the buttons. The number
        // expected is that of the buttons, Huka0 to Huka6.
        int cameIntoSight = 0;
        for (const Heard &h : std::as_const(heard()))
            cameIntoSight += h.type == QAccessible::StateChanged && phrases(doom).contains(h.object) ? 1 : 0;
        QCOMPARE(cameIntoSight, 7);

        doom.backToCorner();
        QVERIFY(!fold->state().checked);
        QCOMPARE(showing(), 0);
        // A folded window dragged taller reaches the first two.
        QVERIFY(rig.settle());
        rig.drag(QRect(0, 0, 12000, 2000));
        // Part of the buttons can be in sight without the window being unfolded, so the state has
        // to follow the height and not the toggle.
        QTRY_COMPARE(showing(), 2);

        // Pressed through assistive technology, a phrase button still adds its phrase.
        QAccessibleInterface *laugh = accessible(Huka(doom, 0));
        QCOMPARE(laugh->role(), QAccessible::PushButton);
        QCOMPARE(laugh->text(QAccessible::Name), u"（笑）を追加"_s);
        QVERIFY(laugh->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        // Presses through the interface and not with a mouse or a key, the way a screen reader
        // does it. The phrase has to arrive with its leading space, as from a click.
        laugh->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(Text1(doom)->text(), u" （笑）"_s);
    }

    // Entered from the keyboard, the list starts at its newest entry, chosen
    // and read; the first Down goes to the one before it.
    void enteringTheListReadsTheNewest_data()
    {
        QTest::addColumn<bool>("chosenBefore");
        QTest::newRow("nothing chosen yet") << false;
        QTest::newRow("an older entry chosen on an earlier visit") << true;
    }

    void enteringTheListReadsTheNewest()
    {
        QFETCH(bool, chosenBefore);
        ChatWindow rig(1);
        QVERIFY(rig.activate());
        Doom &doom = *rig.doom;
        rig.fill({u"花子>三"_s, u"花子>二"_s, u"花子>一"_s});
        // Row 2 is the oldest of the three entries. Entering the list must move the choice from
        // there to row 0, as it does when nothing was chosen.
        if (chosenBefore)
            rig.room().selection().setCurrentIndex(rig.room().list().index(2), QItemSelectionModel::ClearAndSelect);
        Text1(doom)->setFocus();
        QTRY_VERIFY(Text1(doom)->hasFocus());
        heard().clear();

        // The send button waits for a line: the list is next.
        QTest::keyClick(Text1(doom), Qt::Key_Tab);
        // The input line is empty, so the send button is disabled and Tab does not stop at it.
        QCOMPARE(QApplication::focusWidget(), List1(doom));
        QAccessibleInterface *list = accessible(List1(doom));
        QCOMPARE(list->focusChild(), list->child(0));
        QVERIFY(list->child(0)->state().selected);
        QVERIFY(heardOf(List1(doom), {QAccessible::Focus}).contains(u"Focus 0"_s));
        QTest::keyClick(List1(doom), Qt::Key_Down);
        QCOMPARE(rig.room().selection().currentIndex().row(), 1);
    }

    // On a screen narrower than 12000 twips the window takes the screen's
    // width: the list and the input line give way, the right column keeps
    // its width and stays whole. Run at scale 2 on a 1280-pixel screen too.
    void windowFitsTheScreen()
    {
        ChatWindow rig(1);
        QVERIFY(rig.show());
        QVERIFY(rig.settle());
        Doom &doom = *rig.doom;
        // Unfolded, so that the phrase buttons of the right column are within the window when
        // their places are checked.
        doom.Command2_Click();
        QVERIFY(rig.settle());
        const QRect screen = doom.screen()->availableGeometry();
        const QRect frame = doom.frameGeometry();
        QVERIFY2(frame.left() >= screen.left() && frame.right() <= screen.right(),
                 qPrintable(u"%1 wide on %2"_s.arg(frame.width()).arg(screen.width())));
        const int made = sizerule::clientWidthFor(sizerule::WindowWidth);
        // What the frame adds to the client width. Were the made width 790 and the frame 10, a
        // screen of 640 pixels would leave 640 - 10 = 630 for the client area, and the list and
        // the input line would give up 160.
        const int framed = frame.width() - doom.width();
        QCOMPARE(doom.width(), qMin(made, screen.width() - framed));

        const int column = twipsToPixels(1440);
        QList<QWidget *> right{Command1(doom), Command2(doom)};
        for (QPushButton *phrase : phrases(doom))
            right << phrase;
        for (QWidget *control : std::as_const(right)) {
            QCOMPARE(control->width(), column);
            // A rectangle's right edge is its last pixel, left + width - 1, so in a client area
            // 630 wide a control that touches the border ends at 629.
            QCOMPARE(control->geometry().right(), doom.width() - 1);
        }
        QVERIFY(Check1(doom)->geometry().right() <= doom.width() - 1);
        QVERIFY(Label2(doom)->geometry().left() >= List1(doom)->geometry().right());
        // What the list and the input line give up, to the pixel each edge rounds to.
        const int givenUp = made - doom.width();
        // 12000 twips are 800 pixels here, 15 to a pixel, so 10400 twips are 693.3 and 8900 are
        // 593.3. Each edge is rounded by itself, hence the one pixel of leeway.
        QVERIFY(qAbs(List1(doom)->width() - (twipsToPixels(10400) - givenUp)) <= 1);
        QVERIFY(qAbs(Text1(doom)->width() - (twipsToPixels(8900) - givenUp)) <= 1);
        QVERIFY(List1(doom)->geometry().right() < Command1(doom)->geometry().left());
        QVERIFY(Text1(doom)->geometry().right() < Command1(doom)->geometry().left());
    }

    // Windows' text size: the message font over 9 pt, at least 1, as far as
    // the window still fits the work area.
    void windowsTextScale_data()
    {
        QTest::addColumn<double>("points");
        QTest::addColumn<int>("workArea");
        QTest::addColumn<double>("scale");
        // The made window is 800 pixels wide. 13.5 / 9 is 1.5 and would need 1200 pixels, which
        // 1920 hold. On 1024 the limit is 1024 / 800 = 1.28. On 640 it would be 0.8, and the floor
        // of 1 wins. A width of 0 stands for an unknown work area and sets no limit.
        QTest::newRow("a 13.5-pt message font scales the program by 1.5") << 13.5 << 1920 << 1.5;
        QTest::newRow("the default 9 pt leaves it as made") << 9.0 << 1920 << 1.0;
        QTest::newRow("a smaller font never shrinks it") << 8.0 << 1920 << 1.0;
        QTest::newRow("capped where the window meets the work area's edge") << 13.5 << 1024 << 1.28;
        QTest::newRow("a work area narrower than the window: the width gives way instead") << 13.5 << 640 << 1.0;
        QTest::newRow("a work area not known caps nothing") << 13.5 << 0 << 1.5;
    }

    void windowsTextScale()
    {
        QFETCH(double, points);
        QFETCH(int, workArea);
        QFETCH(double, scale);
        const int window = twipsToPixels(sizerule::WindowWidth);
        // The figures of the table rest on this width; if it changed, this line would fail before
        // the scales do and show why.
        QCOMPARE(window, 800);
        QCOMPARE(textScale({points, workArea}, window), scale);
    }

    // The system's own reading: Windows' message font and work area (under
    // Wine too), elsewhere none, so 9 pt.
    void systemTextSizeIsRead()
    {
        const SystemTextSize size = systemTextSize();
        qInfo() << "message font" << size.messagePoints << "pt, work area" << size.workAreaWidth << "px";
        // The true values depend on the machine, so only wide limits are checked: a plausible font
        // size, a width that is not negative and a scale that does not shrink.
        QVERIFY(size.messagePoints >= 6.0 && size.messagePoints <= 72.0);
        QVERIFY(size.workAreaWidth >= 0);
        QVERIFY(textScale(size, twipsToPixels(sizerule::WindowWidth)) >= 1.0);
    }

    void setupStartsOnTheCheckedID_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("focused");
        QTest::newRow("the remembered ID has the focus") << 2 << 2;
        // The dialog has four ID buttons, 0 to 3, so 9 checks none of them.
        QTest::newRow("without an ID the first one has the focus") << 9 << 0;
    }

    void setupStartsOnTheCheckedID()
    {
        QFETCH(int, id);
        SetupRig rig(Settings{u"192.0.2.1"_s, qint16(id), 0, u"花子"_s});
        rig.dialog->show();
        rig.dialog->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(rig.dialog.get()));
        QFETCH(int, focused);
        QTRY_COMPARE(QApplication::focusWidget(), Option1(*rig.dialog)[focused]);
    }

    void keyboardTwinsOfDoubleClicks()
    {
        FakeClipboard clipboard;
        // The fake gives out what it holds and keeps writes apart, so the copy made below does not
        // change what Ctrl+Shift+V pastes afterwards.
        clipboard.held = u"xyz"_s;
        ChatWindow rig(ChatWindow::Options{.id = 1, .clipboard = &clipboard});
        QVERIFY(rig.activate());
        Doom &doom = *rig.doom;
        const QStringList &written = clipboard.written;
        rig.fill({u"花子>太郎>元気？"_s, u"太郎>やあ"_s});

        List1(doom)->setFocus();
        QTRY_VERIFY(List1(doom)->hasFocus());
        rig.room().selection().setCurrentIndex(rig.room().list().index(0), QItemSelectionModel::ClearAndSelect);
        QTest::keyClick(List1(doom), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(written, QStringList({copyBody(u"花子>太郎>元気？"_s)}));

        Text1(doom)->setText(u"abc"_s);
        Text1(doom)->setFocus();
        QTest::keyClick(Text1(doom), Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(Text1(doom)->text(), u"abc>xyz"_s);

        SetupRig setup;
        // Emptied first, so that the address found after the key can only have come from the key.
        Text1(*setup.dialog)->clear();
        QTest::keyClick(Text1(*setup.dialog), Qt::Key_L, Qt::ControlModifier);
        QCOMPARE(Text1(*setup.dialog)->text(), OwnAddress);
    }

    // Contrast ---------------------------------------------------------------

    void contrastRatio_data()
    {
        QTest::addColumn<QColor>("a");
        QTest::addColumn<QColor>("b");
        QTest::addColumn<qreal>("ratio");
        // The ratio is (lighter + 0.05) / (darker + 0.05) over relative luminance. White on black
        // gives 1.05 / 0.05 = 21. The greys BE and F0 have about 0.515 and 0.871, and 0.921 /
        // 0.565 is 1.63.
        QTest::newRow("black on white is 21:1") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
        QTest::newRow("a colour on itself is 1:1") << QColor(0x80, 0x40, 0x20) << QColor(0x80, 0x40, 0x20) << 1.0;
        QTest::newRow("the grey of disabled captions on a light button") << QColor(0xBE, 0xBE, 0xBE)
                                                                       << QColor(0xF0, 0xF0, 0xF0) << 1.63;
    }

    void contrastRatio()
    {
        QFETCH(QColor, a);
        QFETCH(QColor, b);
        QFETCH(qreal, ratio);
        QVERIFY2(qAbs(contrast::ratio(a, b) - ratio) < 0.01, qPrintable(QString::number(contrast::ratio(a, b))));
        // The order of the two colours must not matter, as the callers do not know which is the
        // lighter.
        QVERIFY(qAbs(contrast::ratio(b, a) - ratio) < 0.01);
        const QColor apart = contrast::apart(a, Qt::black, QColor(0xF0, 0xF0, 0xF0));
        QVERIFY(contrast::ratio(apart, QColor(0xF0, 0xF0, 0xF0)) >= contrast::Least);
    }

    void palettes_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("the light palette") << false;
        QTest::newRow("a dark palette of two colours") << true;
    }

    void disabledSendCaptionReadable_data() { palettes_data(); }

    void disabledSendCaptionReadable()
    {
        QFETCH(bool, dark);
        ChatWindow rig(1);
        QVERIFY(rig.show());
        if (dark) {
            QApplication::setPalette(darkPalette());
            // Here the window is already open when the palette changes, so waiting events are
            // handled before the button is painted for the measurement.
            QCoreApplication::processEvents();
        }
        QPushButton *send = Command1(*rig.doom);
        // With an empty input line there is nothing to send, so the button starts disabled, the
        // state whose caption is to be measured.
        QVERIFY(!send->isEnabled());
        const QImage shot = send->grab().toImage();
        QStyleOptionButton option;
        option.initFrom(send);
        option.text = send->text();
        // Drawn in by 2 pixels on each side, so that the button's border is not measured as part
        // of the caption.
        const QRect caption = send->style()->subElementRect(QStyle::SE_PushButtonContents, &option, send)
                                  .adjusted(2, 2, -2, -2);
        // The face is read from the picture, at the left end at half height, and not from the
        // palette, since the style may paint another colour than the palette names.
        const QColor face = shot.pixelColor(caption.left(), caption.center().y());
        const qreal seen = strongest(shot, caption, face);
        QVERIFY2(seen >= contrast::Least, qPrintable(QString::number(seen)));
    }

    void outlinesInSight_data() { palettes_data(); }

    void outlinesInSight()
    {
        QFETCH(bool, dark);
        if (dark)
            QApplication::setPalette(darkPalette());
        // ID 1 is the remembered one, which leaves the first option button unchecked; a checked
        // one would add its dot to the ring being measured.
        SetupRig rig(Settings{u"192.0.2.1"_s, 1, 0, u"花子"_s});
        rig.dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(rig.dialog.get()));
        const QColor window = rig.dialog->palette().color(QPalette::Window);

        // An unchecked option button's ring.
        QRadioButton *unchecked = Option1(*rig.dialog)[0];
        QVERIFY(!unchecked->isChecked());
        QStyleOptionButton option;
        option.initFrom(unchecked);
        // Only the ring's square is searched. Over the whole button the caption's dark text would
        // be found and a faint ring would go unnoticed.
        const QRect ring = unchecked->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, unchecked);
        const qreal ringSeen = strongest(unchecked->grab().toImage(), ring, window);
        QVERIFY2(ringSeen >= contrast::Least, qPrintable(QString::number(ringSeen)));

        // The frame's left line, below its caption.
        QGroupBox *frame = Frame1(*rig.dialog);
        const QImage shot = frame->grab().toImage();
        // A patch of 2 by 2 pixels at the left edge, near the bottom: in a picture 100 high it
        // covers rows 96 and 97. The caption is far above it and the bottom line below it, so it
        // sees the side line alone.
        const qreal lineSeen = strongest(shot, QRect(0, shot.height() - 4, 2, 2), window);
        QVERIFY2(lineSeen >= contrast::Least, qPrintable(QString::number(lineSeen)));
    }
};

// Sets the program's style before the test object is made. The contrast cases measure what that
// style paints, and cleanup takes its standard palette back from it, so under another style they
// would judge something the user never sees.
VORLET_WIDGETS_TEST_MAIN(tst_Accessibility)
#include "tst_accessibility.moc"
