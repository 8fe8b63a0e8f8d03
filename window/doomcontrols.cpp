#include "window/doom.h"

#include "core/twips.h"
#include "platform/programfont.h"
#include "window/arrivalannouncer.h"
#include "widgets/contrast.h"
#include "window/controlnames.h"
#include "window/phrasebutton.h"
#include "window/sizerule.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>

#include <limits>
#include <utility>

namespace {

using namespace sizerule;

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
constexpr int ClientRight = ClientWidth;
constexpr TwipsRect Command1Rect{10440, 0, ClientRight - 10440, 320};
constexpr TwipsRect List1Rect{0, 300, 10400, 785};
constexpr TwipsRect Label2Rect{11040, 360, 195, 180};
constexpr TwipsRect Check1Rect{10460, 520, ClientRight - 10460, 255};
constexpr TwipsRect Command2Rect{10440, 780, ClientRight - 10440, 320};
constexpr TwipsRect HukaRect{10440, 1200, ClientRight - 10440, 320};
constexpr int HukaStep = 360;

const QString SendCaption = QStringLiteral("メッセージ送信");
const QString CountCaptionAtCreation = CountWord;
const QString PopUpCaption = QStringLiteral("着信ﾎﾟｯﾌﾟｱｯﾌﾟ");
const std::array<QString, 7> HukaCaptions{
    QStringLiteral("(&1) （笑）"),   QStringLiteral("(&2) （爆）"),       QStringLiteral("(&3) （泣）"),
    QStringLiteral("(&4) （爆笑）"), QStringLiteral("(&5) 死ね＞"),       QStringLiteral("(&6) す・て・き♪"),
    QStringLiteral("(&7) 殺る"),
};

} // namespace

void Doom::buildControls(QAbstractItemModel &list, QItemSelectionModel &selection)
{
    setFont(captionFont(FontPixels));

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
    // Checked while unfolded: the state assistive technology reads.
    Command2->setCheckable(true);
    connect(Command2, &QPushButton::clicked, this, &Doom::Command2_Click);

    for (int k = 0; k < int(Huka.size()); ++k) {
        QPushButton *button = new PhraseButton(HukaCaptions[size_t(k)], this);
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

    // As the tests and a user's tools find them.
    const std::pair<QObject *, const char *> names[] = {
        {Text1, "Text1"}, {Text2, "Text2"},   {Command1, "Command1"}, {List1, "List1"},
        {Label2, "Label2"}, {Check1, "Check1"}, {Command2, "Command2"},
    };
    for (const auto &[object, name] : names)
        object->setObjectName(QLatin1StringView(name));
    for (int k = 0; k < int(Huka.size()); ++k)
        Huka[size_t(k)]->setObjectName(QStringLiteral("Huka%1").arg(k));
}

// On a screen narrower than the window was made for, the list and the input
// box give up the difference, and the right column keeps its width beside
// them.
void Doom::placeControls()
{
    const int narrowed = narrowedBy(width());
    if (narrowed == narrowed_)
        return;
    narrowed_ = narrowed;
    const auto moved = [narrowed](TwipsRect r) {
        r.left -= narrowed;
        return r;
    };
    const auto narrower = [narrowed](TwipsRect r) {
        r.width -= narrowed;
        return r;
    };
    Text1->setGeometry(toPixels(narrower(Text1Rect)));
    Command1->setGeometry(toPixels(moved(Command1Rect)));
    // The dock sets the list's height.
    List1->resize(toPixels(narrower(List1Rect)).width(), List1->height());
    countCaption_->place(toPixels(moved(Label2Rect)));
    Check1->setGeometry(toPixels(moved(Check1Rect)));
    Command2->setGeometry(toPixels(moved(Command2Rect)));
    for (int k = 0; k < int(Huka.size()); ++k)
        Huka[size_t(k)]->setGeometry(toPixels(moved(HukaRect), HukaStep * k));
}
