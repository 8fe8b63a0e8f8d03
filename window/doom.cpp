#include "window/doom.h"

#include "core/twips.h"
#include "core/version.h"
#include "platform/framewatch.h"
#include "platform/raiser.h"
#include "window/arrivalannouncer.h"
#include "window/beeper.h"
#include "window/clipboard.h"
#include "window/controlnames.h"
#include "window/keypreview.h"
#include "window/keys.h"
#include "window/noticeboard.h"
#include "window/phrasebutton.h"
#include "window/sizerule.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

namespace {

using namespace sizerule;

constexpr TwipsRect CreatedClientArea{FrameSide, FrameTop, 11880, 4395};

// The phrase buttons' captions begin with "(&1)" to "(&7)".
constexpr qsizetype HukaCaptionHead = 4;

// The keyboard's way to the double-click's quote.
constexpr QKeyCombination QuoteKey(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_V);

constexpr Qt::WindowStates FixedStates = Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen;

// Between the server's end of the room and the window's: time for a screen
// reader to read why.
constexpr int FarewellMs = 1500;

QString captionHead()
{
    const ProgramVersion version = programVersion();
    return QStringLiteral("Vorlet Ver.%1.%2 R.%3 IP=").arg(version.major).arg(version.minor).arg(version.patch);
}

} // namespace

const QString &Doom::FoldedCaption = sizerule::FoldedCaption;
const QString &Doom::UnfoldedCaption = sizerule::UnfoldedCaption;

Doom::Doom(RoomInput &room, QAbstractItemModel &list, QItemSelectionModel &selection, const QString &localIP,
           const Desk &desk, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      room_(room), desk_(desk)
{
    buildControls(list, selection);
    notices_ = new NoticeBoard(*this, *Text1, *List1, *announcer_);
    silenceCheck_.setParent(this);
    silenceCheck_.setObjectName(QStringLiteral("silenceCheck"));
    silenceCheck_.setSingleShot(true);
    silenceCheck_.setTimerType(Qt::PreciseTimer);
    connect(&silenceCheck_, &QTimer::timeout, this, [this] { room_.checkSilence(); });

    farewell_.setParent(this);
    farewell_.setObjectName(QStringLiteral("farewell"));
    farewell_.setSingleShot(true);
    farewell_.setInterval(FarewellMs);
    connect(&farewell_, &QTimer::timeout, this, &QWidget::close);

    auto *keyPreview = new KeyPreview(this, [this](int key, Qt::KeyboardModifiers modifiers) {
        if (room_.closed())
            return false;
        Form_KeyDown(key);
        if (key == Qt::Key_Escape)
            notices_->putAway();
        if (!isKeyHelp(key, modifiers))
            return false;
        tellKeysAndNotices();
        return true;
    });
    keyPreview->addAccessKey(Command2, [this] { Command2_Click(); });
    for (int k = 0; k < int(Huka.size()); ++k)
        keyPreview->addAccessKey(Huka[size_t(k)], [this, k] { Huka_Click(k); });
    Text1->installEventFilter(this);

    connect(new FrameWatch(this), &FrameWatch::settled, this, &Doom::settled);

    // The platform window is made now, so that what it reports is about
    // this window from the start.
    setGeometry(toPixels(CreatedClientArea));
    create();
    dock_.created(snapshot());

    Form_Load(localIP);
}

void Doom::Form_Load(const QString &localIP)
{
    dock_.load();
    Form_Resize();
    setWindowTitle(captionHead() + localIP);
}

Dock::Snapshot Doom::snapshot() const
{
    const QWindow *window = windowHandle();
    const QScreen *on = screen();
    return {geometry(), window ? window->frameMargins() : QMargins(), bool(windowState() & FixedStates),
            normalGeometry(), on ? on->availableGeometry().width() : 0};
}

// Takes the dock's steps until the window stands as it should. What the
// steps themselves make the window report joins the dock's queue.
void Doom::Form_Resize()
{
    if (docking_)
        return;
    docking_ = true;
    while (const std::optional<Dock::Step> step = dock_.next(snapshot())) {
        switch (step->kind) {
        case Dock::Step::Place:
            if (step->client != geometry())
                setGeometry(step->client);
            break;
        case Dock::Step::LeaveFixedState:
            setWindowState(windowState() & ~FixedStates);
            break;
        case Dock::Step::Fold:
            Command2->setText(step->folded ? FoldedCaption : UnfoldedCaption);
            controlnames::showFold(Command2, Huka, step->folded);
            break;
        case Dock::Step::ListHeight:
            List1->resize(List1->width(), step->pixels);
            break;
        }
    }
    docking_ = false;
    followWidth();
}

void Doom::followWidth()
{
    placeControls();
    for (QPushButton *phrase : Huka)
        static_cast<PhraseButton *>(phrase)->followWindow();
}

void Doom::settled()
{
    if (room_.closed())
        return;
    dock_.settled(snapshot());
    Form_Resize();
}

void Doom::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    notices_->follow();
}

void Doom::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    notices_->follow();
}

void Doom::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    followWidth();
    notices_->follow();
    // What the platform reports may be a late echo of an earlier request:
    // the dock looks at it once everything it reported has come in.
    if (!event->spontaneous()) {
        dock_.sizeMayHaveChanged();
        Form_Resize();
    }
}

void Doom::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        notices_->follow();
    if (event->type() != QEvent::WindowStateChange || event->spontaneous())
        return;
    dock_.stateChanged();
    Form_Resize();
}

void Doom::Command2_Click()
{
    dock_.foldToggled(snapshot());
    Form_Resize();
    Text1->setFocus();
    answer(dock_.folded() ? controlnames::FoldClosed : controlnames::FoldOpened);
}

void Doom::backToCorner()
{
    dock_.reset();
    Form_Resize();
}

bool Doom::eventFilter(QObject *watched, QEvent *event)
{
    const bool quote = watched == Text1
        && ((event->type() == QEvent::MouseButtonDblClick
             && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            || (event->type() == QEvent::KeyPress
                && static_cast<QKeyEvent *>(event)->keyCombination() == QuoteKey));
    if (quote)
        Text1_DblClick();
    return quote;
}

void Doom::Form_KeyDown(int KeyCode)
{
    switch (keyAction(KeyCode, room_.id())) {
    case KeyAction::Clear:
        room_.clearList();
        answer(controlnames::Cleared);
        break;
    case KeyAction::Export: {
        const RoomInput::Exported exported = room_.exportList();
        if (!exported.told)
            answer(exported.written ? controlnames::exported(exported.file) : controlnames::notExported(exported.file));
        break;
    }
    case KeyAction::Reset:
        backToCorner();
        break;
    case KeyAction::Prank:
        room_.toggleCountdown();
        break;
    case KeyAction::None:
        break;
    }
}

void Doom::keyPressEvent(QKeyEvent *event)
{
    // Command1 is the window's default button: Enter presses it, unless
    // another command button has the focus, which Enter presses instead.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        auto *focused = qobject_cast<QPushButton *>(focusWidget());
        QPushButton *pressed = focused && focused->isEnabled() ? focused : Command1;
        if (pressed->isEnabled()) {
            pressed->click();
            event->accept();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

void Doom::Text1_Change()
{
    Command1->setEnabled(!Text1->text().isEmpty());
}

void Doom::Command1_Click()
{
    room_.sendLine(Text2->text(), Text1->text());
}

void Doom::Huka_Click(int Index)
{
    const QString caption = Huka[size_t(Index)]->text();
    // The focus first: a screen reader takes a caret moved in a line without
    // the focus as the focus moving there, and reads nothing when it comes.
    Text1->setFocus();
    Text1->setText(Text1->text() + caption.mid(HukaCaptionHead));
    answer(controlnames::phraseAdded(caption));
}

void Doom::Text1_DblClick()
{
    const std::optional<QString> quoted = desk_.clipboard.text();
    if (!quoted)
        return;
    Text1->setText(Text1->text() + u'>' + *quoted);
}

void Doom::List1_DblClick()
{
    if (const std::optional<QString> body = room_.copySelected()) {
        desk_.clipboard.setText(*body);
        answer(controlnames::Copied);
    }
}

void Doom::closeEvent(QCloseEvent *event)
{
    // The closing sequence stops the timers.
    room_.Form_QueryUnload();
    event->accept();
}

void Doom::setNameBox(const QString &name)
{
    Text2->setText(name);
}

void Doom::appendCaption(const QString &tail)
{
    setWindowTitle(windowTitle() + tail);
}

void Doom::setCountCaption(const QString &caption)
{
    nextCount_ = caption;
    countFrame_.request();
}

bool Doom::popUpTicked() const
{
    return Check1->isChecked();
}

void Doom::popUp()
{
    // Once a frame in a burst; the beeps stay one per arrival.
    raiseFrame_.request();
}

void Doom::raiseNow()
{
    if (room_.closed())
        return;
    // Typing in another program must never land in the input box.
    setAttribute(Qt::WA_ShowWithoutActivating);
    show();
    desk_.raiser.bringForward(*this);
}

void Doom::beep()
{
    desk_.beeper.beep();
}

void Doom::announceArrival(const QString &text)
{
    announcer_->announce(text);
}

void Doom::scrollToTop()
{
    List1->scrollToTop();
}

void Doom::clearInput()
{
    Text1->clear();
}

void Doom::setKeepAliveTimer(bool on)
{
    Timer1.setOn(on);
}

void Doom::setCountdownTimer(bool on)
{
    Timer2.setOn(on);
}

bool Doom::countdownRunning() const
{
    return Timer2.isOn();
}

void Doom::requestClose()
{
    close();
}

void Doom::closeAfterTelling(const Notice &why)
{
    tellUser(why);
    farewell_.start();
}

void Doom::answer(const QString &text)
{
    announcer_->announce(text);
}

void Doom::tellKeysAndNotices()
{
    notices_->tellAgain(controlnames::KeyHelp);
}

void Doom::tellUser(const Notice &notice)
{
    notices_->tell(notice);
}

void Doom::withdrawTold(const Notice &notice)
{
    notices_->withdraw(notice);
}

void Doom::setSilenceTimer(int msecs)
{
    if (msecs < 0)
        silenceCheck_.stop();
    else
        silenceCheck_.start(msecs);
}

void Doom::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    notices_->windowShown();
}
