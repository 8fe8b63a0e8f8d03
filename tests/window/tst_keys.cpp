// The chat window's function keys, one row per key and role, and its access
// keys as Windows delivers them.
#include "window/keypreview.h"
#include "window/keys.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

using namespace Qt::StringLiterals;

// Qt Test runs each test slot once per row of the slot of the same name ending in _data. The rows
// carry the input and the expected answer, so a new case needs only a new row.
class tst_Keys : public QObject
{
    Q_OBJECT

private slots:
    void keys_data();
    void keys();
    void accessKeysOnWindows_data();
    void accessKeysOnWindows();
    void keyHelp_data();
    void keyHelp();
};

// Id 0 stands for the server and a nonzero id for a client, as the two F12 rows show. Those rows
// alone give one key under both roles; the other keys are tried with a single id.
void tst_Keys::keys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("id");
    QTest::addColumn<KeyAction>("action");
    QTest::newRow("F1 clears") << int(Qt::Key_F1) << 1 << KeyAction::Clear;
    QTest::newRow("F11 clears") << int(Qt::Key_F11) << 0 << KeyAction::Clear;
    QTest::newRow("F2 exports") << int(Qt::Key_F2) << 2 << KeyAction::Export;
    QTest::newRow("F5 resets") << int(Qt::Key_F5) << 3 << KeyAction::Reset;
    QTest::newRow("F12 on the server plays the prank") << int(Qt::Key_F12) << 0 << KeyAction::Prank;
    QTest::newRow("F12 on a client does nothing") << int(Qt::Key_F12) << 1 << KeyAction::None;
    QTest::newRow("F3 does nothing") << int(Qt::Key_F3) << 0 << KeyAction::None;
    QTest::newRow("Enter does nothing") << int(Qt::Key_Return) << 0 << KeyAction::None;
    QTest::newRow("letters do nothing") << int(Qt::Key_A) << 0 << KeyAction::None;
}

void tst_Keys::keys()
{
    // QFETCH needs the exact type of the column, so the id is fetched as int and narrowed to
    // qint16 only in the call.
    QFETCH(int, key);
    QFETCH(int, id);
    QFETCH(KeyAction, action);
    QCOMPARE(keyAction(key, qint16(id)), action);
}

void tst_Keys::accessKeysOnWindows_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<quint32>("virtualKey");
    QTest::addColumn<QString>("pressed"); // the caption of the button pressed; empty: none

    // The modifiers are held in the column's own type: a bare Qt::AltModifier is an enumerator of
    // another type, which Qt Test would reject for this column.
    const Qt::KeyboardModifiers alt = Qt::AltModifier;
    const Qt::KeyboardModifiers altShift = Qt::AltModifier | Qt::ShiftModifier;
    QTest::newRow("Alt+1 presses the button of 1") << int(Qt::Key_1) << u"1"_s << alt << 0x31u << u"(&1)"_s;
    // Shift changes both key and text to "!", while the virtual-key code stays 0x31, the code of
    // the digit 1. That code alone still leads to (&1).
    QTest::newRow("Alt+Shift+1, which comes as \"!\", presses the button of 1")
        << int(Qt::Key_Exclam) << u"!"_s << altShift << 0x31u << u"(&1)"_s;
    // The same with another layout: the character is an apostrophe, but 0x37 is still the digit 7.
    QTest::newRow("Alt+Shift+7 on a Japanese keyboard, which comes as \"'\", presses the button of 7")
        << int(Qt::Key_Apostrophe) << u"'"_s << altShift << 0x37u << u"(&7)"_s;
    QTest::newRow("Alt+Shift+H presses the button of H") << int(Qt::Key_H) << u"H"_s << altShift << 0x48u
                                                         << u"(&H)"_s;
    // Same key, text and code as the Alt+Shift+1 row, so the missing Alt is all that makes the
    // difference.
    QTest::newRow("Shift+1 without Alt presses nothing") << int(Qt::Key_Exclam) << u"!"_s
                                                         << Qt::KeyboardModifiers(Qt::ShiftModifier) << 0x31u
                                                         << QString();
    // The French keyboard's own "!" key (VK_OEM_8).
    QTest::newRow("Alt+Shift on a key that is no digit presses nothing")
        << int(Qt::Key_Exclam) << u"!"_s << altShift << 0xDFu << QString();
}

void tst_Keys::accessKeysOnWindows()
{
#ifndef Q_OS_WIN
    QSKIP("the virtual-key code is Windows' own; the X11 build asks the display (tests/desktop/desktop_run.sh)");
#else
    QFETCH(int, key);
    QFETCH(QString, text);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(quint32, virtualKey);
    QFETCH(QString, pressed);

    // The window is never shown, as the event is sent straight to the input line. Once in the
    // layout, the line and the buttons belong to the window and go with it.
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *input = new QLineEdit;
    layout->addWidget(input);
    QStringList presses;
    // This handler records nothing, so presses holds only what the access keys' own actions add.
    KeyPreview preview(&window, [](int, Qt::KeyboardModifiers) { return false; });
    for (const QString &caption : {u"(&1)"_s, u"(&7)"_s, u"(&H)"_s}) {
        auto *button = new QPushButton(caption);
        layout->addWidget(button);
        // The caption is captured by value because the loop variable is gone when the key arrives;
        // presses is captured by reference and is declared before preview so that it outlives it.
        preview.addAccessKey(button, [&presses, caption] { presses << caption; });
    }
    // As the Windows platform delivers a key: its scan code, virtual-key
    // code and the character it gave.
    QKeyEvent press(QEvent::KeyPress, key, modifiers, 0x02, virtualKey, 0, text);
    // sendEvent returns only after delivery, so the result can be compared at once without running
    // the event loop.
    QCoreApplication::sendEvent(input, &press);
    // Comparing the whole list also catches a second press or a press of the wrong button.
    QCOMPARE(presses, pressed.isEmpty() ? QStringList() : QStringList{pressed});
#endif
}

void tst_Keys::keyHelp_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("help");
    // Combined flags are turned into int to match the column, and keyHelp() turns them back.
    const int ctrlShift = int(Qt::ControlModifier | Qt::ShiftModifier);
    QTest::newRow("Ctrl+Shift+/ where Shift+/ is ?") << int(Qt::Key_Question) << ctrlShift << true;
    QTest::newRow("Ctrl+Shift+/ given unshifted") << int(Qt::Key_Slash) << ctrlShift << true;
    QTest::newRow("Ctrl+/ as well") << int(Qt::Key_Slash) << int(Qt::ControlModifier) << true;
    // The keypad flag is ignored in the match, unlike Alt further down, which makes the answer
    // false.
    QTest::newRow("the keypad's /") << int(Qt::Key_Slash) << int(Qt::ControlModifier | Qt::KeypadModifier) << true;
    QTest::newRow("a / typed into the line is no help") << int(Qt::Key_Slash) << 0 << false;
    QTest::newRow("a ? typed into the line is no help") << int(Qt::Key_Question) << int(Qt::ShiftModifier) << false;
    QTest::newRow("Alt joined in is another key") << int(Qt::Key_Slash) << int(Qt::ControlModifier | Qt::AltModifier)
                                                 << false;
    QTest::newRow("no function key, which ignores modifiers") << int(Qt::Key_F1) << int(Qt::ControlModifier)
                                                             << false;
}

void tst_Keys::keyHelp()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, help);
    QCOMPARE(isKeyHelp(key, Qt::KeyboardModifiers(modifiers)), help);
}

QTEST_MAIN(tst_Keys)
#include "tst_keys.moc"
