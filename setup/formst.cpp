#include "formst.h"

#include "core/portplan.h"
#include "core/twips.h"
#include "core/wire.h"
#include "settingsfile.h"
#include "widgets/contrast.h"
#include "widgets/hintpanel.h"
#include "platform/framewatch.h"
#include "platform/programfont.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleOption>
#include <QRadioButton>
#include <QScreen>
#include <QWindow>

#include <limits>

using namespace Qt::Literals::StringLiterals;

const QString formST::Caption = u"名前決定"_s;
const QString formST::ChooseIDText = Notice::chooseID().windowText();
const QString formST::MisreadNameText = Notice::misreadName().windowText();
const QString formST::NotSavedText = Notice::settingsNotSaved({}, {}).windowText();

namespace {

constexpr QKeyCombination FillAddressKey(Qt::ControlModifier, Qt::Key_L);

// Option buttons are placed within their frame.
constexpr int ClientWidth = 4455;
constexpr int ClientHeight = 4320;
constexpr TwipsRect Frame1Place{120, 120, 975, 1215};
constexpr TwipsRect Option1Place{240, 240, 375, 180};
constexpr int Option1Step = 240;
constexpr TwipsRect AddressLabelPlace{960, 240, 1605, 180};
constexpr TwipsRect Text1Place{2640, 120, 1695, 270};
constexpr TwipsRect NameLabelPlace{1680, 600, 870, 180};
constexpr TwipsRect Text2Place{2640, 480, 1695, 270};
constexpr TwipsRect ChatSTPlace{1200, 840, 3135, 495};
constexpr TwipsRect Frame2Place{120, 1440, 4215, 2775};
constexpr TwipsRect Option2Place{120, 240, 3975, 255};
constexpr int Option2Step = 240;

// The labels and option buttons are 180 twips, 12 pixels, high: a face whose
// line is 12 pixels at 11 keeps every caption whole inside its control.
constexpr int FontPixels = 11;
constexpr int RadioIndicatorPixels = 11;
constexpr int RadioSpacingPixels = 3;
// The dot of a checked option button, as a share of its ring's radius.
constexpr qreal RadioDotShare = 0.45;
// A ring one pixel wide and smoothed shows lighter than its colour.
constexpr qreal RingContrast = 4.5;

// The option buttons' small places leave room for a small round indicator.
class OptionStyle final : public QProxyStyle
{
public:
    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override
    {
        switch (metric) {
        case PM_ExclusiveIndicatorWidth:
        case PM_ExclusiveIndicatorHeight:
            return RadioIndicatorPixels;
        case PM_RadioButtonLabelSpacing:
            return RadioSpacingPixels;
        default:
            return QProxyStyle::pixelMetric(metric, option, widget);
        }
    }

    // A frame's line runs through the middle of its caption, as the places
    // expect: drawn below the caption it would cut the first option button.
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget) const override
    {
        const auto *box = qstyleoption_cast<const QStyleOptionGroupBox *>(option);
        if (control != CC_GroupBox || !box) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        const QRect label = subControlRect(control, option, SC_GroupBoxLabel, widget);
        painter->save();
        painter->setClipRegion(QRegion(option->rect).subtracted(label.adjusted(-2, 0, 2, 0)));
        painter->setPen(outline(option->palette));
        painter->drawRect(option->rect.adjusted(0, label.center().y(), -1, -1));
        painter->restore();
        QStyleOptionGroupBox rest = *box;
        rest.subControls &= ~SC_GroupBoxFrame;
        QProxyStyle::drawComplexControl(control, &rest, painter, widget);
    }

    // The indicator drawn here, in colours taken from the palette, so that
    // it stays in sight in a dark or high-contrast palette too.
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override
    {
        if (element != PE_IndicatorRadioButton) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        const QPalette &palette = option->palette;
        const bool focused = (option->state & State_HasFocus) && (option->state & State_KeyboardFocusChange);
        const QRectF box = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
        const qreal side = qMin(box.width(), box.height());
        const QRectF ring(box.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setBrush(palette.brush((option->state & State_Sunken) ? QPalette::Button : QPalette::Base));
        painter->setPen(QPen(focused ? palette.color(QPalette::Highlight) : outline(palette, RingContrast), 1.0));
        painter->drawEllipse(ring);
        if (option->state & State_On) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(palette.color(QPalette::Text));
            const qreal dot = side / 2 * RadioDotShare;
            painter->drawEllipse(ring.center(), dot, dot);
        }
        painter->restore();
    }

private:
    // Frames and indicator rings: the palette's mid tone, or nearer the text
    // where that would fade into the window.
    static QColor outline(const QPalette &palette, qreal least = contrast::Least)
    {
        return contrast::outline(palette.color(QPalette::Mid), palette.color(QPalette::WindowText),
                                 palette.color(QPalette::Window), least);
    }
};

// Full-width digits, as the group captions show them.
QString wide(int number, int digits)
{
    QString text = QString::number(number).rightJustified(digits, u'0');
    for (QChar &c : text)
        c = QChar(c.unicode() - u'0' + u'０');
    return text;
}

QString groupCaption(qint16 group)
{
    const int client = portplan::clientPortBase(group);
    const int server = portplan::serverPortBase(group);
    return u"（"_s + wide(group, 1) + u"）　"_s + wide(client, 4) + u'～'
        + wide(client + portplan::ClientPortsNamed - 1, 4) + u"　and　"_s + wide(server, 4) + u'～'
        + wide(portplan::lastPort(server), 4);
}

// The lowest port this participant opens in a group: the server its three,
// a client its one; the group's lowest before an ID is chosen.
int lowestOwnPort(qint16 id, qint16 group)
{
    if (id == portplan::ServerID)
        return portplan::serverPortBase(group);
    if (portplan::validID(id))
        return portplan::clientPortBase(group) + portplan::pairOf(id);
    return portplan::clientPortBase(group);
}

// The first group whose ports anyone may open; -1 for none.
int firstOrdinaryGroup(int firstOrdinary)
{
    for (qint16 group = portplan::LowestGroup; group <= portplan::HighestGroup; ++group) {
        if (portplan::clientPortBase(group) >= firstOrdinary)
            return group;
    }
    return -1;
}

} // namespace

formST::formST(RoomState &state, const QString &programFolder, OwnAddress ownAddress, BuildAndStart buildAndStart,
               const QString &firstChoicesFolder, privileges::LowPorts lowPorts, QWidget *parent)
    : QDialog(parent)
    , state_(state)
    , programFolder_(programFolder)
    , firstChoicesFolder_(firstChoicesFolder)
    , ownAddress_(std::move(ownAddress))
    , buildAndStart_(std::move(buildAndStart))
    , lowPorts_(lowPorts)
{
    setWindowTitle(Caption);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(twipsToPixels(ClientWidth), twipsToPixels(ClientHeight));
    setFont(captionFont(FontPixels));
    auto *optionStyle = new OptionStyle;
    optionStyle->setParent(this);

    Frame1 = new QGroupBox(u"ＩＤを選択"_s, this);
    Frame1->setStyle(optionStyle);
    Frame1->setGeometry(toPixels(Frame1Place));
    const std::array<QString, 4> idCaptions{u"０"_s, u"１"_s, u"２"_s, u"３"_s};
    for (int i = 0; i < int(Option1.size()); ++i) {
        Option1[i] = new QRadioButton(idCaptions[i], Frame1);
        Option1[i]->setGeometry(toPixels(Option1Place, i * Option1Step));
        Option1[i]->setStyle(optionStyle);
    }

    Label1[0] = new QLabel(u"サーバのＩＰを入力"_s, this);
    Label1[0]->setGeometry(toPixels(AddressLabelPlace));
    Text1 = new QLineEdit(this);
    Text1->setGeometry(toPixels(Text1Place));
    Label1[1] = new QLabel(u"名前を入力"_s, this);
    Label1[1]->setGeometry(toPixels(NameLabelPlace));
    Text2 = new QLineEdit(this);
    Text2->setGeometry(toPixels(Text2Place));
    for (QLabel *label : Label1)
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The boxes are read with their captions.
    Label1[0]->setBuddy(Text1);
    Label1[1]->setBuddy(Text2);
    for (QLineEdit *box : {Text1, Text2}) {
        box->setAlignment(Qt::AlignCenter);
        box->setMaxLength(std::numeric_limits<int>::max());
    }

    ChatST = new QPushButton(u"準備ＯＫ"_s, this);
    ChatST->setGeometry(toPixels(ChatSTPlace));
    ChatST->setDefault(true);
    ChatST->setEnabled(false);
    contrast::readableWhenDisabled(ChatST);

    Frame2 = new QGroupBox(u"ポートＩＤ"_s, this);
    Frame2->setStyle(optionStyle);
    Frame2->setGeometry(toPixels(Frame2Place));
    for (int k = 0; k < int(Option2.size()); ++k) {
        Option2[k] = new QRadioButton(groupCaption(qint16(k)), Frame2);
        Option2[k]->setStyle(optionStyle);
        Option2[k]->setGeometry(toPixels(Option2Place, k * Option2Step));
    }
    Option2[0]->setChecked(true);
    hint_ = new HintPanel(this);

    Frame1->setObjectName(u"Frame1"_s);
    Frame2->setObjectName(u"Frame2"_s);
    Text1->setObjectName(u"Text1"_s);
    Text2->setObjectName(u"Text2"_s);
    ChatST->setObjectName(u"ChatST"_s);
    for (size_t i = 0; i < Label1.size(); ++i)
        Label1[i]->setObjectName(u"Label1_%1"_s.arg(i));
    for (size_t i = 0; i < Option1.size(); ++i)
        Option1[i]->setObjectName(u"Option1_%1"_s.arg(i));
    for (size_t k = 0; k < Option2.size(); ++k)
        Option2[k]->setObjectName(u"Option2_%1"_s.arg(k));

    for (int i = 0; i < int(Option1.size()); ++i)
        connect(Option1[i], &QRadioButton::toggled, this, [this, i](bool on) {
            if (on)
                Option1_Click(i);
        });
    for (int k = 0; k < int(Option2.size()); ++k)
        connect(Option2[k], &QRadioButton::toggled, this, [this, k](bool on) {
            if (on)
                Option2_Click(k);
        });
    connect(Text1, &QLineEdit::textChanged, this, &formST::HanDan);
    connect(Text2, &QLineEdit::textChanged, this, &formST::HanDan);
    connect(ChatST, &QPushButton::clicked, this, &formST::ChatST_Click);
    Text1->installEventFilter(this);
    for (QRadioButton *button : Option1)
        button->installEventFilter(this);
    for (QRadioButton *button : Option2)
        button->installEventFilter(this);

    // A window manager that frames the dialog only once it is mapped moves
    // its centre: centred again, once, for the real frame.
    auto *frameWatch = new FrameWatch(this);
    connect(frameWatch, &FrameWatch::settled, this, [this] {
        const QWindow *window = windowHandle();
        if (window && echo_.report(geometry(), window->frameMargins(), false).placeAgain)
            centre();
    });

    Form_Load();
}

void formST::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The toolkit's own place for a dialog lies above the centre.
    if (!event->spontaneous())
        centre();
    // Before any choice is made, so that none is made in vain.
    if (notKept_ && !event->spontaneous() && !notice_)
        explain(*notKept_);
    hint_->follow();
}

void formST::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    hint_->hide();
}

void formST::moveEvent(QMoveEvent *event)
{
    QDialog::moveEvent(event);
    hint_->follow();
}

void formST::centre()
{
    const QScreen *on = screen();
    const QWindow *window = windowHandle();
    if (!on || !window)
        return;
    const QMargins frame = window->frameMargins();
    const QRect area = on->availableGeometry();
    const QSize outer = size().grownBy(frame);
    const QPoint outerAt(area.x() + (area.width() - outer.width()) / 2,
                         area.y() + (area.height() - outer.height()) / 2);
    const QPoint client = outerAt + QPoint(frame.left(), frame.top());
    if (client != geometry().topLeft())
        setGeometry(QRect(client, size()));
    echo_.placed(client, frame);
}

void formST::Form_Load()
{
    state_.ServerPortBase = portplan::serverPortBase(0);
    state_.ClientPortBase = portplan::clientPortBase(0);

    const Settings last = settingsfile::read(settingsfile::readFrom(programFolder_, firstChoicesFolder_));
    if (!settingsfile::keepsChoices(programFolder_)) {
        notKept_ = Notice::settingsNotKept(settingsfile::path(programFolder_));
        notKept_->log();
    }
    LastIP = last.address;
    SelID = last.id;
    // A hand-edited group without a button would leave the port bases and
    // the caption telling different stories: take it as group 0.
    SelPortID = portplan::validGroup(last.group) ? last.group : qint16(0);
    LastName = last.name;

    Text1->setText(LastIP);
    Text2->setText(LastName);

    // An ID without a button selects nothing; the start then waits for one.
    if (portplan::validID(SelID))
        Option1[size_t(SelID)]->setChecked(true);
    Option2[size_t(SelPortID)]->setChecked(true);
    // The keyboard starts where the first choice is made.
    Option1[portplan::validID(SelID) ? size_t(SelID) : 0]->setFocus();
    tellPortRight();
}

void formST::HanDan()
{
    ChatST->setEnabled(!Text1->text().isEmpty() && !Text2->text().isEmpty());
}

void formST::Option1_Click(int Index)
{
    SelID = qint16(Index);
    tellPortRight();
}

void formST::Option2_Click(int Index)
{
    state_.ServerPortBase = portplan::serverPortBase(qint16(Index));
    state_.ClientPortBase = portplan::clientPortBase(qint16(Index));
    SelPortID = qint16(Index);
    tellPortRight();
}

void formST::tellPortRight()
{
    const int port = lowestOwnPort(SelID, SelPortID);
    const QString text = lowPorts_.mayOpen(port)
        ? QString()
        : Notice::lowPortNeedsRight(port, lowPorts_.firstOrdinary, firstOrdinaryGroup(lowPorts_.firstOrdinary),
                                    QCoreApplication::applicationFilePath())
              .windowText();
    if (text == hint_->standing())
        return;
    hint_->withdraw(hint_->standing());
    if (!text.isEmpty())
        hint_->stand(text);
    // A screen reader reads it with the start button.
    ChatST->setAccessibleDescription(text);
}

void formST::Text1_DblClick()
{
    // stSock: only the local address is ever asked of it.
    if (ownAddress_)
        Text1->setText(ownAddress_());
}

void formST::ChatST_Click()
{
    if (started_ || Text1->text().isEmpty() || Text2->text().isEmpty())
        return;
    if (!portplan::validID(SelID)) {
        explain(Notice::chooseID(), Option1[0]);
        return;
    }
    // The receivers would take this name's chat lines for leave notices or
    // keep-alives and never show them.
    if (wire::nameIsMisread(Text2->text())) {
        explain(Notice::misreadName(), Text2);
        return;
    }

    state_.SvIP = Text1->text();
    state_.ID = SelID;
    state_.PortID = SelPortID;
    state_.YourName = Text2->text();

    QString error;
    // A link is never written through, and the dialog has said so already.
    const bool saved = !notKept_
        && settingsfile::write(programFolder_, {Text1->text(), SelID, SelPortID, Text2->text()}, &error);
    const Notice notSaved = Notice::settingsNotSaved(settingsfile::path(programFolder_), error);
    const bool tellNotSaved = !saved && !notKept_;
    if (tellNotSaved)
        notSaved.log();

    started_ = true;
    QWidget *chat = buildAndStart_ ? buildAndStart_() : nullptr;
    accept();
    if (chat) {
        chat->show();
        // It takes the dialog's place, keyboard focus included.
        chat->activateWindow();
    }
    if (tellNotSaved)
        emit settingsNotSaved(notSaved);
}

void formST::explain(const Notice &notice, QWidget *mend)
{
    if (!notice_) {
        notice_ = new QMessageBox(QMessageBox::Information, Caption, QString(), QMessageBox::Ok, this);
        notice_->setObjectName(u"Notice"_s);
        // Back where the choice is to be mended, not where the focus was.
        connect(notice_, &QDialog::finished, this, [this] {
            if (mend_)
                mend_->setFocus(Qt::OtherFocusReason);
        });
    }
    mend_ = mend;
    notice_->setText(notice.windowText());
    notice_->open();
}

void formST::sayWhatIsMissing()
{
    if (Text1->text().isEmpty())
        explain(Notice::addressMissing(), Text1);
    else
        explain(Notice::nameMissing(), Text2);
}

void formST::keyPressEvent(QKeyEvent *event)
{
    // A toolkit dialog would close on Escape; this one closes only by its
    // close box or by the start.
    if (event->key() == Qt::Key_Escape || event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    // Enter that cannot start (bare, or the keypad's, as the default button
    // takes it) says why, as the start's own checks do.
    const bool enter = (event->key() == Qt::Key_Return && event->modifiers() == Qt::NoModifier)
        || (event->key() == Qt::Key_Enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier);
    if (enter && !started_ && !ChatST->isEnabled()) {
        sayWhatIsMissing();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool formST::eventFilter(QObject *watched, QEvent *event)
{
    // Where the desktop's buttons take Enter as a press (GNOME's theme), an
    // option button would keep it from the start button.
    if (event->type() == QEvent::KeyPress && qobject_cast<QRadioButton *>(watched)) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            if (ChatST->isEnabled())
                ChatST->click();
            else if (!started_)
                sayWhatIsMissing();
            return true;
        }
    }
    if (watched == Text1 && event->type() == QEvent::MouseButtonDblClick) {
        Text1_DblClick();
        return true;
    }
    // The double-click's keyboard twin.
    if (watched == Text1 && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->keyCombination() == FillAddressKey) {
        Text1_DblClick();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
