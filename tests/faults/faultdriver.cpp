// Runs the program's own start-up, closing and save over the fake seams, so
// that faults.sh can kill it mid-save or fill its disk: the real program
// opens with the setup dialog, which nothing outside can drive headless.
//
//   faultdriver write FOLDER COUNT TAG     chatlog.txt of COUNT entries, and iplist.txt
//   faultdriver save-loop FOLDER A B       saves lists of A and B entries in turn, for ever
//   faultdriver start FOLDER [ADD]         Starter, ADD own chat lines, the closing sequence
#include "core/room.h"
#include "support/participant.h"
#include "files/chatlog.h"
#include "setup/settingsfile.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The entries of a list as the window holds it, newest at index 0; about a
// hundred bytes each, as in a busy room.
QString entry(const QString &tag, qsizetype count, qsizetype index)
{
    return u"%1>entry %2 of %3 ねこ "_s.arg(tag).arg(count - index).arg(count) + QString(72, u'.');
}

bool saveList(ChatLog &log, const QString &tag, qsizetype count)
{
    return log.save(count, [&](qsizetype i) { return entry(tag, count, i); }).listAt == log.path();
}

// What the window would have told, from `from` on.
void printTold(const FakeView &view, qsizetype from)
{
    for (qsizetype i = from; i < view.toldUser.size(); ++i)
        std::printf("told: %s\n", qUtf8Printable(view.toldUser[i]));
}

int write(const QString &folder, qsizetype count, const QString &tag)
{
    // A fixture: written afresh, not saved over what stood there.
    ChatLog log(folder);
    QFile::remove(log.path());
    const bool logged = saveList(log, tag, count);
    const bool set = settingsfile::write(folder, {u"127.0.0.1"_s, 1, 3, tag});
    return logged && set ? 0 : 1;
}

int saveLoop(const QString &folder, qsizetype a, qsizetype b)
{
    ChatLog log(folder);
    std::printf("saving\n");
    std::fflush(stdout);
    for (;;) {
        if (!saveList(log, u"A"_s, a) || !saveList(log, u"B"_s, b))
            return 1;
    }
}

int start(const QString &folder, int add)
{
    RoomState state = roomState(1, 3, u"me"_s);
    FakeView view;
    std::array<FakeSocket, 3> sockets;
    FakeClock clock;
    Room room(state, Room::Sockets{&sockets[0], &sockets[1], &sockets[2]}, clock, folder);
    room.attach(view);
    room.Starter();
    printTold(view, 0);
    std::printf("restored %lld\n", qlonglong(room.list().count()));
    std::fflush(stdout);
    const qsizetype toldAtStart = view.toldUser.size();
    for (int i = 0; i < add; ++i)
        room.sendLine(u"me"_s, u"line %1 typed in this run, "_s.arg(i) + QString(72, u'.'));
    room.Form_QueryUnload();
    std::printf("closed\n");
    printTold(view, toldAtStart);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString mode = args.value(1);
    const QString folder = args.value(2);
    if (mode == u"write" && args.size() == 5)
        return write(folder, args[3].toLongLong(), args[4]);
    if (mode == u"save-loop" && args.size() == 5)
        return saveLoop(folder, args[3].toLongLong(), args[4].toLongLong());
    if (mode == u"start" && (args.size() == 3 || args.size() == 4))
        return start(folder, args.value(3).toInt());
    std::fprintf(stderr, "usage: faultdriver write FOLDER COUNT TAG | save-loop FOLDER A B | start FOLDER [ADD]\n");
    return 2;
}
