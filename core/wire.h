#pragma once

#include <QDebug>
#include <QString>

// Every text that travels between the participants, and how a receiver
// tells them apart.
namespace wire {

inline const QString KeepAlivePrefix = QStringLiteral("Hello From");
inline const QString LeavePrefix = QStringLiteral("out");
inline const QString ServerKeepAlive = QStringLiteral("Hello From No.0");
inline const QString ServerDown = QStringLiteral("サーバはダウンしました。");
inline const QString Shutdown = QStringLiteral("shutDOwn");
inline const QString ServerActiveText = QStringLiteral("サーバはアクティブです。");
inline const QString ArrivalText = QStringLiteral("が入室しました。");
inline const QString DepartureText = QStringLiteral("が退室しました。");

// The countdown the server can play on the room, one step a second.
inline const QString BombSteps[] = {
    QStringLiteral("警告（笑）！　なんちゃって爆弾が適用されました。あと５秒で爆破されます。"),
    QStringLiteral("　　　　　　　　５！"),
    QStringLiteral("　　　　　　　　４っ♪"),
    QStringLiteral("　　　　　　　　３？"),
    QStringLiteral("　　　　　　　　２"),
    QStringLiteral("　　　１だぜ！？　どう！？"),
    QStringLiteral("　な～んちゃって・・・どーん！"),
};
inline constexpr int LastBombStep = 6;
inline const QString DefuseText =
    QStringLiteral("なんちゃって爆弾の爆破コードは解除されました。びっくりした？しねぇよなぁ・・・。");

QString clientKeepAlive(const QString &name, qint16 id);
QString leaveNotice(const QString &name, qint16 id);
QString chatLine(const QString &name, const QString &text);
// "hh:mm:ss>" + text
QString notice(QTime time, const QString &text);
// "hh:mm:ss", as a notice gives the time.
QString clockTime(QTime time);

// A name whose chat lines the receivers would take for control messages.
bool nameIsMisread(const QString &name);

struct Message
{
    enum Kind {
        ServerKeepAlive, // also a keep-alive whose last character is no digit
        ClientKeepAlive, // id 1 to 3; name set when the text holds a ">"
        StrayKeepAlive,  // last character 4 to 9: changes nothing
        Leave,           // name set when the text holds a ">"; id -1 unless 0 to 3
        ServerDown,
        Shutdown,
        Ordinary,
    };

    Kind kind = Ordinary;
    int id = -1;
    bool hasName = false;
    QString name;

    static Message serverKeepAlive() { return {ServerKeepAlive, -1, false, {}}; }
    static Message clientKeepAlive(int id, const QString &name) { return {ClientKeepAlive, id, true, name}; }
    static Message namelessKeepAlive(int id) { return {ClientKeepAlive, id, false, {}}; }
    static Message strayKeepAlive() { return {StrayKeepAlive, -1, false, {}}; }
    static Message leave(const QString &name, int id) { return {Leave, id, true, name}; }
    static Message namelessLeave(int id) { return {Leave, id, false, {}}; }
    static Message serverDown() { return {ServerDown, -1, false, {}}; }
    static Message shutdown() { return {Shutdown, -1, false, {}}; }
    static Message ordinary() { return {Ordinary, -1, false, {}}; }

    friend bool operator==(const Message &, const Message &) = default;
};

QDebug operator<<(QDebug debug, const Message &message);

Message classify(QStringView text);

} // namespace wire
