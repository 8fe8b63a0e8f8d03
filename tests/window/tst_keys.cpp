// The chat window's function keys, one row per key and role.
#include "window/keys.h"

#include <QTest>

// keys_data() fills the table and QtTest runs keys() once for each row. QFETCH finds a column by
// name and type, so a column that is renamed or retyped must change in both methods.
class tst_Keys : public QObject
{
    Q_OBJECT

private slots:
    void keys_data();
    void keys();
};

void tst_Keys::keys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("id");
    QTest::addColumn<KeyAction>("action");
    QTest::newRow("F1 clears") << int(Qt::Key_F1) << 1 << KeyAction::Clear;
    QTest::newRow("F11 clears") << int(Qt::Key_F11) << 0 << KeyAction::Clear;
    QTest::newRow("F2 exports") << int(Qt::Key_F2) << 2 << KeyAction::Export;
    QTest::newRow("F5 resets") << int(Qt::Key_F5) << 3 << KeyAction::Reset;
    // With F12 only the id tells the two rows apart: id 0 expects Prank, id 1 expects None.
    QTest::newRow("F12 on the server plays the prank") << int(Qt::Key_F12) << 0 << KeyAction::Prank;
    QTest::newRow("F12 on a client does nothing") << int(Qt::Key_F12) << 1 << KeyAction::None;
    QTest::newRow("F3 does nothing") << int(Qt::Key_F3) << 0 << KeyAction::None;
    QTest::newRow("Enter does nothing") << int(Qt::Key_Return) << 0 << KeyAction::None;
    QTest::newRow("letters do nothing") << int(Qt::Key_A) << 0 << KeyAction::None;
}

void tst_Keys::keys()
{
    QFETCH(int, key);
    QFETCH(int, id);
    QFETCH(KeyAction, action);
    // The id is an int in the table and is narrowed here; the ids used, 0 to 3, fit a qint16.
    QCOMPARE(keyAction(key, qint16(id)), action);
}

QTEST_APPLESS_MAIN(tst_Keys)
#include "tst_keys.moc"
