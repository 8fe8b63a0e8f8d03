#pragma once

#include "setup/formst.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPushButton>
#include <QRadioButton>

// The setup dialog's controls, found by their names as a user's tools find
// them.
namespace setupcontrols {

template <typename T>
T *named(const formST &dialog, const QString &name)
{
    return dialog.findChild<T *>(name);
}

template <typename T>
QList<T *> numbered(const formST &dialog, const QString &stem, int count)
{
    QList<T *> out;
    for (int i = 0; i < count; ++i)
        out << named<T>(dialog, stem + QString::number(i));
    return out;
}

} // namespace setupcontrols

inline QGroupBox *Frame1(const formST &d) { return setupcontrols::named<QGroupBox>(d, QStringLiteral("Frame1")); }
inline QGroupBox *Frame2(const formST &d) { return setupcontrols::named<QGroupBox>(d, QStringLiteral("Frame2")); }
inline QLineEdit *Text1(const formST &d) { return setupcontrols::named<QLineEdit>(d, QStringLiteral("Text1")); }
inline QLineEdit *Text2(const formST &d) { return setupcontrols::named<QLineEdit>(d, QStringLiteral("Text2")); }
inline QPushButton *ChatST(const formST &d) { return setupcontrols::named<QPushButton>(d, QStringLiteral("ChatST")); }
// The hint under the dialog, of a port the program may not open.
inline QLabel *hintPanel(const formST &d) { return setupcontrols::named<QLabel>(d, QStringLiteral("hint")); }
inline QLabel *Label1(const formST &d, qsizetype index)
{
    return setupcontrols::named<QLabel>(d, QStringLiteral("Label1_%1").arg(index));
}
// The ID buttons (server, clients 1 to 3) and the port group buttons, in order.
inline QList<QRadioButton *> Option1(const formST &d)
{
    return setupcontrols::numbered<QRadioButton>(d, QStringLiteral("Option1_"), 4);
}
inline QList<QRadioButton *> Option2(const formST &d)
{
    return setupcontrols::numbered<QRadioButton>(d, QStringLiteral("Option2_"), 10);
}
