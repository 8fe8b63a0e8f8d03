/*
 * Makes repeatable chat lines from fixed tables of names, phrases and notices, picking from them
 * with a small linear congruential generator whose whole state is one local integer, so no two
 * calls influence each other.
 */
#pragma once

#include "core/wire.h"

#include <QStringList>
#include <QTime>

// Lines as a room fills its list: chat lines of about 30 characters, mostly
// Japanese, and now and then a notice. The same seed gives the same lines.
inline QStringList chatLines(int count, quint32 seed = 1)
{
    static const QStringList names{
        QStringLiteral("ネコ"), QStringLiteral("たろう"), QStringLiteral("Hana"), QStringLiteral("みけ"),
    };
    static const QStringList phrases{
        QStringLiteral("おはようございます。"),        QStringLiteral("今日の会議は何時からですか？"),
        QStringLiteral("了解です（笑）"),              QStringLiteral("資料を共有フォルダに置きました。"),
        QStringLiteral("お昼はラーメンにしませんか"),  QStringLiteral("ちょっと席を外します"),
        QStringLiteral("サーバが重いみたいです。"),    QStringLiteral("それは知らなかった（爆）"),
        QStringLiteral("明日は雨らしいですよ"),        QStringLiteral("すぐ戻ります！"),
        QStringLiteral("ビルドが通りました♪"),         QStringLiteral("ＰＣを再起動してみてください"),
        QStringLiteral("コーヒー淹れますけど要る人？"), QStringLiteral("３時に打ち合わせ室で"),
        QStringLiteral("ありがとうございました～"),    QStringLiteral("見積もりは来週になります。"),
    };
    static const QStringList notices{wire::ArrivalText, wire::DepartureText};

    constexpr qsizetype Length = 30;
    quint32 state = seed;
    // The low bits of such a generator repeat with short periods and callers take the result
    // modulo small numbers, so the lowest eight are dropped.
    const auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };

    QStringList lines;
    lines.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QString &name = names[qsizetype(next() % names.size())];
        if (next() % 16 == 0) {
            // The modulo keeps times between 9:00:00 and 17:19:59, so they cannot wrap past
            // midnight.
            const QTime at = QTime(9, 0).addSecs(int(i % 30000));
            lines << wire::notice(at, name + notices[qsizetype(next() % notices.size())]);
            continue;
        }
        QString line = name + u'>';
        // Filling stops at 24 characters or more; the last phrase may overshoot, so the cut below
        // holds a line to 34.
        while (line.size() < Length - 6)
            line += phrases[qsizetype(next() % phrases.size())];
        lines << line.left(Length + 4);
    }
    return lines;
}
