#include "window/doom.h"

#include "core/twips.h"
#include "core/version.h"
#include "window/arrivalannouncer.h"
#include "widgets/contrast.h"
#include "window/controlnames.h"
#include "window/hintpanel.h"
#include "window/keypreview.h"
#include "window/keys.h"
#include "platform/programfont.h"
#include "window/sizerule.h"
#include "window/clipboard.h"
#include "window/beeper.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QToolTip>
#include <QWindow>

#include <limits>
#include <utility>

namespace {

using namespace sizerule;

constexpr TwipsRect CreatedClientArea{FrameSide, FrameTop, 11880, 4395};

// The captions' face, whatever the desktop's: the column's 1440 twips (96
// pixels) hold "着信ﾎﾟｯﾌﾟｱｯﾌﾟ" and "(H)付加リスト▼" whole at this size. The
// count caption's place is 12 pixels high and shares its last row with the
// check box under it: its line must be 11.
constexpr int FontPixels = 12;
constexpr int CountFontPixels = 10;
// Between the check box's indicator and its caption, which needs the rest.
constexpr int CheckSpacingPixels = 3;

class CheckStyle final : public QProxyStyle
{
public:
    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override
    {
        if (metric == PM_CheckBoxLabelSpacing)
            return CheckSpacingPixels;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

constexpr TwipsRect Text2Rect{0, 0, 1455, 270};
constexpr TwipsRect Text1Rect{1480, 0, 8900, 270};
// The right column ends at the client area's edge: 1455 twips wide, its
// controls would stand up to 35 twips beyond it, and lose their right border.
constexpr int ClientRight = 11880;
constexpr TwipsRect Command1Rect{10440, 0, ClientRight - 10440, 320};
constexpr TwipsRect List1Rect{0, 300, 10400, 785};
constexpr TwipsRect Label2Rect{11040, 360, 195, 180};
constexpr TwipsRect Check1Rect{10460, 520, ClientRight - 10460, 255};
constexpr TwipsRect Command2Rect{10440, 780, ClientRight - 10440, 320};
constexpr TwipsRect HukaRect{10440, 1200, ClientRight - 10440, 320};
constexpr int HukaStep = 360;

// The phrase buttons' captions begin with "(&1)" to "(&7)".
constexpr qsizetype HukaCaptionHead = 4;

// The keyboard's way to the double-click's quote.
constexpr QKeyCombination QuoteKey(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_V);

constexpr int TimerIntervalMs = 1000;
// A problem told before the window first shows waits until it is up.
constexpr int ToldDelayMs = 500;
constexpr int ToldDisplayMs = 15000;

constexpr Qt::WindowStates FixedStates = Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen;

const QString SendCaption = QStringLiteral("メッセージ送信");
const QString CountCaptionAtCreation = CountWord;
const QString PopUpCaption = QStringLiteral("着信ﾎﾟｯﾌﾟｱｯﾌﾟ");
const std::array<QString, 7> HukaCaptions{
    QStringLiteral("(&1) （笑）"),   QStringLiteral("(&2) （爆）"),       QStringLiteral("(&3) （泣）"),
    QStringLiteral("(&4) （爆笑）"), QStringLiteral("(&5) 死ね＞"),       QStringLiteral("(&6) す・て・き♪"),
    QStringLiteral("(&7) 殺る"),
};

// A server's silence stands beside the window until it is heard.
bool standsAsHint(const Notice &notice)
{
    switch (notice.kind()) {
    case Notice::Kind::NeverHeard:
    case Notice::Kind::FellSilent:
    case Notice::Kind::ServerNotFound:
        return true;
    default:
        return false;
    }
}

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
    setFont(captionFont(FontPixels));
    buildControls(list, selection);
    Timer1.setParent(this);
    Timer2.setParent(this);
    silenceCheck_.setParent(this);
    const std::pair<QObject *, const char *> names[] = {
        {Text1, "Text1"},     {Text2, "Text2"},     {Command1, "Command1"}, {List1, "List1"},   {Label2, "Label2"},
        {Check1, "Check1"},   {Command2, "Command2"}, {&Timer1, "Timer1"},  {&Timer2, "Timer2"}, {&silenceCheck_, "silenceCheck"},
    };
    for (const auto &[object, name] : names)
        object->setObjectName(QLatin1StringView(name));
    for (int k = 0; k < int(Huka.size()); ++k)
        Huka[size_t(k)]->setObjectName(QStringLiteral("Huka%1").arg(k));

    // A tick never comes sooner than a second after the last one ran: a
    // coarse timer may fire early, and a periodic one catches up after a late
    // tick. So each is a precise single shot, armed again once its tick ran.
    for (QTimer *timer : {&Timer1, &Timer2}) {
        timer->setInterval(TimerIntervalMs);
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
    }
    connect(&Timer1, &QTimer::timeout, this, &Doom::keepAliveTick);
    connect(&Timer2, &QTimer::timeout, this, &Doom::countdownTick);
    silenceCheck_.setSingleShot(true);
    silenceCheck_.setTimerType(Qt::PreciseTimer);
    connect(&silenceCheck_, &QTimer::timeout, this, [this] { room_.checkSilence(); });

    auto *keyPreview = new KeyPreview(this, [this](int key, Qt::KeyboardModifiers) {
        if (!room_.closed())
            Form_KeyDown(key);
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

Doom::~Doom() = default;

void Doom::buildControls(QAbstractItemModel &list, QItemSelectionModel &selection)
{
    Text2 = new QLineEdit(this);
    Text2->setGeometry(toPixels(Text2Rect));
    Text2->setReadOnly(true);
    Text2->setAlignment(Qt::AlignCenter);
    Text2->setMaxLength(std::numeric_limits<int>::max());

    Text1 = new QLineEdit(this);
    Text1->setGeometry(toPixels(Text1Rect));
    Text1->setMaxLength(std::numeric_limits<int>::max());
    connect(Text1, &QLineEdit::textChanged, this, &Doom::Text1_Change);

    Command1 = new QPushButton(SendCaption, this);
    Command1->setGeometry(toPixels(Command1Rect));
    Command1->setEnabled(false);
    connect(Command1, &QPushButton::clicked, this, &Doom::Command1_Click);

    List1 = new MessageView(this);
    List1->setGeometry(toPixels(List1Rect));
    List1->setModel(&list);
    List1->setSelectionModel(&selection);
    connect(List1, &QAbstractItemView::doubleClicked, this, &Doom::List1_DblClick);
    connect(List1, &MessageView::copyRequested, this, &Doom::List1_DblClick);

    Label2 = new QLabel(CountCaptionAtCreation, this);
    Label2->setFont(captionFont(CountFontPixels));
    countCaption_.emplace(*Label2, toPixels(Label2Rect));

    Check1 = new QCheckBox(PopUpCaption, this);
    Check1->setGeometry(toPixels(Check1Rect));
    Check1->setChecked(true);
    auto *checkStyle = new CheckStyle;
    checkStyle->setParent(Check1);
    Check1->setStyle(checkStyle);

    Command2 = new QPushButton(FoldedCaption, this);
    Command2->setGeometry(toPixels(Command2Rect));
    connect(Command2, &QPushButton::clicked, this, &Doom::Command2_Click);

    for (int k = 0; k < int(Huka.size()); ++k) {
        QPushButton *button = new QPushButton(HukaCaptions[size_t(k)], this);
        button->setGeometry(toPixels(HukaRect, HukaStep * k));
        connect(button, &QPushButton::clicked, this, [this, k] { Huka_Click(k); });
        Huka[size_t(k)] = button;
    }

    setTabOrder(Text1, Command1);
    setTabOrder(Command1, List1);
    setTabOrder(List1, Check1);
    setTabOrder(Check1, Command2);
    QWidget *previous = Command2;
    for (QPushButton *button : Huka) {
        setTabOrder(previous, button);
        previous = button;
    }
    setTabOrder(previous, Text2);
    Text1->setFocus();

    controlnames::name({this, Text1, Text2, List1, Command2, Huka});
    controlnames::showFold(Command2, Huka, Command2->text() != UnfoldedCaption);
    contrast::readableWhenDisabled(Command1);
    announcer_ = new ArrivalAnnouncer(this);
    hint_ = new HintPanel(this);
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
    return {geometry(), window ? window->frameMargins() : QMargins(), bool(windowState() & FixedStates),
            normalGeometry()};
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
    hint_->follow();
}

void Doom::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    hint_->follow();
}

void Doom::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    hint_->follow();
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
        hint_->follow();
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
}

void Doom::backToCorner()
{
    dock_.reset();
    Form_Resize();
}

bool Doom::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Text1 && event->type() == QEvent::MouseButtonDblClick
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        Text1_DblClick();
        return true;
    }
    if (watched == Text1 && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->keyCombination() == QuoteKey) {
        Text1_DblClick();
        return true;
    }
    return false;
}

void Doom::Form_KeyDown(int KeyCode)
{
    switch (keyAction(KeyCode, room_.id())) {
    case KeyAction::Clear:
        room_.clearList();
        break;
    case KeyAction::Export:
        room_.exportList();
        break;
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
    Text1->setText(Text1->text() + Huka[size_t(Index)]->text().mid(HukaCaptionHead));
    Text1->setFocus();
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
    if (const std::optional<QString> body = room_.copySelected())
        desk_.clipboard.setText(*body);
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

void Doom::keepAliveTick()
{
    tick(Timer1, keepAliveOn_, keepAliveRan_, &RoomInput::Timer1_Timer, &Doom::keepAliveTick);
}

void Doom::countdownTick()
{
    tick(Timer2, countdownOn_, countdownRan_, &RoomInput::Timer2_Timer, &Doom::countdownTick);
}

// Some systems' precise timers still fire up to a millisecond early (Windows
// does): a tick that comes before its interval is up waits out the rest.
// The interval counts from the end of the last run, where its datagram has
// just gone out: the work a run does before its send varies, and must not
// bring two sends closer than the interval. The room's handler may switch
// the timer off.
void Doom::tick(QTimer &timer, const bool &on, QElapsedTimer &ran, void (RoomInput::*handler)(), void (Doom::*again)())
{
    if (!on)
        return;
    const qint64 rest = ran.isValid() ? qint64(timer.interval()) * 1000 * 1000 - ran.nsecsElapsed() : 0;
    if (rest > 0) {
        QTimer::singleShot(int((rest + 999999) / 1000000), Qt::PreciseTimer, this, again);
        return;
    }
    (room_.*handler)();
    ran.start();
    if (on && !timer.isActive())
        timer.start();
}

void Doom::setKeepAliveTimer(bool on)
{
    keepAliveOn_ = on;
    if (on) {
        keepAliveRan_.start();
        Timer1.start();
    } else
        Timer1.stop();
}

void Doom::setCountdownTimer(bool on)
{
    countdownOn_ = on;
    if (on) {
        countdownRan_.start();
        Timer2.start();
    } else
        Timer2.stop();
}

bool Doom::countdownRunning() const
{
    return countdownOn_;
}

void Doom::requestClose()
{
    close();
}

void Doom::tellUser(const Notice &notice)
{
    const QString text = notice.windowText();
    toldUser << text;
    if (announcer_)
        announcer_->announce(text);
    if (standsAsHint(notice)) {
        hint_->stand(text);
        return;
    }
    standingTold << text;
    // All that stands, so that a later text does not hide an earlier one;
    // kept as the window's tooltip, so that it can be seen again.
    const QString all = standingTold.join(u'\n');
    setTold(all);
    if (isVisible() && !tipAfterShow_)
        showTold(all);
    else
        tellOnShow_ = all;
}

void Doom::withdrawTold(const Notice &notice)
{
    const QString text = notice.windowText();
    if (standsAsHint(notice)) {
        hint_->withdraw(text);
        return;
    }
    if (!standingTold.removeOne(text))
        return;
    const QString all = standingTold.join(u'\n');
    setTold(all);
    if (!tellOnShow_.isEmpty())
        tellOnShow_ = all;
    if (QToolTip::isVisible() && QToolTip::text().contains(text)) {
        if (all.isEmpty())
            QToolTip::hideText();
        else
            showTold(all);
    }
}

void Doom::setTold(const QString &all)
{
    setToolTip(all);
    List1->setToolTip(all);
}

void Doom::setSilenceTimer(int msecs)
{
    if (msecs < 0)
        silenceCheck_.stop();
    else
        silenceCheck_.start(msecs);
}

void Doom::showTold(const QString &text)
{
    QToolTip::showText(Text1->mapToGlobal(QPoint(0, Text1->height())), text, Text1, {}, ToldDisplayMs);
}

void Doom::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    hint_->follow();
    // After the window has come up: its activation would hide a tooltip, so
    // what is told until then waits for this one.
    tipAfterShow_ = true;
    QTimer::singleShot(ToldDelayMs, this, [this] {
        tipAfterShow_ = false;
        if (!tellOnShow_.isEmpty() && isVisible())
            showTold(std::exchange(tellOnShow_, QString()));
    });
}
