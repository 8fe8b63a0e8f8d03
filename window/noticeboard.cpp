#include "window/noticeboard.h"

#include "window/arrivalannouncer.h"
#include "widgets/hintpanel.h"

#include <QTimer>
#include <QToolTip>
#include <QWidget>

#include <utility>

namespace {

// A problem told before the window first shows waits until it is up.
constexpr int ToldDelayMs = 500;
constexpr int ToldDisplayMs = 15000;

// A server's silence stands beside the window until it is heard.
bool standsAsHint(const Notice &notice)
{
    switch (notice.kind()) {
    case Notice::Kind::NeverHeard:
    case Notice::Kind::FellSilent:
    case Notice::Kind::ServerClosed:
    case Notice::Kind::ServerNotFound:
        return true;
    default:
        return false;
    }
}

// What befell the user's files stands there too, until it is put away: it
// must not pass while the user looks elsewhere.
bool standsAboutFiles(const Notice &notice)
{
    switch (notice.kind()) {
    case Notice::Kind::LogNotWhole:
    case Notice::Kind::ListElsewhere:
    case Notice::Kind::SettingsNotSaved:
    case Notice::Kind::JournalRecovered:
    case Notice::Kind::JournalNotWritten:
        return true;
    default:
        return false;
    }
}

} // namespace

NoticeBoard::NoticeBoard(QWidget &window, QWidget &anchor, QWidget &list, ArrivalAnnouncer &announcer)
    : QObject(&window), window_(window), anchor_(anchor), list_(list), announcer_(announcer),
      hint_(new HintPanel(&window))
{
    setObjectName(QStringLiteral("noticeBoard"));
}

void NoticeBoard::tell(const Notice &notice)
{
    const QString text = notice.windowText();
    told_ << text;
    announcer_.announce(text);
    if (standsAsHint(notice)) {
        hint_->stand(text);
        return;
    }
    standing_ << text;
    // All that stands, so that a later text does not hide an earlier one;
    // kept as the window's tooltip, so that it can be seen again.
    const QString all = standing_.join(u'\n');
    setStanding(all);
    if (standsAboutFiles(notice)) {
        hint_->stand(text);
        return;
    }
    if (window_.isVisible() && !tipAfterShow_)
        showTip(all);
    else
        tellOnShow_ = all;
}

void NoticeBoard::withdraw(const Notice &notice)
{
    const QString text = notice.windowText();
    if (standsAsHint(notice)) {
        hint_->withdraw(text);
        return;
    }
    if (standsAboutFiles(notice))
        hint_->withdraw(text);
    if (!standing_.removeOne(text))
        return;
    const QString all = standing_.join(u'\n');
    setStanding(all);
    if (!tellOnShow_.isEmpty())
        tellOnShow_ = all;
    if (QToolTip::isVisible() && QToolTip::text().contains(text)) {
        if (all.isEmpty())
            QToolTip::hideText();
        else
            showTip(all);
    }
}

void NoticeBoard::setStanding(const QString &all)
{
    window_.setToolTip(all);
    list_.setToolTip(all);
}

void NoticeBoard::showTip(const QString &text)
{
    QToolTip::showText(anchor_.mapToGlobal(QPoint(0, anchor_.height())), text, &anchor_, {}, ToldDisplayMs);
}

void NoticeBoard::windowShown()
{
    hint_->follow();
    // After the window has come up: its activation would hide a tooltip, so
    // what is told until then waits for this one.
    tipAfterShow_ = true;
    QTimer::singleShot(ToldDelayMs, this, [this] {
        tipAfterShow_ = false;
        if (!tellOnShow_.isEmpty() && window_.isVisible())
            showTip(std::exchange(tellOnShow_, QString()));
    });
}

void NoticeBoard::follow()
{
    hint_->follow();
}

void NoticeBoard::putAway()
{
    tellOnShow_.clear();
    QToolTip::hideText();
    hint_->dismiss();
}

void NoticeBoard::tellAgain(const QString &then)
{
    // The hints first; a notice about the files stands as both.
    QStringList again = hint_->hints();
    for (const QString &text : std::as_const(standing_)) {
        if (!again.contains(text))
            again << text;
    }
    if (!hint_->hints().isEmpty())
        hint_->showAgain();
    // One text: a list of lines would be read as lines that arrived.
    again << then;
    announcer_.announce(again.join(u'　'));
}
