/*
 * Builds the messages the program gives its user. A static maker function picks the kind and
 * stores the bare facts; the wording is made only when asked for, by windowText() in Japanese for
 * the window and by logText() in English for the log, and either is empty where the kind has no
 * text on that side. Fields such as file_, keptAs_, entries_ and who_ are shared by many kinds and
 * hold different things in each, so a maker function and its cases in both text functions have to
 * be changed together.
 */
#include "notices/notice.h"

#include "core/largestdatagram.h"

#include <QDebug>
#include <QDir>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

// Fills %1 of the two texts that are laid out like command line errors; the other log texts have
// the name written into their patterns.
const QString ProgramName = u"vorlet"_s;

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// %1 the server's address, %2 the port sent to, %3 and %4 the room's server
// and client ports, %5 the seconds of silence.
QString silenceCauses()
{
    // %3 and %4 stay open here. The caller joins this to a pattern of its own first, and silence()
    // then fills the whole text at once.
    return u"考えられる原因：サーバが起動していない／サーバのアドレスが違う／"
           u"ファイアウォールがこのポートグループの UDP ポート（サーバ %3、クライアント %4）を止めている。"_s;
}

// A number in full-width digits, as the setup dialog writes port groups.
QString wide(qint64 number)
{
    QString text = QString::number(number);
    // Shifts each digit by the distance between the two digit rows, so 7 becomes ７ and 12 becomes
    // １２. A minus sign would be shifted to some other character, so the number must not be
    // negative; the one call is made only for a group of 0 or more.
    for (QChar &c : text)
        c = QChar(c.unicode() - u'0' + u'０');
    return text;
}

// A path as a shell line takes it.
QString shellWord(const QString &path)
{
    static const QRegularExpression plain(u"^[A-Za-z0-9/._+-]+$"_s);
    if (plain.match(path).hasMatch())
        return path;
    // Inside single quotes a shell takes everything literally except the quote itself, so each one
    // closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'. An
    // empty path also comes here, since the pattern wants at least one character, and gives ''
    // rather than no word at all.
    return u'\'' + QString(path).replace(u"'"_s, u"'\\''"_s) + u'\'';
}

} // namespace

Notice Notice::portNotOpened(int port, PortReason reason, const QString &detail)
{
    Notice n(Kind::PortNotOpened);
    n.port_ = port;
    n.portReason_ = reason;
    n.reason_ = detail;
    return n;
}

// Fills the fields silence() reads, for both kinds of silence, so that their two patterns can use
// the same place numbers.
Notice Notice::ofSilence(Kind kind, const QString &server, int port, const QString &serverPorts,
                         const QString &clientPorts, int seconds)
{
    Notice n(kind);
    n.address_ = server;
    n.port_ = port;
    n.serverPorts_ = serverPorts;
    n.clientPorts_ = clientPorts;
    n.seconds_ = seconds;
    return n;
}

Notice Notice::neverHeard(const QString &server, int port, const QString &serverPorts, const QString &clientPorts,
                          int seconds)
{
    return ofSilence(Kind::NeverHeard, server, port, serverPorts, clientPorts, seconds);
}

Notice Notice::fellSilent(const QString &server, int port, const QString &serverPorts, const QString &clientPorts,
                          int seconds)
{
    return ofSilence(Kind::FellSilent, server, port, serverPorts, clientPorts, seconds);
}

Notice Notice::serverClosed(const QString &server, int port, int seconds)
{
    Notice n(Kind::ServerClosed);
    n.address_ = server;
    n.port_ = port;
    n.seconds_ = seconds;
    return n;
}

Notice Notice::serverNotFound(const QString &server, int port)
{
    Notice n(Kind::ServerNotFound);
    n.address_ = server;
    n.port_ = port;
    return n;
}

Notice Notice::strangerIgnored(const QString &address, int port)
{
    Notice n(Kind::StrangerIgnored);
    n.address_ = address;
    n.port_ = port;
    return n;
}

// No path is stored, as the window text names chatlog.txt itself. A standing other than File means
// the log was not read at all, and windowText() then words it by what stands there; with File,
// earlier alone chooses the text.
Notice Notice::logNotWhole(EarlierLog earlier, Standing standing)
{
    Notice n(Kind::LogNotWhole);
    n.earlier_ = earlier;
    n.standing_ = standing;
    return n;
}

// keptAs_ is not set, so earlier should be LeftAlone or NothingSaved: for the other two values
// fateOfLog() would name a kept file that is not there to name.
Notice Notice::logIsLink(const QString &file, EarlierLog earlier)
{
    Notice n(Kind::LogIsLink);
    n.file_ = file;
    n.earlier_ = earlier;
    return n;
}

Notice Notice::listSavedBesideLink(const QString &aside, const QString &file)
{
    Notice n(Kind::ListBesideLink);
    n.listAt_ = aside;
    n.file_ = file;
    return n;
}

// Here keptAs_ is where the link itself went, not a copy of what it points to.
Notice Notice::bakLinkMovedAside(const QString &bak, const QString &movedTo)
{
    Notice n(Kind::BakLinkMovedAside);
    n.file_ = bak;
    n.keptAs_ = movedTo;
    return n;
}

Notice Notice::exportElsewhere(const QString &wanted, Standing standing, const QString &at)
{
    Notice n(Kind::ExportElsewhere);
    n.file_ = wanted;
    n.standing_ = standing;
    n.listAt_ = at;
    return n;
}

Notice Notice::settingsNotKept(const QString &file)
{
    Notice n(Kind::SettingsNotKept);
    n.file_ = file;
    return n;
}

Notice Notice::listElsewhere(const QString &file)
{
    Notice n(Kind::ListElsewhere);
    n.file_ = file;
    return n;
}

Notice Notice::logUnreadable(const QString &file, const QString &reason, const QString &keptAs)
{
    Notice n(Kind::LogUnreadable, file, keptAs);
    n.reason_ = reason;
    return n;
}

Notice Notice::logDamaged(const QString &file, qint64 read, const QString &keptAs, EarlierLog earlier)
{
    Notice n(Kind::LogDamaged, file, keptAs, earlier);
    n.entries_ = read;
    return n;
}

Notice Notice::logLossy(const QString &file, qint64 lossy, const QString &keptAs, EarlierLog earlier)
{
    Notice n(Kind::LogLossy, file, keptAs, earlier);
    n.entries_ = lossy;
    return n;
}

// entries_ takes the smaller number and outOf_ the larger: a log of 1200 entries cut to 1000 reads
// "the newest 1000 of the 1200 entries".
Notice Notice::logCut(const QString &file, qint64 kept, qint64 read, const QString &keptAs, EarlierLog earlier)
{
    Notice n(Kind::LogCut, file, keptAs, earlier);
    n.entries_ = kept;
    n.outOf_ = read;
    return n;
}

Notice Notice::logQuoteCut(const QString &file, qint64 cut, const QString &keptAs, EarlierLog earlier)
{
    Notice n(Kind::LogQuoteCut, file, keptAs, earlier);
    n.entries_ = cut;
    return n;
}

// The two numbers differ in kind: entries counts the entries that were too long, most is the
// length in characters that each was cut to.
Notice Notice::logLong(const QString &file, qint64 entries, qint64 most, const QString &keptAs, EarlierLog earlier)
{
    Notice n(Kind::LogLong, file, keptAs, earlier);
    n.entries_ = entries;
    n.characters_ = most;
    return n;
}

// Gives the last clause of a log text: what becomes of the earlier chatlog.txt. The subject is the
// caller's word for the file ("it", "the file", "the link"), so that the clause fits the sentence
// before it; AddedToBak speaks of the entries instead and leaves the subject out.
QString Notice::fateOfLog(const QString &subject) const
{
    switch (earlier_) {
    case EarlierLog::KeptAsBak:
        // Leaves the switch for the return at the end, which also gives the function a result for
        // a value outside the enumeration.
        break;
    case EarlierLog::AddedToBak:
        return u"the entries the list does not hold are added to %1 when the list is next saved"_s.arg(native(keptAs_));
    case EarlierLog::LeftAlone:
        return subject + u" is left as it is, and the list goes to a new file (chatlog-yyyyMMdd-hhmmss.txt) "
                         u"when it is next saved"_s;
    case EarlierLog::NothingSaved:
        return subject + u" is left as it is, and since no new file can be made beside it, the list of this run "
                         u"is not saved"_s;
    }
    // arg() binds tighter than +, so only the literal is searched for %1 and the subject is put in
    // front untouched.
    return subject + u" is kept as %1 when the list is next saved"_s.arg(native(keptAs_));
}

Notice Notice::logKeptAside(const QString &file, const QString &why, const QString &keptAs)
{
    Notice n(Kind::LogKeptAside, file, keptAs);
    n.why_ = why;
    return n;
}

Notice Notice::logNotKeptAside(const QString &file, const QString &why, const QString &keptAs,
                               const QString &reason)
{
    Notice n(Kind::LogNotKeptAside, file, keptAs);
    n.why_ = why;
    n.reason_ = reason;
    return n;
}

Notice Notice::bakMovedAside(const QString &bak, const QString &why, const QString &movedTo)
{
    Notice n(Kind::BakMovedAside, bak, movedTo);
    n.why_ = why;
    return n;
}

// Carries the same facts as bakMovedAside() but says something else: the old file does not read
// whole and a new one begins, where the other says that it holds what no other file does.
Notice Notice::bakSetAside(const QString &bak, const QString &why, const QString &movedTo)
{
    Notice n(Kind::BakSetAside);
    n.file_ = bak;
    n.keptAs_ = movedTo;
    n.why_ = why;
    return n;
}

// Two counts that are not added up: entries_ for those from chatlog.txt, runLines_ for lines of
// this run that had left the list.
Notice Notice::entriesAdded(const QString &bak, qint64 fromLog, qint64 fromRun)
{
    Notice n(Kind::EntriesAdded);
    n.file_ = bak;
    n.entries_ = fromLog;
    n.runLines_ = fromRun;
    return n;
}

Notice Notice::entriesNotAdded(const QString &bak, const QString &file, const QString &reason)
{
    Notice n(Kind::EntriesNotAdded);
    n.file_ = bak;
    // keptAs_ is here the file that is left as it was, not a new place for anything.
    n.keptAs_ = file;
    n.reason_ = reason;
    return n;
}

Notice Notice::runLinesNotKept()
{
    return Notice(Kind::RunLinesNotKept);
}

Notice Notice::runLinesLost(qint64 lines)
{
    Notice n(Kind::RunLinesLost);
    n.runLines_ = lines;
    return n;
}

Notice Notice::listSavedAside(const QString &aside, const QString &file)
{
    Notice n(Kind::ListSavedAside);
    n.file_ = file;
    n.listAt_ = aside;
    return n;
}

Notice Notice::listLost(const QString &folder)
{
    Notice n(Kind::ListLost);
    n.file_ = folder;
    return n;
}

Notice Notice::noExportDate()
{
    return Notice(Kind::NoExportDate);
}

Notice Notice::journalRecovered(qint64 entries)
{
    Notice n(Kind::JournalRecovered);
    n.entries_ = entries;
    return n;
}

Notice Notice::journalNotWritten(const QString &file, const QString &reason)
{
    Notice n(Kind::JournalNotWritten);
    n.file_ = file;
    n.reason_ = reason;
    return n;
}

Notice Notice::journalKeptAside(const QString &file, const QString &keptAs)
{
    Notice n(Kind::JournalKeptAside);
    n.file_ = file;
    n.keptAs_ = keptAs;
    return n;
}

Notice Notice::fileNotWritten(const QString &file, const QString &reason)
{
    Notice n(Kind::FileNotWritten);
    n.file_ = file;
    n.reason_ = reason;
    return n;
}

// The holder may be known only in part: a pid of 0 or less leaves out both process and user, and
// an empty user leaves out the user alone.
Notice Notice::folderInUse(const QString &folder, const QString &lock, qint64 pid, const QString &user,
                           const QString &example)
{
    Notice n(Kind::FolderInUse);
    n.file_ = folder;
    n.lock_ = lock;
    n.who_ = user;
    n.pid_ = pid;
    n.example_ = example;
    return n;
}

Notice Notice::folderNotLocked(const QString &folder, const QString &reason)
{
    Notice n(Kind::FolderNotLocked);
    n.file_ = folder;
    n.reason_ = reason;
    return n;
}

// The program's path goes to file_, from which windowText() makes the setcap line. A negative
// firstFreeGroup means that there is no port group to change to, and that advice is then left out.
Notice Notice::lowPortNeedsRight(int port, int firstOrdinary, int firstFreeGroup, const QString &program)
{
    Notice n(Kind::LowPortNeedsRight);
    n.file_ = program;
    n.group_ = firstFreeGroup;
    n.port_ = port;
    n.firstOrdinary_ = firstOrdinary;
    return n;
}

QString Notice::programTitle()
{
    return u"Vorlet"_s;
}

Notice Notice::folderUsedByOlder(const QString &folder, const QString &lock, qint64 pid, const QString &example)
{
    Notice n(Kind::FolderUsedByOlder);
    n.file_ = folder;
    n.lock_ = lock;
    n.pid_ = pid;
    n.example_ = example;
    return n;
}

// who_ holds the host here, where folderInUse() puts a user's name in it.
Notice Notice::folderUsedOnHost(const QString &folder, const QString &lock, const QString &host,
                                const QString &example)
{
    Notice n(Kind::FolderUsedOnHost);
    n.file_ = folder;
    n.lock_ = lock;
    n.who_ = host;
    n.example_ = example;
    return n;
}

Notice Notice::lockNotOpened(const QString &folder, const QString &lock, const QString &owner,
                             const QString &example)
{
    Notice n(Kind::LockNotOpened);
    n.file_ = folder;
    n.lock_ = lock;
    n.who_ = owner;
    n.example_ = example;
    return n;
}

// The lock's path goes to file_ and lock_ stays unset, as the text names no folder. lockInTheWay()
// needs both, so there file_ is the folder and lock_ the lock.
Notice Notice::lockSetAside(const QString &lock, Standing standing, const QString &to)
{
    Notice n(Kind::LockSetAside);
    n.file_ = lock;
    n.keptAs_ = to;
    n.standing_ = standing;
    return n;
}

Notice Notice::lockInTheWay(const QString &folder, const QString &lock, Standing standing, const QString &reason)
{
    Notice n(Kind::LockInTheWay);
    n.file_ = folder;
    n.lock_ = lock;
    n.reason_ = reason;
    n.standing_ = standing;
    return n;
}

Notice Notice::leftoverRemoved(const QString &temporary)
{
    Notice n(Kind::LeftoverRemoved);
    n.file_ = temporary;
    return n;
}

Notice Notice::leftoverKept(const QString &temporary, const QString &keptAs)
{
    Notice n(Kind::LeftoverKept);
    n.file_ = temporary;
    n.keptAs_ = keptAs;
    return n;
}

// The phrases carry their own article so that they fit after "is" or "was" in the log texts. Other
// leaves the switch for the general phrase at the end, as would a value outside the enumeration.
QString Notice::standingInWords(Standing standing)
{
    switch (standing) {
    case Standing::Nothing:
        return u"missing"_s;
    case Standing::File:
        return u"a regular file"_s;
    case Standing::Link:
        return u"a symbolic link"_s;
    case Standing::Folder:
        return u"a folder"_s;
    case Standing::Fifo:
        return u"a FIFO"_s;
    case Standing::Device:
        return u"a device"_s;
    case Standing::Other:
        break;
    }
    return u"neither a regular file nor a folder"_s;
}

// The same cases as standingInWords(), as nouns that fit before なので in the window texts. A new
// Standing needs a phrase in both.
QString Notice::standingInWindowWords(Standing standing)
{
    switch (standing) {
    case Standing::Nothing:
        return u"存在しないファイル"_s;
    case Standing::File:
        return u"通常のファイル"_s;
    case Standing::Link:
        return u"シンボリックリンク"_s;
    case Standing::Folder:
        return u"フォルダ"_s;
    case Standing::Fifo:
        return u"FIFO（名前付きパイプ）"_s;
    case Standing::Device:
        return u"デバイス"_s;
    case Standing::Other:
        break;
    }
    return u"通常のファイルではないもの"_s;
}

// The two numbers must agree, and nothing here checks it: logText() says that bytes is over more
// than LargestDatagram, so over has to be bytes less that limit.
Notice Notice::lineTooLong(qint64 bytes, qint64 over)
{
    Notice n(Kind::LineTooLong);
    n.bytes_ = bytes;
    n.over_ = over;
    return n;
}

Notice Notice::lineNotSentByClient()
{
    return Notice(Kind::LineNotSentByClient);
}

Notice Notice::lineNotSentByServer()
{
    return Notice(Kind::LineNotSentByServer);
}

Notice Notice::settingsNotSaved(const QString &file, const QString &reason)
{
    Notice n(Kind::SettingsNotSaved);
    n.file_ = file;
    n.reason_ = reason;
    return n;
}

Notice Notice::chooseID()
{
    return Notice(Kind::ChooseID);
}

Notice Notice::addressMissing()
{
    return Notice(Kind::AddressMissing);
}

Notice Notice::nameMissing()
{
    return Notice(Kind::NameMissing);
}

Notice Notice::misreadName()
{
    return Notice(Kind::MisreadName);
}

Notice Notice::serverShutDown()
{
    return Notice(Kind::ServerShutDown);
}

Notice Notice::usageError(const QString &text)
{
    Notice n(Kind::UsageError);
    n.reason_ = text;
    return n;
}

Notice Notice::folderNotMade(const QString &folder)
{
    Notice n(Kind::FolderNotMade);
    n.file_ = folder;
    return n;
}

// One pass of arg(), so that an address holding "%3" stays as typed.
QString Notice::silence(const QString &pattern) const
{
    // Places are filled by number, not by their order in the text, so a pattern may put %5 before
    // %3 or leave one out.
    return pattern.arg(address_, QString::number(port_), serverPorts_, clientPorts_, QString::number(seconds_));
}

// Gives the Japanese text for the window, or an empty string for a kind that belongs to the log
// alone. The switch has no default, so a compiler that checks enumerations can point out a new
// kind that was given no case.
QString Notice::windowText() const
{
    switch (kind_) {
    case Kind::PortNotOpened: {
        QString why;
        switch (portReason_) {
        case PortReason::NotAPort:
            why = u"ポート番号ではありません。"_s;
            break;
        case PortReason::NoRightsBelow1024:
            why = u"権限がありません。1024 未満のポートには特別な権限が要ります。"
                  u"ポートＩＤ １～９ ならこの制限はありません。"_s;
            break;
        case PortReason::NoRights:
            why = u"権限がありません。"_s;
            break;
        case PortReason::InUse:
            why = u"他のプログラムか参加者がこのポートを使っています。"_s;
            break;
        case PortReason::Other:
            // The system's own words are used as they came, in brackets, since no fixed sentence
            // fits them.
            why = u"（"_s + reason_ + u"）"_s;
            break;
        }
        // The reason is joined on after arg() has run, so a % inside the system's words is not
        // taken for a place.
        return u"UDP ポート %1 を開けません。"_s.arg(port_) + why;
    }
    case Kind::NeverHeard:
        // The causes are joined to the pattern before silence() runs; added afterwards, their %3
        // and %4 would stay in the text unfilled.
        return silence(u"サーバ %1（UDP ポート %2）から %5 秒たっても何も届きません。"_s + silenceCauses());
    case Kind::FellSilent:
        return silence(u"サーバ %1（UDP ポート %2）からの受信が %5 秒間途絶えています。"_s + silenceCauses());
    case Kind::ServerClosed:
        return u"サーバ %1（UDP ポート %2）は終了しました。サーバが再び起動すれば、ここでまた受信できます。"_s.arg(
            address_, QString::number(port_));
    case Kind::ServerNotFound:
        return u"サーバのアドレス %1 が見つかりません（名前を引けません）。UDP ポート %2 へ送れないので、"
               u"アドレスを確かめてください。"_s.arg(address_, QString::number(port_));
    case Kind::LogNotWhole:
        // Something other than a regular file was not read at all, so this comes before the texts
        // that say the records could not all be shown.
        if (standing_ != Standing::File) {
            const QString left = u"chatlog.txt は%1なので、読み込まずにそのまま残します。"_s.arg(
                standingInWindowWords(standing_));
            if (earlier_ == EarlierLog::NothingSaved)
                return left + u"このフォルダには新しいファイルを作れないため、今回の記録は保存されません。"_s;
            // Every value of earlier_ but NothingSaved comes here, so for a link or a folder the
            // text promises a new file even where KeptAsBak was passed.
            return left + u"今回の記録は終了時に別のファイル（chatlog-日付-時刻.txt）に保存します。"_s;
        }
        switch (earlier_) {
        case EarlierLog::KeptAsBak:
            // The text for KeptAsBak stands after the switch.
            break;
        case EarlierLog::LeftAlone:
            return u"chatlog.txt の記録を全部は表示できませんでした。chatlog.txt はそのまま残し、"
                   u"今回の記録は終了時に別のファイル（chatlog-日付-時刻.txt）に保存します。"_s;
        case EarlierLog::NothingSaved:
            return u"chatlog.txt の記録を全部は表示できませんでした。chatlog.txt はそのまま残しますが、"
                   u"このフォルダには新しいファイルを作れないため、今回の記録は保存されません。"_s;
        case EarlierLog::AddedToBak:
            return u"chatlog.txt の記録を全部は表示できませんでした。表示しきれない古い記録は、"
                   u"終了時に chatlog.bak の末尾に加えて残します。"_s;
        }
        return u"chatlog.txt の記録を全部は表示できませんでした。元のファイルは終了時に chatlog.bak として残します。"_s;
    case Kind::JournalRecovered:
        return u"前回は正しく終了しなかったため、記録 %1 件を chatlog.journal から戻し、chatlog.txt に保存しました。"_s.arg(
            entries_);
    case Kind::JournalNotWritten:
        return u"記録を %1 に書き込めません（%2）。書き込めるようになるまで、プログラムが正しく終了しないと"
               u"その間の記録は失われます。"_s.arg(native(file_), reason_);
    case Kind::ListElsewhere:
        return u"前回の記録は chatlog.txt ではなく %1 に保存されています。"_s.arg(native(file_));
    case Kind::FolderInUse: {
        // Three forms: with no pid just a space, to part the Latin name from the Japanese after
        // it; with pid 4321 alone （プロセス 4321）; with a user as well, both in one bracket. A user
        // without a pid is not shown.
        const QString who = pid_ <= 0 ? u" "_s
            : who_.isEmpty()               ? u"（プロセス %1）"_s.arg(pid_)
                                         : u"（プロセス %1、ユーザー %2）"_s.arg(QString::number(pid_), who_);
        // One arg() call fills all four places, so a folder whose name holds "%2" is shown as it
        // is and not filled again.
        return u"このフォルダ（%1）は、すでに起動している vorlet%2が使っています（%3）。同じフォルダで二つ目を起動すると、"
               u"互いの記録を上書きしてしまいます。二つ目を起動するには、別のフォルダを指定してください"
               u"（例：%4）。"_s.arg(native(file_), who, native(lock_), example_);
    }
    case Kind::FolderUsedByOlder:
        return u"このフォルダ（%1）は、このコンピュータで動いている古い版の vorlet（プロセス %2）が使っています"
               u"（%3）。同じフォルダで二つ目を起動すると、互いの記録を上書きしてしまいます。二つ目を起動するには、"
               u"別のフォルダを指定してください（例：%4）。"_s.arg(native(file_), QString::number(pid_), native(lock_), example_);
    case Kind::FolderUsedOnHost:
        // %3, the lock, stands twice: once as the source of the claim and once as the file to
        // delete. arg() fills both from the one argument.
        return u"このフォルダ（%1）は、別のコンピュータ %2 の vorlet が使っていると %3 に記録されています。"
               u"そのコンピュータの vorlet がもう動いていなければ、%3 を削除してください。今すぐ起動するには、"
               u"別のフォルダを指定してください（例：%4）。"_s.arg(native(file_), who_, native(lock_), example_);
    case Kind::LockNotOpened:
        return u"このフォルダ（%1）のロック %2 はユーザー %3 のもので、このユーザーでは開けません。"
               u"そのユーザーの vorlet がこのフォルダを使っているかもしれません。動いていなければ、"
               u"そのユーザーか管理者が %2 を削除してください。今すぐ起動するには、別のフォルダを指定してください"
               u"（例：%4）。"_s.arg(native(file_), native(lock_), who_, example_);
    case Kind::ExportElsewhere:
        return u"%1 は%2なので書き込まず、一覧を %3 に書き出しました。"_s.arg(
            native(file_), standingInWindowWords(standing_), native(listAt_));
    case Kind::SettingsNotKept:
        return u"iplist.txt はシンボリックリンクなので、読み込むだけで書き換えません。"
               u"ここで選んだ内容は次回の起動に残りません。"_s;
    case Kind::LineTooLong:
        // The limit comes from LargestDatagram itself, so the text follows if that changes; only
        // the excess is taken from the notice.
        return u"発言が長すぎて送れません。１回に送れるのは %1 バイトまでで、%2 バイト超えています。"
               u"入力欄の文はそのまま残っています。"_s.arg(QString::number(LargestDatagram), QString::number(over_));
    case Kind::LineNotSentByClient:
        return u"発言をサーバへ送れませんでした。入力欄の文はそのまま残っています。"_s;
    case Kind::LineNotSentByServer:
        return u"発言をどのソケットからも送れませんでした。入力欄の文はそのまま残っています。"_s;
    case Kind::SettingsNotSaved:
        return u"設定を iplist.txt に保存できませんでした。次回の起動では今回の選択が表示されません。"_s;
    case Kind::ChooseID:
        return u"ＩＤを選択してください。"_s;
    case Kind::AddressMissing:
        return u"サーバのＩＰを入力してください。"_s;
    case Kind::NameMissing:
        return u"名前を入力してください。"_s;
    case Kind::ServerShutDown:
        return u"サーバが部屋を閉じました。記録を保存して終了します。"_s;
    case Kind::MisreadName:
        return u"「out」または「Hello From」で始まる名前は使えません。"
               u"この名前の発言は相手に届きません。"_s;
    case Kind::LowPortNeedsRight: {
        // The first way out, for the whole room: a group of ordinary ports.
        QString otherGroup;
        // Group 7 gives the range ７～９, and 9 gives ９ alone, since a range from 9 to 9 would read
        // oddly. The upper end is fixed in the text, so a group above 9 would give a range that
        // runs backwards. With a negative group the sentence goes straight on to what the
        // administrator can do.
        if (group_ >= 0) {
            const int group = group_;
            otherGroup = group == 9 ? u"部屋の全員でポートＩＤを ９ に替えるか、"_s
                                    : u"部屋の全員でポートＩＤを %1～９ のどれかに替えるか、"_s.arg(wide(group));
        }
        // Both values of the chained arg() are numbers and cannot bring in a new place. The path
        // is added after them, so a % in it is kept, and the command has a line of its own, quoted
        // by shellWord(), to be copied whole.
        return u"UDP ポート %1 は、この機械では特別な権限がないと開けません（%2 未満のポート）。"_s.arg(port_).arg(firstOrdinary_)
            + otherGroup + u"管理者（root）が次の行でこのプログラムに権限を与えてください：\n"
                           u"setcap cap_net_bind_service=ep "_s + shellWord(file_);
    }
    case Kind::RunLinesNotKept:
        // The 64 MiB is plain text here and in two texts of logText(); all three have to follow if
        // the limit changes.
        return u"一覧からあふれた今回の行が 64 MiB を超えました。今回の古い行から順に、"
               u"どのファイルにも残りません。"_s;
    // These kinds have no window text. Apart from None, each of them has a text in logText().
    case Kind::None:
    case Kind::StrangerIgnored:
    case Kind::LogUnreadable:
    case Kind::LogDamaged:
    case Kind::LogLossy:
    case Kind::LogCut:
    case Kind::LogQuoteCut:
    case Kind::LogKeptAside:
    case Kind::LogNotKeptAside:
    case Kind::BakMovedAside:
    case Kind::ListSavedAside:
    case Kind::ListLost:
    case Kind::NoExportDate:
    case Kind::FileNotWritten:
    case Kind::UsageError:
    case Kind::FolderNotMade:
    case Kind::FolderNotLocked:
    case Kind::LogLong:
    case Kind::BakSetAside:
    case Kind::EntriesAdded:
    case Kind::EntriesNotAdded:
    case Kind::RunLinesLost:
    case Kind::LogIsLink:
    case Kind::ListBesideLink:
    case Kind::BakLinkMovedAside:
    case Kind::LockSetAside:
    case Kind::LockInTheWay:
    case Kind::LeftoverRemoved:
    case Kind::LeftoverKept:
    case Kind::JournalKeptAside:
        break;
    }
    return QString();
}

// Gives the English line for the log, or an empty string for a kind that is only shown in the
// window. Its place numbers are its own: the same fact can be %1 here and %3 in windowText(), so
// arguments must not be copied from one to the other.
QString Notice::logText() const
{
    // Joined to both silence patterns before silence() fills them, which is why its places are %3
    // and %4.
    const QString silenceTail = u"drop UDP ports %3 (server) or %4 (clients)?"_s;
    // "1 entry", "2 entries": %2 of the patterns below.
    const QString entries = entries_ == 1 ? u"1 entry"_s : u"%1 entries"_s.arg(entries_);
    // For the patterns that need just the file, the count and the fate. With 5 entries read,
    // KeptAsBak and a kept name of chatlog.bak, the LogDamaged pattern ends "after 5 entries and
    // was read no further; it is kept as chatlog.bak when the list is next saved". All three go in
    // with one call, so a % in a path is not filled again.
    const auto kept = [&](const QString &pattern) {
        return pattern.arg(native(file_), entries, fateOfLog(u"it"_s));
    };
    switch (kind_) {
    case Kind::PortNotOpened: {
        QString why;
        switch (portReason_) {
        case PortReason::NotAPort:
            why = u"not a port number"_s;
            break;
        case PortReason::NoRightsBelow1024:
            why = u"permission denied (ports below 1024 need extra rights; port groups 1 to 9 avoid them)"_s;
            break;
        case PortReason::NoRights:
            why = u"permission denied"_s;
            break;
        case PortReason::InUse:
            why = u"address in use (another program or participant holds it)"_s;
            break;
        case PortReason::Other:
            // No brackets are needed here, as the system's words follow a colon.
            why = reason_;
            break;
        }
        return u"vorlet: UDP port %1 cannot be opened: "_s.arg(port_) + why;
    }
    case Kind::NeverHeard:
        return silence(u"vorlet: nothing heard from the server %1 (UDP port %2) within %5 s of the start: is it "
                       u"started, is the address right, does a firewall "_s + silenceTail);
    case Kind::FellSilent:
        return silence(u"vorlet: the server %1 (UDP port %2) has not been heard for %5 s: is it still running, "
                       u"does a firewall "_s + silenceTail);
    case Kind::ServerClosed:
        // seconds_ is the time since the server said that it was closing, not a length of silence
        // as in the two texts above.
        return u"vorlet: the server %1 (UDP port %2) has closed, as it said %3 s ago; this client hears it again "
               u"as soon as it runs again"_s.arg(address_, QString::number(port_), QString::number(seconds_));
    case Kind::ServerNotFound:
        return u"vorlet: the server address %1 cannot be looked up: nothing reaches UDP port %2"_s.arg(
            address_, QString::number(port_));
    case Kind::StrangerIgnored:
        return u"vorlet: ignored a datagram from %1:%2, not from the server"_s.arg(address_).arg(port_);
    case Kind::LogUnreadable:
        return u"vorlet: could not read %1: %2; the list starts empty, and the file is not replaced unless it "
               u"can first be kept as %3"_s.arg(native(file_), reason_, native(keptAs_));
    case Kind::LogDamaged:
        return kept(u"vorlet: %1 holds a damaged record after %2 and was read no further; "
                    u"%3"_s);
    case Kind::LogLossy:
        return kept(u"vorlet: %1 holds %2 with bytes that are not code page 932, shown as U+FFFD; "
                    u"%3"_s);
    case Kind::LogCut:
        // The subject is "the file" because this sentence starts with the list, and "it" could be
        // read as meaning that.
        return u"vorlet: the list keeps the newest %1 of the %2 entries of %3; %4"_s.arg(
            QString::number(entries_), QString::number(outOf_), native(file_), fateOfLog(u"the file"_s));
    case Kind::LogQuoteCut:
        // The entries are in the list; what followed their closing quote is not.
        return kept(entries_ == 1 ? u"vorlet: %1 holds %2 with text after its closing quote; the list shows the entry "
                                    u"without that text; %3"_s
                                  : u"vorlet: %1 holds %2 with text after their closing quote; the list shows them "
                                    u"without that text; %3"_s);
    case Kind::LogLong:
        // Has a fourth place, for the length each entry was cut to, and so cannot go through
        // kept().
        return u"vorlet: %1 holds %2 longer than the list holds, each cut to its first %3 characters; "
               u"%4"_s.arg(native(file_), entries, QString::number(characters_), fateOfLog(u"it"_s));
    case Kind::LogKeptAside:
        return u"vorlet: %1 is not in the list whole (%2); kept it as %3"_s.arg(native(file_), why_, native(keptAs_));
    case Kind::LogNotKeptAside:
        return u"vorlet: %1 is not in the list whole (%2) and could not be kept as %3: %4"_s.arg(
            native(file_), why_, native(keptAs_), reason_);
    case Kind::BakMovedAside:
        return u"vorlet: %1 holds what no other file does (%2); moved it to %3"_s.arg(
            native(file_), why_, native(keptAs_));
    case Kind::BakSetAside:
        return u"vorlet: %1 does not read whole (%2); moved it to %3, and a new one begins"_s.arg(native(file_), why_,
                                                                                                  native(keptAs_));
    case Kind::EntriesAdded:
        // The numbers are put in bare, without the "entry" or "entries" wording, as each is
        // followed by "of".
        return u"vorlet: added to %1 the entries found in no other file: %2 of chatlog.txt that the list no longer "
               u"holds, %3 of this run's lines that left the list"_s.arg(native(file_), QString::number(entries_),
                                                                         QString::number(runLines_));
    case Kind::EntriesNotAdded:
        return u"vorlet: the entries found in no other file could not be added to %1: %2; %3 is left as it was"_s.arg(
            native(file_), reason_, native(keptAs_));
    case Kind::RunLinesNotKept:
        return u"vorlet: this run's lines that left the list passed 64 MiB: its oldest are no longer kept"_s;
    case Kind::RunLinesLost:
        return u"vorlet: %1 of this run's oldest lines were not kept: its lines that left the list passed 64 MiB"_s.arg(
            runLines_);
    case Kind::ListSavedAside:
        return u"vorlet: the list was saved to %1; %2 is left as it was"_s.arg(native(listAt_), native(file_));
    case Kind::ListLost:
        return u"vorlet: the list of this run was lost: no file could be written in %1"_s.arg(native(file_));
    case Kind::NoExportDate:
        return u"vorlet: no export of the list: the date is not valid"_s;
    case Kind::FileNotWritten:
        return u"vorlet: could not write %1: %2"_s.arg(native(file_), reason_);
    case Kind::FolderInUse: {
        // The words bring their own leading space, so with no known process nothing is left
        // between "program" and "uses".
        const QString who = pid_ <= 0 ? QString()
            : who_.isEmpty()               ? u" (process %1)"_s.arg(pid_)
                                         : u" (process %1 of the user %2)"_s.arg(QString::number(pid_), who_);
        return u"vorlet: another copy of the program%1 uses the folder %2 and holds %3; to run a second one, give "
               u"it a folder of its own: %4"_s.arg(who, native(file_), native(lock_), example_);
    }
    case Kind::FolderUsedByOlder:
        return u"vorlet: an older version of the program (process %1, still running on this host) uses the folder "
               u"%2, as its lock %3 says; to run a second one, give it a folder of its own: %4"_s.arg(
                   QString::number(pid_), native(file_), native(lock_), example_);
    case Kind::FolderUsedOnHost:
        // The lock is %1 here and stands twice, and the folder is %3; windowText() numbers these
        // two the other way round.
        return u"vorlet: %1 says that a copy of the program on the host %2 uses the folder %3; if that copy no "
               u"longer runs, delete %1; to run one now, give it a folder of its own: %4"_s.arg(
                   native(lock_), who_, native(file_), example_);
    case Kind::LockNotOpened:
        return u"vorlet: the lock %1 belongs to the user %2, and this user may not open it: a copy of the program "
               u"that user started may use the folder %3; if none runs, that user or an administrator may delete "
               u"%1; to run one now, give it a folder of its own: %4"_s.arg(native(lock_), who_, native(file_), example_);
    case Kind::LockSetAside:
        // file_ is the lock in this kind; in the next one it is the folder and lock_ the lock.
        return u"vorlet: %1 was %2, not a lock the program makes; set it aside as %3 and made a new lock"_s.arg(
            native(file_), standingInWords(standing_), native(keptAs_));
    case Kind::LockInTheWay:
        return u"vorlet: %1 is %2 and could not be set aside (%3); running without the lock, so a second copy "
               u"started with the folder %4 would not be stopped"_s.arg(
                   native(lock_), standingInWords(standing_), reason_, native(file_));
    case Kind::LogIsLink:
        return u"vorlet: %1 is a symbolic link, which the program neither reads nor writes through; the list "
               u"starts empty, and %2"_s.arg(native(file_), fateOfLog(u"the link"_s));
    case Kind::ListBesideLink:
        return u"vorlet: %1 is a symbolic link, which the program does not write through; the list was saved to "
               u"%2, and the link is left as it was"_s.arg(native(file_), native(listAt_));
    case Kind::BakLinkMovedAside:
        return u"vorlet: %1 is a symbolic link; moved the link, as it is, to %2, so that a new %1 can be made"_s.arg(
            native(file_), native(keptAs_));
    case Kind::ExportElsewhere:
        return u"vorlet: %1 is %2, which the program does not write through; the list was exported to %3"_s.arg(
            native(file_), standingInWords(standing_), native(listAt_));
    case Kind::SettingsNotKept:
        return u"vorlet: %1 is a symbolic link: the choices are read from it, but never written through it, so "
               u"the choices made now are not kept for the next start"_s.arg(native(file_));
    case Kind::LeftoverRemoved:
        return u"vorlet: removed %1, left by a write that never ended: every entry it holds is in another file "
               u"of the folder"_s.arg(native(file_));
    case Kind::LeftoverKept:
        return u"vorlet: %1, left by a write that never ended, holds entries found in no other file; kept it as "
               u"%2"_s.arg(native(file_), native(keptAs_));
    case Kind::JournalRecovered:
        // entries is already a phrase, so one recovered line reads "gave back 1 entry of it".
        return u"vorlet: the last run did not end by its close; chatlog.journal gave back %1 of it, now saved in "
               u"chatlog.txt"_s.arg(entries);
    case Kind::JournalNotWritten:
        return u"vorlet: could not write %1: %2; until it can be written, the lines that join the list are in no "
               u"file before the close"_s.arg(native(file_), reason_);
    case Kind::JournalKeptAside:
        return u"vorlet: %1 extends an earlier chatlog.txt and holds entries no other file does; kept it as %2"_s.arg(
            native(file_), native(keptAs_));
    case Kind::FolderNotLocked:
        return u"vorlet: no lock could be made in %1 (%2); running without it, so a second copy started with this "
               u"folder would not be stopped"_s.arg(native(file_), reason_);
    case Kind::LineTooLong:
        return u"vorlet: the line was not sent: its datagram would be %1 bytes, %2 more than the %3 one can "
               u"carry; it stays in the input box"_s.arg(QString::number(bytes_), QString::number(over_),
                                                        QString::number(LargestDatagram));
    case Kind::LineNotSentByClient:
        return u"vorlet: the line was not sent: the send to the server failed; it stays in the input box"_s;
    case Kind::LineNotSentByServer:
        return u"vorlet: the line was not sent: the send failed on every socket of the server; it stays in the "
               u"input box"_s;
    case Kind::SettingsNotSaved:
        return u"vorlet: the choices were not saved to %1: %2"_s.arg(native(file_), reason_);
    case Kind::ServerShutDown:
        return u"vorlet: the server ended the room (shutDOwn); the log was saved"_s;
    case Kind::UsageError:
        // Brings its own line ends, with the program's name at the start and again in the command
        // to try. FolderNotMade ends its line in the same way.
        return u"%1: %2\nTry '%1 --help' for more information.\n"_s.arg(ProgramName, reason_);
    case Kind::FolderNotMade:
        return u"%1: cannot make the folder %2\n"_s.arg(ProgramName, native(file_));
    // These kinds have no log text. Only None is empty in both functions; the others are worded in
    // windowText().
    case Kind::None:
    case Kind::LogNotWhole:
    case Kind::ListElsewhere:
    case Kind::ChooseID:
    case Kind::AddressMissing:
    case Kind::NameMissing:
    case Kind::MisreadName:
    case Kind::LowPortNeedsRight:
        break;
    }
    return QString();
}

void Notice::log() const
{
    const QString text = logText();
    // A kind without a log text writes nothing, not even an empty line, so log() may be called for
    // any notice. noquote() keeps QDebug from putting the text in quotes and escaping the
    // characters in it.
    if (!text.isEmpty())
        qWarning().noquote() << text;
}

QDebug operator<<(QDebug debug, const Notice &notice)
{
    // Puts the stream's settings back on return, so that nospace() does not carry over to what the
    // caller prints next.
    const QDebugStateSaver saver(debug);
    // Prints the kind as its number, then both texts one after the other; where a kind has only
    // one of them, the other shows as an empty string.
    return debug.nospace() << "Notice(" << int(notice.kind()) << ", " << notice.logText() << notice.windowText()
                           << ')';
}
