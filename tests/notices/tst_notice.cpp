// Every notice in both its languages, as the user and standard error see it.
#include "notices/notice.h"

#include <QDir>
#include <QTest>

using namespace Qt::StringLiterals;
using Reason = Notice::PortReason;

// Checks the wording of notices against literal expected texts. Qt Test calls texts_data() first
// to fill a table, then texts() once for each row. A row pairs a Notice, built by one of its
// factory functions, with the text expected in the window and the text expected on standard error,
// where an empty string means the notice says nothing there. The rows share no state, so their
// order does not matter. A change of wording, of argument order or of singular and plural in a
// notice therefore needs the matching row changed too.
class tst_Notice : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs the two slots by name: the data slot must be called like the test slot with
    // _data added. Both must stay private slots, since the test functions are found through the
    // meta-object that moc writes.
    void texts_data();
    void texts();
};

// Values are streamed into a row by position, so each row gives the notice, the window text and
// the log text in the order of the columns. The last two share a type: swapping them still
// compiles and shows up only as a failed comparison.
void tst_Notice::texts_data()
{
    // The notice travels through the table as a meta-type value and is copied out again in
    // texts(), so Notice has to stay copyable and usable as a QVariant-style type.
    QTest::addColumn<Notice>("notice");
    // Where a notice has nothing for the window the rows give QString(). Null and empty strings
    // compare equal, so this does not pin which of the two the notice returns.
    QTest::addColumn<QString>("window");
    // Where there is a log text it starts with the prefix "vorlet: ", which is part of what is
    // compared.
    QTest::addColumn<QString>("log");

    // The reason InUse has its own words in both languages, so the third argument, the system's
    // words, stays empty here; the reason Other below is the case that uses it.
    QTest::newRow("a port held by another")
        << Notice::portNotOpened(1728, Reason::InUse, {})
        << u"UDP ポート 1728 を開けません。他のプログラムか参加者がこのポートを使っています。"_s
        << u"vorlet: UDP port 1728 cannot be opened: address in use (another program or participant holds it)"_s;
    // 728 lies below 1024, so besides the refusal both texts name the port groups that avoid the
    // limit. The window writes the group numbers in full-width digits, the log in plain ones.
    QTest::newRow("a low port without rights names the groups that avoid it")
        << Notice::portNotOpened(728, Reason::NoRightsBelow1024, {})
        << u"UDP ポート 728 を開けません。権限がありません。1024 未満のポートには特別な権限が要ります。"
           u"ポートＩＤ １～９ ならこの制限はありません。"_s
        << u"vorlet: UDP port 728 cannot be opened: permission denied (ports below 1024 need extra rights; port "
           u"groups 1 to 9 avoid them)"_s;
    // The system's words hold a %1 of their own. They must come out untouched: if they were
    // inserted before another value was filled in by a further arg() call, that %1 would be taken
    // for a place marker and replaced.
    QTest::newRow("another reason is told in the system's words")
        << Notice::portNotOpened(1728, Reason::Other, u"Unknown error %1"_s)
        << u"UDP ポート 1728 を開けません。（Unknown error %1）"_s
        << u"vorlet: UDP port 1728 cannot be opened: Unknown error %1"_s;
    QTest::newRow("not a port") << Notice::portNotOpened(0, Reason::NotAPort, {})
                                << u"UDP ポート 0 を開けません。ポート番号ではありません。"_s
                                << u"vorlet: UDP port 0 cannot be opened: not a port number"_s;
    // The address is free text from the user, so it gets the same test with %3. The two port
    // ranges are handed over as finished strings and must land on the right side: 1728-1730 with
    // the server, 1126-1128 with the clients.
    QTest::newRow("nothing heard: an address holding %3 stays as typed")
        << Notice::neverHeard(u"host%3"_s, 1728, u"1728-1730"_s, u"1126-1128"_s, 10)
        << u"サーバ host%3（UDP ポート 1728）から 10 秒たっても何も届きません。考えられる原因：サーバが起動していない"
           u"／サーバのアドレスが違う／ファイアウォールがこのポートグループの UDP ポート（サーバ 1728-1730、クライアント "
           u"1126-1128）を止めている。"_s
        << u"vorlet: nothing heard from the server host%3 (UDP port 1728) within 10 s of the start: is it started, "
           u"is the address right, does a firewall drop UDP ports 1728-1730 (server) or 1126-1128 (clients)?"_s;
    // It takes the same five arguments as the notice for a server never heard, and the window
    // lists the same three causes. The log differs: it asks whether the server is still running
    // and about the firewall, and no longer whether the address is right.
    QTest::newRow("fallen silent")
        << Notice::fellSilent(u"10.0.0.1"_s, 1728, u"1728-1730"_s, u"1126-1128"_s, 10)
        << u"サーバ 10.0.0.1（UDP ポート 1728）からの受信が 10 秒間途絶えています。考えられる原因：サーバが起動して"
           u"いない／サーバのアドレスが違う／ファイアウォールがこのポートグループの UDP ポート（サーバ 1728-1730、"
           u"クライアント 1126-1128）を止めている。"_s
        << u"vorlet: the server 10.0.0.1 (UDP port 1728) has not been heard for 10 s: is it still running, does a "
           u"firewall drop UDP ports 1728-1730 (server) or 1126-1128 (clients)?"_s;
    // The 5 seconds since the server said so appear in the log alone; the window tells only that
    // it closed and can be heard again.
    QTest::newRow("closed as it said: no firewall advice")
        << Notice::serverClosed(u"10.0.0.1"_s, 1728, 5)
        << u"サーバ 10.0.0.1（UDP ポート 1728）は終了しました。サーバが再び起動すれば、ここでまた受信できます。"_s
        << u"vorlet: the server 10.0.0.1 (UDP port 1728) has closed, as it said 5 s ago; this client hears it again "
           u"as soon as it runs again"_s;
    QTest::newRow("a server name that does not resolve")
        << Notice::serverNotFound(u"nowhere"_s, 1729)
        << u"サーバのアドレス nowhere が見つかりません（名前を引けません）。UDP ポート 1729 へ送れないので、アドレスを確"
           u"かめてください。"_s
        << u"vorlet: the server address nowhere cannot be looked up: nothing reaches UDP port 1729"_s;
    QTest::newRow("a stranger on standard error alone") << Notice::strangerIgnored(u"127.0.0.1"_s, 4000) << QString()
                                                        << u"vorlet: ignored a datagram from 127.0.0.1:4000, not from the server"_s;
    // A log shown in part is told by two kinds of notice. logNotWhole() speaks in the window and
    // leaves standard error empty; logDamaged(), logLossy(), logCut() and their like, further
    // down, do the reverse and carry the counts and paths. Without an argument the text promises
    // that the original is kept as chatlog.bak; the next rows go through the other outcomes for
    // the earlier log.
    QTest::newRow("a log shown in part, in the window alone")
        << Notice::logNotWhole()
        << u"chatlog.txt の記録を全部は表示できませんでした。元のファイルは終了時に chatlog.bak として残します。"_s
        << QString();
    QTest::newRow("a log shown in part, left alone: the list goes to a new file")
        << Notice::logNotWhole(Notice::EarlierLog::LeftAlone)
        << u"chatlog.txt の記録を全部は表示できませんでした。chatlog.txt はそのまま残し、"
           u"今回の記録は終了時に別のファイル（chatlog-日付-時刻.txt）に保存します。"_s
        << QString();
    QTest::newRow("a log shown in part in a folder that takes no new file: nothing saved")
        << Notice::logNotWhole(Notice::EarlierLog::NothingSaved)
        << u"chatlog.txt の記録を全部は表示できませんでした。chatlog.txt はそのまま残しますが、"
           u"このフォルダには新しいファイルを作れないため、今回の記録は保存されません。"_s
        << QString();
    QTest::newRow("a log that reads whole shown in part: what the list lacks goes to chatlog.bak")
        << Notice::logNotWhole(Notice::EarlierLog::AddedToBak)
        << u"chatlog.txt の記録を全部は表示できませんでした。表示しきれない古い記録は、"
           u"終了時に chatlog.bak の末尾に加えて残します。"_s
        << QString();
    // The window and the log both name the limit of 64 MiB but no count of lines; the count has
    // its own notice, runLinesLost(), in the next row.
    QTest::newRow("this run's lines past what is kept of them, once")
        << Notice::runLinesNotKept()
        << u"一覧からあふれた今回の行が 64 MiB を超えました。今回の古い行から順に、どのファイルにも残りません。"_s
        << u"vorlet: this run's lines that left the list passed 64 MiB: its oldest are no longer kept"_s;
    QTest::newRow("how many of this run's lines were not kept, on standard error alone")
        << Notice::runLinesLost(1234) << QString()
        << u"vorlet: 1234 of this run's oldest lines were not kept: its lines that left the list passed 64 MiB"_s;
    // texts() compares the window text as it stands, so a path in it has to be converted here. The
    // log texts need no such step.
    QTest::newRow("an earlier run's list beside the log, in the window alone")
        << Notice::listElsewhere(u"/f/chatlog-20260305-123456.txt"_s)
        << u"前回の記録は chatlog.txt ではなく %1 に保存されています。"_s.arg(
               QDir::toNativeSeparators(u"/f/chatlog-20260305-123456.txt"_s))
        << QString();
    // Gives a path the separators the window text will show; on Linux it returns the path
    // unchanged. The rows below use it for log texts too, where it is harmless: texts() converts
    // the whole log text again, and a second conversion changes nothing.
    const auto n = [](const QString &path) { return QDir::toNativeSeparators(path); };
    // The adjacent literals are joined before _s and arg() apply, so the markers may stand in any
    // piece of them. The two-argument arg() fills %1 and %2 in one pass, which leaves any marker
    // inside an inserted path alone.
    QTest::newRow("a second copy in the folder: who holds the lock, and the platform's example")
        << Notice::folderInUse(u"/f"_s, u"/f/vorlet.lock"_s, 4242, u"neko"_s, u"vorlet --folder vorlet2"_s)
        << u"このフォルダ（%1）は、すでに起動している vorlet（プロセス 4242、ユーザー neko）が使っています（%2）。"
           u"同じフォルダで二つ目を起動すると、互いの記録を上書きしてしまいます。二つ目を起動するには、"
           u"別のフォルダを指定してください（例：vorlet --folder vorlet2）。"_s.arg(n(u"/f"_s), n(u"/f/vorlet.lock"_s))
        << u"vorlet: another copy of the program (process 4242 of the user neko) uses the folder %1 and holds %2; "
           u"to run a second one, give it a folder of its own: vorlet --folder vorlet2"_s.arg(
               n(u"/f"_s), n(u"/f/vorlet.lock"_s));
    // With process 0 and no user name, the bracket that names the holder disappears from both
    // texts. The %USERPROFILE% of the example passes through arg() unharmed, because a place
    // marker needs a digit after the percent sign and here a letter or a backslash follows.
    QTest::newRow("a second copy whose lock holds no words: the Windows example")
        << Notice::folderInUse(u"/f"_s, u"/f/vorlet.lock"_s, 0, {}, u"vorlet.exe --folder \"%USERPROFILE%\\Vorlet 2\""_s)
        << u"このフォルダ（%1）は、すでに起動している vorlet が使っています（%2）。"
           u"同じフォルダで二つ目を起動すると、互いの記録を上書きしてしまいます。二つ目を起動するには、"
           u"別のフォルダを指定してください（例：vorlet.exe --folder \"%USERPROFILE%\\Vorlet 2\"）。"_s.arg(
               n(u"/f"_s), n(u"/f/vorlet.lock"_s))
        << u"vorlet: another copy of the program uses the folder %1 and holds %2; to run a second one, give it a "
           u"folder of its own: vorlet.exe --folder \"%USERPROFILE%\\Vorlet 2\""_s.arg(n(u"/f"_s), n(u"/f/vorlet.lock"_s));
    // This call takes a process number but no user, so the bracket holds the number alone. The
    // advice to choose another folder is the same as for a lock of the present version.
    QTest::newRow("an older version's lock whose process runs")
        << Notice::folderUsedByOlder(u"/f"_s, u"/f/vorlet.lock"_s, 77, u"vorlet --folder vorlet2"_s)
        << u"このフォルダ（%1）は、このコンピュータで動いている古い版の vorlet（プロセス 77）が使っています（%2）。"
           u"同じフォルダで二つ目を起動すると、互いの記録を上書きしてしまいます。二つ目を起動するには、"
           u"別のフォルダを指定してください（例：vorlet --folder vorlet2）。"_s.arg(n(u"/f"_s), n(u"/f/vorlet.lock"_s))
        << u"vorlet: an older version of the program (process 77, still running on this host) uses the folder %1, "
           u"as its lock %2 says; to run a second one, give it a folder of its own: vorlet --folder vorlet2"_s.arg(
               n(u"/f"_s), n(u"/f/vorlet.lock"_s));
    // %2 occurs twice in each text, and arg() replaces both. In the log it even stands before %1:
    // the number decides which value goes where, not the position, so the folder stays the first
    // argument.
    QTest::newRow("a lock of another host: its name, the lock's path and the advice to delete it")
        << Notice::folderUsedOnHost(u"/f"_s, u"/f/vorlet.lock"_s, u"tora"_s, u"vorlet --folder vorlet2"_s)
        << u"このフォルダ（%1）は、別のコンピュータ tora の vorlet が使っていると %2 に記録されています。"
           u"そのコンピュータの vorlet がもう動いていなければ、%2 を削除してください。今すぐ起動するには、"
           u"別のフォルダを指定してください（例：vorlet --folder vorlet2）。"_s.arg(n(u"/f"_s), n(u"/f/vorlet.lock"_s))
        << u"vorlet: %2 says that a copy of the program on the host tora uses the folder %1; if that copy no longer "
           u"runs, delete %2; to run one now, give it a folder of its own: vorlet --folder vorlet2"_s.arg(
               n(u"/f"_s), n(u"/f/vorlet.lock"_s));
    // The lock's path is needed twice again, once to name the lock and once to say what may be
    // deleted. The owner's name comes out in both texts, as it is that user or an administrator
    // who is told to delete it.
    QTest::newRow("another user's lock: its path and owner")
        << Notice::lockNotOpened(u"/f"_s, u"/f/vorlet.lock"_s, u"root"_s, u"vorlet --folder vorlet2"_s)
        << u"このフォルダ（%1）のロック %2 はユーザー root のもので、このユーザーでは開けません。"
           u"そのユーザーの vorlet がこのフォルダを使っているかもしれません。動いていなければ、"
           u"そのユーザーか管理者が %2 を削除してください。今すぐ起動するには、別のフォルダを指定してください"
           u"（例：vorlet --folder vorlet2）。"_s.arg(n(u"/f"_s), n(u"/f/vorlet.lock"_s))
        << u"vorlet: the lock %2 belongs to the user root, and this user may not open it: a copy of the program "
           u"that user started may use the folder %1; if none runs, that user or an administrator may delete %2; "
           u"to run one now, give it a folder of its own: vorlet --folder vorlet2"_s.arg(
               n(u"/f"_s), n(u"/f/vorlet.lock"_s));
    QTest::newRow("a FIFO at the lock's name, set aside, on standard error alone")
        << Notice::lockSetAside(u"/f/vorlet.lock"_s, Notice::Standing::Fifo, u"/f/vorlet-aside.lock"_s) << QString()
        << u"vorlet: %1 was a FIFO, not a lock the program makes; set it aside as %2 and made a new lock"_s.arg(
               n(u"/f/vorlet.lock"_s), n(u"/f/vorlet-aside.lock"_s));
    // Here %1 is the lock and %2 the folder, the reverse of the folder rows above, so the two
    // values cannot be copied over from there in the same order.
    QTest::newRow("a folder at the lock's name that cannot be moved: the run goes on without a lock")
        << Notice::lockInTheWay(u"/f"_s, u"/f/vorlet.lock"_s, Notice::Standing::Folder, u"Permission denied"_s)
        << QString()
        << u"vorlet: %1 is a folder and could not be set aside (Permission denied); running without the lock, so a "
           u"second copy started with the folder %2 would not be stopped"_s.arg(n(u"/f/vorlet.lock"_s), n(u"/f"_s));
    // The second argument changes the opening: instead of saying that the log was shown in part,
    // the text says that it is a symbolic link and was not read. What becomes of this run's list
    // still follows from the first argument, as the next row shows with NothingSaved.
    QTest::newRow("chatlog.txt a link: not read, the list goes to a new file")
        << Notice::logNotWhole(Notice::EarlierLog::LeftAlone, Notice::Standing::Link)
        << u"chatlog.txt はシンボリックリンクなので、読み込まずにそのまま残します。"
           u"今回の記録は終了時に別のファイル（chatlog-日付-時刻.txt）に保存します。"_s
        << QString();
    QTest::newRow("chatlog.txt a link in a folder that takes no new file: nothing saved")
        << Notice::logNotWhole(Notice::EarlierLog::NothingSaved, Notice::Standing::Link)
        << u"chatlog.txt はシンボリックリンクなので、読み込まずにそのまま残します。"
           u"このフォルダには新しいファイルを作れないため、今回の記録は保存されません。"_s
        << QString();
    // The log gives the pattern yyyyMMdd-hhmmss where the window says 日付-時刻. A name such as
    // chatlog-20260305-123456.txt in the other rows follows it: eight digits, a dash, six digits.
    QTest::newRow("chatlog.txt a link, on standard error")
        << Notice::logIsLink(u"/f/chatlog.txt"_s, Notice::EarlierLog::LeftAlone) << QString()
        << u"vorlet: %1 is a symbolic link, which the program neither reads nor writes through; the list starts "
           u"empty, and the link is left as it is, and the list goes to a new file (chatlog-yyyyMMdd-hhmmss.txt) "
           u"when it is next saved"_s.arg(n(u"/f/chatlog.txt"_s));
    // The factory takes the new file first and the link second, while the sentence names the link
    // first; hence the arg() call lists them the other way round.
    QTest::newRow("the list saved beside a link")
        << Notice::listSavedBesideLink(u"/f/chatlog-20260305-123456.txt"_s, u"/f/chatlog.txt"_s) << QString()
        << u"vorlet: %1 is a symbolic link, which the program does not write through; the list was saved to %2, "
           u"and the link is left as it was"_s.arg(n(u"/f/chatlog.txt"_s), n(u"/f/chatlog-20260305-123456.txt"_s));
    QTest::newRow("chatlog.bak a link, moved as a link")
        << Notice::bakLinkMovedAside(u"/f/chatlog.bak"_s, u"/f/chatlog-20260305-123456.bak"_s) << QString()
        << u"vorlet: %1 is a symbolic link; moved the link, as it is, to %2, so that a new %1 can be made"_s.arg(
               n(u"/f/chatlog.bak"_s), n(u"/f/chatlog-20260305-123456.bak"_s));
    // The arguments are the name wanted, what stands there, and the name used instead. Both texts
    // carry both paths, so the user can find the export under its other name, here 20260305-2.txt.
    QTest::newRow("an export whose name is a link goes to the next name, said in the window")
        << Notice::exportElsewhere(u"/f/20260305.txt"_s, Notice::Standing::Link, u"/f/20260305-2.txt"_s)
        << u"%1 はシンボリックリンクなので書き込まず、一覧を %2 に書き出しました。"_s.arg(
               n(u"/f/20260305.txt"_s), n(u"/f/20260305-2.txt"_s))
        << u"vorlet: %1 is a symbolic link, which the program does not write through; the list was exported to "
           u"%2"_s.arg(n(u"/f/20260305.txt"_s), n(u"/f/20260305-2.txt"_s));
    // The window names the file by its bare name and only the log gives the full path, so the
    // window text needs no conversion. The row for choices that could not be saved works the same
    // way.
    QTest::newRow("iplist.txt a link: the choices are not kept")
        << Notice::settingsNotKept(u"/f/iplist.txt"_s)
        << u"iplist.txt はシンボリックリンクなので、読み込むだけで書き換えません。"
           u"ここで選んだ内容は次回の起動に残りません。"_s
        << u"vorlet: %1 is a symbolic link: the choices are read from it, but never written through it, so the "
           u"choices made now are not kept for the next start"_s.arg(n(u"/f/iplist.txt"_s));
    // This row and the next tell the two outcomes for a leftover temporary: removed when its
    // entries are all in other files, kept under a new name when some are found nowhere else.
    QTest::newRow("a leftover temporary whose entries are elsewhere")
        << Notice::leftoverRemoved(u"/f/.chatlog.txt.vorlet-Ab12Cd"_s) << QString()
        << u"vorlet: removed %1, left by a write that never ended: every entry it holds is in another file of the "
           u"folder"_s.arg(n(u"/f/.chatlog.txt.vorlet-Ab12Cd"_s));
    QTest::newRow("a leftover temporary kept as a backup")
        << Notice::leftoverKept(u"/f/.chatlog.txt.vorlet-Ab12Cd"_s, u"/f/chatlog-20260305-123456.txt"_s)
        << QString()
        << u"vorlet: %1, left by a write that never ended, holds entries found in no other file; kept it as %2"_s.arg(
               n(u"/f/.chatlog.txt.vorlet-Ab12Cd"_s), n(u"/f/chatlog-20260305-123456.txt"_s));
    QTest::newRow("no lock in the folder, on standard error alone")
        << Notice::folderNotLocked(u"/f"_s, u"permission denied"_s) << QString()
        << u"vorlet: no lock could be made in /f (permission denied); running without it, so a second copy started "
           u"with this folder would not be stopped"_s;
    // The folder is called f%2, and the expected text is written out whole for that reason: put
    // through arg(), the %2 of the path itself would be taken for a marker.
    QTest::newRow("a damaged log: a path holding %2 stays as it is")
        << Notice::logDamaged(u"/f%2/chatlog.txt"_s, 3, u"/f%2/chatlog.bak"_s) << QString()
        << u"vorlet: /f%2/chatlog.txt holds a damaged record after 3 entries and was read no further; it is kept as "
           u"/f%2/chatlog.bak when the list is next saved"_s;
    QTest::newRow("a log with foreign bytes") << Notice::logLossy(u"/f/chatlog.txt"_s, 2, u"/f/chatlog.bak"_s)
                                              << QString()
                                              << u"vorlet: /f/chatlog.txt holds 2 entries with bytes that are not code "
                                                 u"page 932, shown as U+FFFD; it is kept as /f/chatlog.bak when the "
                                                 u"list is next saved"_s;
    // The arguments are the entries kept and the entries in the file. With 32767 of 40000, the
    // oldest 7233 are missing from the list; the text gives the two counts and leaves the
    // difference unsaid.
    QTest::newRow("a log longer than the list")
        << Notice::logCut(u"/f/chatlog.txt"_s, 32767, 40000, u"/f/chatlog.bak"_s) << QString()
        << u"vorlet: the list keeps the newest 32767 of the 40000 entries of /f/chatlog.txt; the file is kept as "
           u"/f/chatlog.bak when the list is next saved"_s;
    // The first half of the sentence equals that of the plain damaged log; the last argument
    // replaces only the ending. The chatlog.bak path is still passed in but must not appear, as no
    // such file is promised.
    QTest::newRow("a damaged log whose folder allows no chatlog.bak")
        << Notice::logDamaged(u"/f/chatlog.txt"_s, 3, u"/f/chatlog.bak"_s, Notice::EarlierLog::LeftAlone) << QString()
        << u"vorlet: /f/chatlog.txt holds a damaged record after 3 entries and was read no further; it is left as "
           u"it is, and the list goes to a new file (chatlog-yyyyMMdd-hhmmss.txt) when it is next saved"_s;
    QTest::newRow("a log longer than the list that reads whole")
        << Notice::logCut(u"/f/chatlog.txt"_s, 32767, 40000, u"/f/chatlog.bak"_s, Notice::EarlierLog::AddedToBak)
        << QString()
        << u"vorlet: the list keeps the newest 32767 of the 40000 entries of /f/chatlog.txt; the entries the list "
           u"does not hold are added to /f/chatlog.bak when the list is next saved"_s;
    // 16777216 is 2 to the 24th and is printed without digit grouping. The count of 1 gives
    // "entry", while "each cut" stays as it would be for several.
    QTest::newRow("a log with entries longer than the list holds")
        << Notice::logLong(u"/f/chatlog.txt"_s, 1, 16777216, u"/f/chatlog.bak"_s) << QString()
        << u"vorlet: /f/chatlog.txt holds 1 entry longer than the list holds, each cut to its first 16777216 "
           u"characters; it is kept as /f/chatlog.bak when the list is next saved"_s;
    QTest::newRow("a log longer than the list, in a folder that takes no new file")
        << Notice::logCut(u"/f/chatlog.txt"_s, 32767, 40000, u"/f/chatlog.bak"_s, Notice::EarlierLog::NothingSaved)
        << QString()
        << u"vorlet: the list keeps the newest 32767 of the 40000 entries of /f/chatlog.txt; the file is left as it "
           u"is, and since no new file can be made beside it, the list of this run is not saved"_s;
    QTest::newRow("an unreadable log")
        << Notice::logUnreadable(u"/f/chatlog.txt"_s, u"not a regular file"_s, u"/f/chatlog.bak"_s) << QString()
        << u"vorlet: could not read /f/chatlog.txt: not a regular file; the list starts empty, and the file is not "
           u"replaced unless it can first be kept as /f/chatlog.bak"_s;
    // Together with the next row this pins the grammar for several entries and for one. With 2 the
    // text has "entries", "their" and "shows them"; with 1 it has "entry", "its" and "shows the
    // entry", so more than the noun changes.
    QTest::newRow("text after a closing quote: the entries are shown, what followed is not")
        << Notice::logQuoteCut(u"/f/chatlog.txt"_s, 2, u"/f/chatlog.bak"_s) << QString()
        << u"vorlet: /f/chatlog.txt holds 2 entries with text after their closing quote; the list shows them without "
           u"that text; it is kept as /f/chatlog.bak when the list is next saved"_s;
    QTest::newRow("one entry is one entry")
        << Notice::logQuoteCut(u"/f/chatlog.txt"_s, 1, u"/f/chatlog.bak"_s) << QString()
        << u"vorlet: /f/chatlog.txt holds 1 entry with text after its closing quote; the list shows the entry without "
           u"that text; it is kept as /f/chatlog.bak when the list is next saved"_s;
    QTest::newRow("one damaged after one entry")
        << Notice::logDamaged(u"/f/chatlog.txt"_s, 1, u"/f/chatlog.bak"_s) << QString()
        << u"vorlet: /f/chatlog.txt holds a damaged record after 1 entry and was read no further; it is kept as "
           u"/f/chatlog.bak when the list is next saved"_s;
    // The reason is itself a sentence part made elsewhere, so it too may hold a marker. It stands
    // between two paths, and its %2 must not be filled with the second one.
    QTest::newRow("a log kept aside: a reason holding %2 stays as it is")
        << Notice::logKeptAside(u"/f/a"_s, u"3 of its 5 entries %2"_s, u"/f/b"_s) << QString()
        << u"vorlet: /f/a is not in the list whole (3 of its 5 entries %2); kept it as /f/b"_s;
    QTest::newRow("a log not kept aside")
        << Notice::logNotKeptAside(u"/f/a"_s, u"why"_s, u"/f/b"_s, u"No space"_s) << QString()
        << u"vorlet: /f/a is not in the list whole (why) and could not be kept as /f/b: No space"_s;
    QTest::newRow("a backup holding what no other file does")
        << Notice::bakMovedAside(u"/f/chatlog.bak"_s, u"4 entries found in no other file"_s, u"/f/c.bak"_s)
        << QString()
        << u"vorlet: /f/chatlog.bak holds what no other file does (4 entries found in no other file); moved it to "
           u"/f/c.bak"_s;
    // Unlike the row before, the reason here is that the backup cannot be read to its end, and the
    // text adds that a new one begins.
    QTest::newRow("a backup that does not read whole moves aside")
        << Notice::bakSetAside(u"/f/chatlog.bak"_s, u"a damaged record after 3 entries"_s, u"/f/c.bak"_s)
        << QString()
        << u"vorlet: /f/chatlog.bak does not read whole (a damaged record after 3 entries); moved it to /f/c.bak, "
           u"and a new one begins"_s;
    // The two counts differ on purpose of the check: 5 belongs to chatlog.txt and 7 to this run's
    // lines, so exchanging them would fail the comparison.
    QTest::newRow("entries added to the backup: a path holding %2 stays as it is")
        << Notice::entriesAdded(u"/f%2/chatlog.bak"_s, 5, 7) << QString()
        << u"vorlet: added to /f%2/chatlog.bak the entries found in no other file: 5 of chatlog.txt that the list "
           u"no longer holds, 7 of this run's lines that left the list"_s;
    QTest::newRow("entries not added to the backup")
        << Notice::entriesNotAdded(u"/f/chatlog.bak"_s, u"/f/chatlog.txt"_s, u"No space"_s) << QString()
        << u"vorlet: the entries found in no other file could not be added to /f/chatlog.bak: No space; "
           u"/f/chatlog.txt is left as it was"_s;
    QTest::newRow("the list saved beside the log") << Notice::listSavedAside(u"/f/x.txt"_s, u"/f/chatlog.txt"_s)
                                                   << QString()
                                                   << u"vorlet: the list was saved to /f/x.txt; /f/chatlog.txt is left as it was"_s;
    QTest::newRow("the list lost") << Notice::listLost(u"/f"_s) << QString()
                                   << u"vorlet: the list of this run was lost: no file could be written in /f"_s;
    QTest::newRow("no date to export under") << Notice::noExportDate() << QString()
                                             << u"vorlet: no export of the list: the date is not valid"_s;
    // Japanese counts with 件 whatever the number, so between this row and the next only the number
    // changes in the window, while the log switches from "1 entry" to "32767 entries".
    QTest::newRow("lines back from the journal: one")
        << Notice::journalRecovered(1)
        << u"前回は正しく終了しなかったため、記録 1 件を chatlog.journal から戻し、chatlog.txt に保存しました。"_s
        << u"vorlet: the last run did not end by its close; chatlog.journal gave back 1 entry of it, now saved in "
           u"chatlog.txt"_s;
    QTest::newRow("lines back from the journal: many")
        << Notice::journalRecovered(32767)
        << u"前回は正しく終了しなかったため、記録 32767 件を chatlog.journal から戻し、chatlog.txt に保存しました。"_s
        << u"vorlet: the last run did not end by its close; chatlog.journal gave back 32767 entries of it, now saved "
           u"in chatlog.txt"_s;
    // The window text goes through arg() for its path, the log text does not, because texts()
    // converts that one as a whole.
    QTest::newRow("the journal not written")
        << Notice::journalNotWritten(u"/f/chatlog.journal"_s, u"No space left on device"_s)
        << u"記録を %1 に書き込めません（No space left on device）。書き込めるようになるまで、"
           u"プログラムが正しく終了しないとその間の記録は失われます。"_s.arg(
               QDir::toNativeSeparators(u"/f/chatlog.journal"_s))
        << u"vorlet: could not write /f/chatlog.journal: No space left on device; until it can be written, the lines "
           u"that join the list are in no file before the close"_s;
    QTest::newRow("a journal of another chatlog.txt kept aside")
        << Notice::journalKeptAside(u"/f/chatlog.journal"_s, u"/f/chatlog-20260305-123456.journal"_s) << QString()
        << u"vorlet: /f/chatlog.journal extends an earlier chatlog.txt and holds entries no other file does; kept it "
           u"as /f/chatlog-20260305-123456.journal"_s;
    QTest::newRow("a file not written") << Notice::fileNotWritten(u"/f/x"_s, u"Disk full"_s) << QString()
                                        << u"vorlet: could not write /f/x: Disk full"_s;
    // The numbers have to agree: 65510 bytes less the 3 too many is 65507, the most a UDP datagram
    // over IPv4 carries (65535 less 20 bytes of IP header and 8 of UDP header). The window gives
    // the limit and the excess, and only the log gives the full size.
    QTest::newRow("a line too long, in both")
        << Notice::lineTooLong(65510, 3)
        << u"発言が長すぎて送れません。１回に送れるのは 65507 バイトまでで、3 バイト超えています。"
           u"入力欄の文はそのまま残っています。"_s
        << u"vorlet: the line was not sent: its datagram would be 65510 bytes, 3 more than the 65507 one can carry; "
           u"it stays in the input box"_s;
    // A client has one place to send to, the server, and the text says so; the server's own notice
    // in the next row speaks of every socket failing. Both end by saying that the typed line is
    // still in the input box.
    QTest::newRow("a line a client could not send, in both")
        << Notice::lineNotSentByClient() << u"発言をサーバへ送れませんでした。入力欄の文はそのまま残っています。"_s
        << u"vorlet: the line was not sent: the send to the server failed; it stays in the input box"_s;
    QTest::newRow("a line no socket of the server could send, in both")
        << Notice::lineNotSentByServer()
        << u"発言をどのソケットからも送れませんでした。入力欄の文はそのまま残っています。"_s
        << u"vorlet: the line was not sent: the send failed on every socket of the server; it stays in the input "
           u"box"_s;
    QTest::newRow("the choices not saved, in both")
        << Notice::settingsNotSaved(u"/f/iplist.txt"_s, u"Permission denied"_s)
        << u"設定を iplist.txt に保存できませんでした。次回の起動では今回の選択が表示されません。"_s
        << u"vorlet: the choices were not saved to /f/iplist.txt: Permission denied"_s;
    QTest::newRow("no id chosen") << Notice::chooseID() << u"ＩＤを選択してください。"_s << QString();
    QTest::newRow("Enter without an address") << Notice::addressMissing() << u"サーバのＩＰを入力してください。"_s
                                              << QString();
    QTest::newRow("Enter without a name") << Notice::nameMissing() << u"名前を入力してください。"_s << QString();
    // The log quotes shutDOwn with its odd capitals, as the datagram in tst_roomnetwork.cpp spells
    // it, so the spelling must not be tidied.
    QTest::newRow("the server ends the room, in both")
        << Notice::serverShutDown() << u"サーバが部屋を閉じました。記録を保存して終了します。"_s
        << u"vorlet: the server ended the room (shutDOwn); the log was saved"_s;
    // A chat line travels as name, ">" and text, a departure as "out", name, ">" and number, a
    // keep-alive from a client as "Hello From ", name, ">" and number. Someone called outTori who
    // typed 3 would send outTori>3, the very bytes that client 3, Tori, sends on leaving.
    QTest::newRow("a name the others would misread")
        << Notice::misreadName()
        << u"「out」または「Hello From」で始まる名前は使えません。この名前の発言は相手に届きません。"_s << QString();
    // This text and that of the folder that cannot be made, next, end in a line break of their
    // own, which the other log texts lack; it is part of the comparison.
    QTest::newRow("a command line not understood") << Notice::usageError(u"Unknown option 'x'."_s) << QString()
                                                   << u"vorlet: Unknown option 'x'.\nTry 'vorlet --help' for more "
                                                      u"information.\n"_s;
    QTest::newRow("a folder that cannot be made") << Notice::folderNotMade(u"/f"_s) << QString()
                                                  << u"vorlet: cannot make the folder /f\n"_s;
    // The arguments are the port, the first port open to ordinary users, the lowest port group
    // that avoids the limit, and the program's path. From group 1 on, the advice offers the range
    // 1 to 9. The path goes into a command for the shell and is expected with forward slashes.
    QTest::newRow("a low port without the right: both ways out, in the window alone")
        << Notice::lowPortNeedsRight(728, 1024, 1, u"/usr/bin/vorlet"_s)
        << u"UDP ポート 728 は、この機械では特別な権限がないと開けません（1024 未満のポート）。"
           u"部屋の全員でポートＩＤを １～９ のどれかに替えるか、管理者（root）が次の行でこのプログラムに権限を与えて"
           u"ください：\nsetcap cap_net_bind_service=ep /usr/bin/vorlet"_s
        << QString();
    // When the lowest usable group is 9, the range shrinks to that single group, and the wording
    // changes from "one of" to the number alone.
    QTest::newRow("a low port where only the last group is ordinary")
        << Notice::lowPortNeedsRight(8128, 9000, 9, u"/opt/v/vorlet"_s)
        << u"UDP ポート 8128 は、この機械では特別な権限がないと開けません（9000 未満のポート）。"
           u"部屋の全員でポートＩＤを ９ に替えるか、管理者（root）が次の行でこのプログラムに権限を与えてください：\n"
           u"setcap cap_net_bind_service=ep /opt/v/vorlet"_s
        << QString();
    // With -1 there is no group to move to, so that advice is dropped and only the setcap line
    // remains. The path holds a space and an apostrophe: it is put in single quotes, and the
    // apostrophe is written by closing the quotes, adding \' and opening them again, which gives
    // '/home/a b/it'\''s/vorlet'. The plain paths in the two rows above stay unquoted.
    QTest::newRow("a low port where no group is ordinary: the right alone, the path quoted for the shell")
        << Notice::lowPortNeedsRight(9728, 10000, -1, u"/home/a b/it's/vorlet"_s)
        << u"UDP ポート 9728 は、この機械では特別な権限がないと開けません（10000 未満のポート）。"
           u"管理者（root）が次の行でこのプログラムに権限を与えてください：\n"
           u"setcap cap_net_bind_service=ep '/home/a b/it'\\''s/vorlet'"_s
        << QString();
}

// Runs once for each row. QCOMPARE returns from the function when it fails, so a wrong window text
// hides whatever the log comparison would have found in the same row.
void tst_Notice::texts()
{
    // The names must equal the column names given in texts_data(), and the types must match too; a
    // mismatch is found only when the test runs, not by the compiler.
    QFETCH(Notice, notice);
    QFETCH(QString, window);
    QFETCH(QString, log);

    // Compared without any conversion of separators, so a row whose window text holds a folder
    // path converts it itself. It also means that the setcap lines must keep the path exactly as
    // it was passed in.
    QCOMPARE(notice.windowText(), window);
    // Paths are told with the system's separators; the rows write them as
    // Linux does.
    QCOMPARE(notice.logText(), QDir::toNativeSeparators(log));
}

// This main creates no application object, so building a Notice and asking for its texts must work
// without one and without an event loop.
QTEST_APPLESS_MAIN(tst_Notice)
#include "tst_notice.moc"
