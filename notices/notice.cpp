/*
 * Builds the program's messages as values: a factory function for each event packs its facts into
 * a few general members, and the wording is made only when a text is asked for. windowText() gives
 * the Japanese text and logText() the English one; either is empty for a kind that has none of
 * that sort, and log() then prints nothing. What a member holds depends on the kind, so a factory
 * and the cases for its kind in both switches must change together. The kinds about the earlier
 * chat log share fateOfLog(), which words what becomes of that file.
 */
#include "notices/notice.h"

#include <QDebug>
#include <QDir>

using namespace Qt::StringLiterals;

namespace {

// Only the usage error and the folder that cannot be made take the name from here. The other texts
// spell it out, so a change of name has to be made in both places.
const QString ProgramName = u"vorlet"_s;

// Applied when a text is made, not when a notice is built: the members keep each path as the
// caller gave it. On Windows slashes become backslashes; elsewhere the path comes back unchanged.
QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// %1 the server's address, %2 the port sent to, %3 and %4 the room's server
// and client ports, %5 the seconds of silence.
QString silenceCauses()
{
    return u"考えられる原因：サーバが起動していない／サーバのアドレスが違う／"
           u"ファイアウォールがこのポートグループの UDP ポート（サーバ %3、クライアント %4）を止めている。"_s;
}

} // namespace

// detail is shown only for PortReason::Other, where it is the whole explanation. The other reasons
// have fixed wording and leave it out of both texts.
Notice Notice::portNotOpened(int port, PortReason reason, const QString &detail)
{
    return Notice(Kind::PortNotOpened, detail, {}, {}, port, 0, reason);
}

// The port goes to number_ and the seconds to other_, the same packing as in fellSilent(), because
// silence() fills the patterns of both kinds.
Notice Notice::neverHeard(const QString &server, int port, const QString &serverPorts, const QString &clientPorts,
                          int seconds)
{
    return Notice(Kind::NeverHeard, server, serverPorts, clientPorts, port, seconds);
}

Notice Notice::fellSilent(const QString &server, int port, const QString &serverPorts, const QString &clientPorts,
                          int seconds)
{
    return Notice(Kind::FellSilent, server, serverPorts, clientPorts, port, seconds);
}

Notice Notice::serverNotFound(const QString &server, int port)
{
    return Notice(Kind::ServerNotFound, server, {}, {}, port);
}

Notice Notice::strangerIgnored(const QString &address, int port)
{
    return Notice(Kind::StrangerIgnored, address, {}, {}, port);
}

// The choice travels as a number and windowText() casts it back. It does not go through
// withEarlier(), so fateOfLog() must not be used for this kind.
Notice Notice::logNotWhole(EarlierLog earlier)
{
    return Notice(Kind::LogNotWhole, {}, {}, {}, qint64(earlier));
}

Notice Notice::listElsewhere(const QString &file)
{
    return Notice(Kind::ListElsewhere, file);
}

// The last two arguments change places: the second path goes to b_ and the reason to c_, which is
// where logText() looks for them in the kinds about files.
Notice Notice::logUnreadable(const QString &file, const QString &reason, const QString &keptAs)
{
    return Notice(Kind::LogUnreadable, file, keptAs, reason);
}

// keptAs is stored whatever earlier says, but fateOfLog() names it only when the file is to be
// kept under that name. read counts the entries before the damage.
Notice Notice::logDamaged(const QString &file, qint64 read, const QString &keptAs, EarlierLog earlier)
{
    return Notice(Kind::LogDamaged, file, keptAs, {}, read).withEarlier(earlier);
}

Notice Notice::logLossy(const QString &file, qint64 lossy, const QString &keptAs, EarlierLog earlier)
{
    return Notice(Kind::LogLossy, file, keptAs, {}, lossy).withEarlier(earlier);
}

// The one log notice with two counts. With kept 1000 and read 1200 the text says "the newest 1000
// of the 1200 entries".
Notice Notice::logCut(const QString &file, qint64 kept, qint64 read, const QString &keptAs, EarlierLog earlier)
{
    return Notice(Kind::LogCut, file, keptAs, {}, kept, read).withEarlier(earlier);
}

Notice Notice::logQuoteCut(const QString &file, qint64 cut, const QString &keptAs, EarlierLog earlier)
{
    return Notice(Kind::LogQuoteCut, file, keptAs, {}, cut).withEarlier(earlier);
}

// Returns a clause without a full stop, to be set into a longer sentence; subject is "it" or "the
// file", whichever reads clearly there.
QString Notice::fateOfLog(const QString &subject) const
{
    switch (earlier_) {
    case EarlierLog::KeptAsBak:
        // Leaves the switch for the return below it, the only outcome that names the second path.
        break;
    case EarlierLog::LeftAlone:
        return subject + u" is left as it is, and the list goes to a new file (chatlog-yyyyMMdd-hhmmss.txt) "
                         u"when it is next saved"_s;
    case EarlierLog::NothingSaved:
        return subject + u" is left as it is, and since no new file can be made beside it, the list of this run "
                         u"is not saved"_s;
    }
    // arg() binds tighter than +, so it works on the literal alone and a percent sign in subject
    // is not touched.
    return subject + u" is kept as %1 when the list is next saved"_s.arg(native(b_));
}

Notice Notice::logKeptAside(const QString &file, const QString &why, const QString &keptAs)
{
    return Notice(Kind::LogKeptAside, file, keptAs, why);
}

// Two different reasons: why (c_) is what keeps the file from being in the list whole, reason (d_)
// is why keeping a copy failed. The zeros and PortReason::Other only fill the places before the
// last argument.
Notice Notice::logNotKeptAside(const QString &file, const QString &why, const QString &keptAs,
                               const QString &reason)
{
    return Notice(Kind::LogNotKeptAside, file, keptAs, why, 0, 0, PortReason::Other, reason);
}

Notice Notice::bakMovedAside(const QString &bak, const QString &why, const QString &movedTo)
{
    return Notice(Kind::BakMovedAside, bak, movedTo, why);
}

Notice Notice::listSavedAside(const QString &aside, const QString &file)
{
    return Notice(Kind::ListSavedAside, aside, file);
}

Notice Notice::listLost(const QString &folder)
{
    return Notice(Kind::ListLost, folder);
}

Notice Notice::noExportDate()
{
    return Notice(Kind::NoExportDate);
}

Notice Notice::fileNotWritten(const QString &file, const QString &reason)
{
    return Notice(Kind::FileNotWritten, file, {}, reason);
}

Notice Notice::folderInUse(const QString &folder)
{
    return Notice(Kind::FolderInUse, folder);
}

Notice Notice::folderNotLocked(const QString &folder, const QString &reason)
{
    return Notice(Kind::FolderNotLocked, folder, {}, reason);
}

// The caller works out both figures: a datagram of 65600 bytes is 93 over 65507. The window text
// shows only the excess, the log text both.
Notice Notice::lineTooLong(qint64 bytes, qint64 over)
{
    return Notice(Kind::LineTooLong, {}, {}, {}, bytes, over);
}

Notice Notice::lineNotSentByClient()
{
    return Notice(Kind::LineNotSentByClient);
}

Notice Notice::lineNotSentByServer()
{
    return Notice(Kind::LineNotSentByServer);
}

// file and reason reach the log text only; the window text names a fixed file and gives no reason.
Notice Notice::settingsNotSaved(const QString &file, const QString &reason)
{
    return Notice(Kind::SettingsNotSaved, file, {}, reason);
}

Notice Notice::chooseID()
{
    return Notice(Kind::ChooseID);
}

Notice Notice::misreadName()
{
    return Notice(Kind::MisreadName);
}

Notice Notice::usageError(const QString &text)
{
    return Notice(Kind::UsageError, text);
}

Notice Notice::folderNotMade(const QString &folder)
{
    return Notice(Kind::FolderNotMade, folder);
}

// One pass of arg(), so that an address holding "%3" stays as typed.
QString Notice::silence(const QString &pattern) const
{
    // Qt gives the arguments to the markers by rank, lowest number first, not by the number
    // itself. A pattern must therefore use all of %1 to %5: without %3, b_ would land in %4 and c_
    // in %5.
    return pattern.arg(a_, QString::number(number_), b_, c_, QString::number(other_));
}

// The switch has no default and lists the kinds without a window text at its end, so a compiler
// that checks enum switches can point out a kind added later and not handled here.
QString Notice::windowText() const
{
    switch (kind_) {
    case Kind::PortNotOpened: {
        QString why;
        switch (reason_) {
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
            why = u"（"_s + a_ + u"）"_s;
            break;
        }
        // The number is filled in before why is joined on, so a percent sign in the system's own
        // wording stays as it is.
        return u"UDP ポート %1 を開けません。"_s.arg(number_) + why;
    }
    case Kind::NeverHeard:
        return silence(u"サーバ %1（UDP ポート %2）から %5 秒たっても何も届きません。"_s + silenceCauses());
    case Kind::FellSilent:
        return silence(u"サーバ %1（UDP ポート %2）からの受信が %5 秒間途絶えています。"_s + silenceCauses());
    // Both values go in with one call, so a mistyped address holding "%2" is shown as typed and
    // does not take the port number.
    case Kind::ServerNotFound:
        return u"サーバのアドレス %1 が見つかりません（名前を引けません）。UDP ポート %2 へ送れないので、"
               u"アドレスを確かめてください。"_s.arg(a_, QString::number(number_));
    case Kind::LogNotWhole:
        switch (EarlierLog(number_)) {
        case EarlierLog::KeptAsBak:
            break;
        case EarlierLog::LeftAlone:
            return u"chatlog.txt の記録を全部は表示できませんでした。chatlog.txt はそのまま残し、"
                   u"今回の記録は終了時に別のファイル（chatlog-日付-時刻.txt）に保存します。"_s;
        case EarlierLog::NothingSaved:
            return u"chatlog.txt の記録を全部は表示できませんでした。chatlog.txt はそのまま残しますが、"
                   u"このフォルダには新しいファイルを作れないため、今回の記録は保存されません。"_s;
        }
        return u"chatlog.txt の記録を全部は表示できませんでした。元のファイルは終了時に chatlog.bak として残します。"_s;
    case Kind::ListElsewhere:
        return u"前回の記録は chatlog.txt ではなく %1 に保存されています。"_s.arg(native(a_));
    case Kind::FolderInUse:
        return u"このフォルダ（%1）は、すでに起動している vorlet が使っています。同じフォルダで二つ目を起動すると、"
               u"互いの記録を上書きしてしまいます。二つ目を起動するには、別のフォルダを指定してください"
               u"（例：vorlet --folder ~/vorlet2）。"_s.arg(native(a_));
    case Kind::LineTooLong:
        return u"発言が長すぎて送れません。１回に送れるのは 65507 バイトまでで、%1 バイト超えています。"
               u"入力欄の文はそのまま残っています。"_s.arg(other_);
    case Kind::LineNotSentByClient:
        return u"発言をサーバへ送れませんでした。入力欄の文はそのまま残っています。"_s;
    case Kind::LineNotSentByServer:
        return u"発言をどのソケットからも送れませんでした。入力欄の文はそのまま残っています。"_s;
    case Kind::SettingsNotSaved:
        return u"設定を iplist.txt に保存できませんでした。次回の起動では今回の選択が表示されません。"_s;
    case Kind::ChooseID:
        return u"ＩＤを選択してください。"_s;
    case Kind::MisreadName:
        return u"「out」または「Hello From」で始まる名前は使えません。"
               u"この名前の発言は相手に届きません。"_s;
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
        break;
    }
    return QString();
}

QString Notice::logText() const
{
    // Ends a sentence that the two silence patterns begin, and must be joined on before silence()
    // runs, since it brings the markers %3 and %4.
    const QString silenceTail = u"drop UDP ports %3 (server) or %4 (clients)?"_s;
    // For patterns with the file as %1, a count as %2 and its fate as %3. One pass again: a file
    // name holding "%2" is left alone.
    const auto kept = [this](const QString &pattern) {
        return pattern.arg(native(a_), QString::number(number_), fateOfLog(u"it"_s));
    };
    switch (kind_) {
    case Kind::PortNotOpened: {
        QString why;
        switch (reason_) {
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
            why = a_;
            break;
        }
        return u"vorlet: UDP port %1 cannot be opened: "_s.arg(number_) + why;
    }
    case Kind::NeverHeard:
        return silence(u"vorlet: nothing heard from the server %1 (UDP port %2) within %5 s of the start: is it "
                       u"started, is the address right, does a firewall "_s + silenceTail);
    case Kind::FellSilent:
        return silence(u"vorlet: the server %1 (UDP port %2) has not been heard for %5 s: is it still running, "
                       u"does a firewall "_s + silenceTail);
    case Kind::ServerNotFound:
        return u"vorlet: the server address %1 cannot be looked up: nothing reaches UDP port %2"_s.arg(
            a_, QString::number(number_));
    case Kind::StrangerIgnored:
        return u"vorlet: ignored a datagram from %1:%2, not from the server"_s.arg(a_).arg(number_);
    case Kind::LogUnreadable:
        return u"vorlet: could not read %1: %2; the list starts empty, and the file is not replaced unless it "
               u"can first be kept as %3"_s.arg(native(a_), c_, native(b_));
    case Kind::LogDamaged:
        // With 12 entries read and the file to be kept as chatlog.bak, this ends "after 12 entries
        // and was read no further; it is kept as chatlog.bak when the list is next saved".
        return kept(u"vorlet: %1 holds a damaged record after %2 entries and was read no further; "
                    u"%3"_s);
    case Kind::LogLossy:
        return kept(u"vorlet: %1 holds %2 entries with bytes that are not code page 932, shown as U+FFFD; "
                    u"%3"_s);
    case Kind::LogCut:
        // Does not use kept(): the counts come first and the file third. The subject is "the file"
        // because "it" would point to the list.
        return u"vorlet: the list keeps the newest %1 of the %2 entries of %3; %4"_s.arg(
            QString::number(number_), QString::number(other_), native(a_), fateOfLog(u"the file"_s));
    case Kind::LogQuoteCut:
        return kept(u"vorlet: %1 holds %2 entries with text after a closing quote, which the list does not show; "
                    u"%3"_s);
    case Kind::LogKeptAside:
        return u"vorlet: %1 is not in the list whole (%2); kept it as %3"_s.arg(native(a_), c_, native(b_));
    case Kind::LogNotKeptAside:
        return u"vorlet: %1 is not in the list whole (%2) and could not be kept as %3: %4"_s.arg(
            native(a_), c_, native(b_), d_);
    case Kind::BakMovedAside:
        return u"vorlet: %1 holds what no other file does (%2); moved it to %3"_s.arg(native(a_), c_, native(b_));
    case Kind::ListSavedAside:
        return u"vorlet: the list was saved to %1; %2 is left as it was"_s.arg(native(a_), native(b_));
    case Kind::ListLost:
        return u"vorlet: the list of this run was lost: no file could be written in %1"_s.arg(native(a_));
    case Kind::NoExportDate:
        return u"vorlet: no export of the list: the date is not valid"_s;
    case Kind::FileNotWritten:
        return u"vorlet: could not write %1: %2"_s.arg(native(a_), c_);
    case Kind::FolderInUse:
        return u"vorlet: another copy of the program uses the folder %1; to run a second one, give it a folder of "
               u"its own: vorlet --folder <dir>"_s.arg(native(a_));
    case Kind::FolderNotLocked:
        return u"vorlet: no lock could be made in %1 (%2); running without it, so a second copy started with this "
               u"folder would not be stopped"_s.arg(native(a_), c_);
    case Kind::LineTooLong:
        return u"vorlet: the line was not sent: its datagram would be %1 bytes, %2 more than the 65507 one can "
               u"carry; it stays in the input box"_s.arg(number_).arg(other_);
    case Kind::LineNotSentByClient:
        return u"vorlet: the line was not sent: the send to the server failed; it stays in the input box"_s;
    case Kind::LineNotSentByServer:
        return u"vorlet: the line was not sent: the send failed on every socket of the server; it stays in the "
               u"input box"_s;
    case Kind::SettingsNotSaved:
        return u"vorlet: the choices were not saved to %1: %2"_s.arg(native(a_), c_);
    case Kind::UsageError:
        // %1 stands twice and both places get the program's name. This text and the next end with
        // a line feed of their own, so log(), which ends the line itself, would leave an empty
        // line after them.
        return u"%1: %2\nTry '%1 --help' for more information.\n"_s.arg(ProgramName, a_);
    case Kind::FolderNotMade:
        return u"%1: cannot make the folder %2\n"_s.arg(ProgramName, native(a_));
    // These have no log text, so log() is silent for them; all but None have a window text.
    case Kind::None:
    case Kind::LogNotWhole:
    case Kind::ListElsewhere:
    case Kind::ChooseID:
    case Kind::MisreadName:
        break;
    }
    return QString();
}

void Notice::log() const
{
    const QString text = logText();
    // noquote() prints the text as it stands; otherwise QDebug would put it in quotes and escape
    // the backslashes of Windows paths.
    if (!text.isEmpty())
        qWarning().noquote() << text;
}

QDebug operator<<(QDebug debug, const Notice &notice)
{
    // Puts the caller's spacing and quoting back on return, as nospace() below would otherwise
    // stay in force for whatever is streamed next.
    const QDebugStateSaver saver(debug);
    // The kind appears as its number. The two texts follow with nothing between them, and an
    // absent one shows as an empty pair of quotes unless the caller turned quoting off.
    return debug.nospace() << "Notice(" << int(notice.kind()) << ", " << notice.logText() << notice.windowText()
                           << ')';
}
