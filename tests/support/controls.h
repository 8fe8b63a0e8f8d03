#pragma once

#include "window/doom.h"
#include "window/noticeboard.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

// The chat window's controls and timers, found by their names as a user's
// tools find them.
template <typename T>
T *named(const QObject &window, const QString &name)
{
    return window.findChild<T *>(name);
}
inline QLineEdit *Text1(const Doom &doom) { return named<QLineEdit>(doom, QStringLiteral("Text1")); }
inline QLineEdit *Text2(const Doom &doom) { return named<QLineEdit>(doom, QStringLiteral("Text2")); }
inline QPushButton *Command1(const Doom &doom) { return named<QPushButton>(doom, QStringLiteral("Command1")); }
inline QPushButton *Command2(const Doom &doom) { return named<QPushButton>(doom, QStringLiteral("Command2")); }
inline MessageView *List1(const Doom &doom) { return named<MessageView>(doom, QStringLiteral("List1")); }
inline QLabel *Label2(const Doom &doom) { return named<QLabel>(doom, QStringLiteral("Label2")); }
inline QCheckBox *Check1(const Doom &doom) { return named<QCheckBox>(doom, QStringLiteral("Check1")); }
inline QPushButton *Huka(const Doom &doom, int index)
{
    return named<QPushButton>(doom, QStringLiteral("Huka%1").arg(index));
}
inline QTimer *Timer1(const Doom &doom) { return named<QTimer>(doom, QStringLiteral("Timer1")); }
inline QTimer *Timer2(const Doom &doom) { return named<QTimer>(doom, QStringLiteral("Timer2")); }
// A client's silence check.
inline QTimer *silenceCheck(const Doom &doom) { return named<QTimer>(doom, QStringLiteral("silenceCheck")); }
// The silence hint, a window of its own beside the chat window.
inline QLabel *hintPanel(const Doom &doom) { return named<QLabel>(doom, QStringLiteral("hint")); }
// Every text the window has told the user, oldest first.
inline const QStringList &toldUser(const Doom &doom)
{
    return doom.findChild<NoticeBoard *>(QStringLiteral("noticeBoard"))->told();
}
