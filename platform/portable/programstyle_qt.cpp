#include "platform/programstyle.h"

#include <QApplication>
#include <QHash>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>

#include <cmath>
#include <initializer_list>

namespace {

// Lines, boundaries and focus marks against what is beside them; the text of
// a selected entry against its ground: 4.5:1, and more, as a small glyph's
// smoothed strokes come short of its colour by up to a tenth.
constexpr qreal LineContrast = 3.0;
constexpr qreal TextContrast = 5.0;
constexpr int MixSteps = 64;
// How far a pressed button's face goes toward its caption's colour.
constexpr qreal PressedShare = 0.15;
// A default button's boundary is this much thicker than another's.
constexpr int DefaultBoundary = 2;
// A focus mark drawn over a box's boundary covers the boundary and the pixel
// inside it.
constexpr int BoxMark = 2;
// A button's mark stands one pixel inside its boundary, on the face alone,
// two pixels wide where that leaves the caption's line clear, else one.
constexpr int ButtonMarkGap = 1;
constexpr int ButtonMark = 2;
// Between a caption and the focus mark around it.
constexpr int CaptionGap = 1;
// The tick's stroke, as a share of the box's side.
constexpr qreal TickShare = 0.14;

qreal luminance(const QColor &colour)
{
    const auto linear = [](qreal c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    const QColor rgb = colour.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

qreal ratio(const QColor &a, const QColor &b)
{
    const qreal x = luminance(a);
    const qreal y = luminance(b);
    return (qMax(x, y) + 0.05) / (qMin(x, y) + 0.05);
}

// In whole steps of 8 bits, as the screen shows it: a colour that stands
// just 3:1 apart must not come short of it once drawn.
QColor mix(const QColor &a, const QColor &b, qreal t)
{
    const QColor x = a.toRgb();
    const QColor y = b.toRgb();
    const auto channel = [t](int from, int to) { return qRound(from + (to - from) * t); };
    return QColor(channel(x.red(), y.red()), channel(x.green(), y.green()), channel(x.blue(), y.blue()));
}

qreal leastRatio(const QColor &colour, const QList<QColor> &against)
{
    qreal least = 21.0;
    for (const QColor &other : against)
        least = qMin(least, ratio(colour, other));
    return least;
}

// `from`, moved toward `toward` no further than it must to stand `least`
// apart from every colour of `against`; failing that, toward black or white,
// whichever gets there; failing all, the colour that came nearest.
QColor uncached(const QColor &from, const QColor &toward, const QList<QColor> &against, qreal least)
{
    QColor best = from;
    qreal bestRatio = leastRatio(from, against);
    for (const QColor &end : {toward, QColor(Qt::black), QColor(Qt::white)}) {
        for (int step = 0; step <= MixSteps; ++step) {
            const QColor colour = mix(from, end, qreal(step) / MixSteps);
            const qreal seen = leastRatio(colour, against);
            if (seen >= least)
                return colour;
            if (seen > bestRatio) {
                best = colour;
                bestRatio = seen;
            }
        }
    }
    return best;
}

// Painting asks for the same few colours over and over.
QColor apart(const QColor &from, const QColor &toward, const QList<QColor> &against, qreal least = LineContrast)
{
    static QHash<QList<QRgb>, QRgb> known;
    QList<QRgb> key{from.rgba(), toward.rgba(), QRgb(qRound(least * 100))};
    for (const QColor &other : against)
        key << other.rgba();
    if (const auto found = known.constFind(key); found != known.cend())
        return QColor::fromRgba(*found);
    const QColor colour = uncached(from, toward, against, least);
    known.insert(key, colour.rgba());
    return colour;
}

// A rectangle's edge `width` pixels thick, square and unsmoothed, so that
// every pixel of it has the colour asked for.
void edge(QPainter *painter, const QRect &rect, const QColor &colour, int width)
{
    if (rect.width() <= 2 * width || rect.height() <= 2 * width) {
        painter->fillRect(rect, colour);
        return;
    }
    painter->fillRect(rect.left(), rect.top(), rect.width(), width, colour);
    painter->fillRect(rect.left(), rect.bottom() - width + 1, rect.width(), width, colour);
    painter->fillRect(rect.left(), rect.top() + width, width, rect.height() - 2 * width, colour);
    painter->fillRect(rect.right() - width + 1, rect.top() + width, width, rect.height() - 2 * width, colour);
}

// The palette's colours for what this style draws.
struct Colours
{
    explicit Colours(const QPalette &palette) : palette(palette) {}

    // A boundary between the window and a face: the mid tone, or nearer
    // the text where that fades into either.
    QColor boundary(QList<QColor> faces, QPalette::ColorRole text) const
    {
        faces << palette.color(QPalette::Window);
        return apart(palette.color(QPalette::Mid), palette.color(text), faces);
    }

    QColor boundary(QPalette::ColorRole face, QPalette::ColorRole text) const
    {
        return boundary(QList<QColor>{palette.color(face)}, text);
    }

    // A button's face, and the same pressed: a little toward its caption.
    QList<QColor> faces() const
    {
        const QColor face = palette.color(QPalette::Button);
        return {face, mix(face, palette.color(QPalette::ButtonText), PressedShare)};
    }

    // A focus mark: the highlight, or nearer the text where that does not
    // stand out from what it covers and what is around it.
    QColor mark(const QList<QColor> &against, QPalette::ColorRole text) const
    {
        return apart(palette.color(QPalette::Highlight), palette.color(text), against);
    }

    // The ground of a selected entry, dark or light enough for its text.
    QColor selection() const
    {
        const QColor text = palette.color(QPalette::HighlightedText);
        const QColor away = luminance(text) > 0.5 ? QColor(Qt::black) : QColor(Qt::white);
        return apart(palette.color(QPalette::Highlight), away, {text}, TextContrast);
    }

    const QPalette &palette;
};

// Boxes, buttons, the list, tick boxes and focus marks drawn from the
// palette over the style in use, which draws all else.
class ProgramStyle final : public QProxyStyle
{
    Q_OBJECT

public:
    using QProxyStyle::QProxyStyle;

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override
    {
        switch (element) {
        case PE_PanelLineEdit:
            if (const auto *frame = qstyleoption_cast<const QStyleOptionFrame *>(option);
                frame && frame->lineWidth > 0) {
                painter->fillRect(option->rect, option->palette.brush(QPalette::Base));
                box(option, painter, QPalette::Base, QPalette::Text);
                return;
            }
            break;
        case PE_FrameLineEdit:
            box(option, painter, QPalette::Base, QPalette::Text);
            return;
        case PE_Frame:
            // A framed view: its frame is its boundary, and its mark when it
            // takes the focus itself.
            if (const auto *frame = qstyleoption_cast<const QStyleOptionFrame *>(option);
                frame && widget && widget->focusPolicy() != Qt::NoFocus) {
                box(option, painter, QPalette::Base, QPalette::Text, frame->lineWidth);
                return;
            }
            break;
        case PE_IndicatorCheckBox:
            tickBox(option, painter);
            return;
        case PE_FrameFocusRect:
            if (const auto *focus = qstyleoption_cast<const QStyleOptionFocusRect *>(option)) {
                focusFrame(focus, painter);
                return;
            }
            break;
        case PE_PanelItemViewItem:
            if (const auto *item = qstyleoption_cast<const QStyleOptionViewItem *>(option);
                item && (item->state & State_Selected)) {
                QStyleOptionViewItem readable = *item;
                readable.palette.setColor(QPalette::Highlight, Colours(item->palette).selection());
                QProxyStyle::drawPrimitive(element, &readable, painter, widget);
                return;
            }
            break;
        default:
            break;
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override
    {
        const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option);
        if (button && element == CE_PushButton
            && !(button->features & (QStyleOptionButton::Flat | QStyleOptionButton::HasMenu))) {
            pushButton(button, painter, widget);
            return;
        }
        if (button && (element == CE_CheckBox || element == CE_RadioButton)) {
            QStyleOptionButton plain = *button;
            plain.state &= ~State_HasFocus;
            QProxyStyle::drawControl(element, &plain, painter, widget);
            if (button->state & State_HasFocus)
                captionMark(button, element == CE_RadioButton, painter, widget);
            return;
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }

private:
    // A text box's or view's boundary, and its focus mark over it.
    static void box(const QStyleOption *option, QPainter *painter, QPalette::ColorRole inside,
                    QPalette::ColorRole text, int markWidth = BoxMark)
    {
        const Colours colours(option->palette);
        const QColor line = colours.boundary(inside, text);
        edge(painter, option->rect, line, 1);
        if (option->state & State_HasFocus) {
            const QColor mark = colours.mark(
                {option->palette.color(QPalette::Window), option->palette.color(inside), line}, text);
            edge(painter, option->rect, mark, qMax(1, markWidth));
        }
    }

    // Drawn whole: the style's own may take its square from a shade of the
    // window that a dark palette makes the window's own colour.
    static void tickBox(const QStyleOption *option, QPainter *painter)
    {
        const Colours colours(option->palette);
        const QRect square = option->rect;
        const QPalette::ColorRole ground = (option->state & State_Sunken) ? QPalette::Button : QPalette::Base;
        painter->save();
        painter->fillRect(square, option->palette.brush(ground));
        edge(painter, square, colours.boundary(ground, QPalette::Text), 1);
        const QColor ink = option->palette.color(QPalette::Text);
        const qreal side = qMin(square.width(), square.height());
        if (option->state & State_NoChange) {
            const qreal bar = qMax(1.0, side * TickShare * 1.5);
            painter->fillRect(QRectF(square.left() + side * 0.25, square.center().y() - bar / 2 + 0.5, side * 0.5, bar),
                              ink);
        } else if (option->state & State_On) {
            painter->setRenderHint(QPainter::Antialiasing, true);
            QPen pen(ink, qMax(1.5, side * TickShare));
            pen.setCapStyle(Qt::RoundCap);
            pen.setJoinStyle(Qt::RoundJoin);
            painter->setPen(pen);
            const QRectF in = QRectF(square).adjusted(side * 0.22, side * 0.22, -side * 0.22, -side * 0.22);
            const QPointF tick[3] = {
                {in.left(), in.top() + in.height() * 0.55},
                {in.left() + in.width() * 0.38, in.bottom()},
                {in.right(), in.top()},
            };
            painter->drawPolyline(tick, 3);
        }
        painter->restore();
    }

    // Around an entry, or whatever else asks for a focus frame: whenever the
    // control has the focus, not only after a key moved it there, so that it
    // shows from the start.
    static void focusFrame(const QStyleOptionFocusRect *focus, QPainter *painter)
    {
        const Colours colours(focus->palette);
        const QPalette &palette = focus->palette;
        // An entry's mark runs along its edges, on its ground and the list's,
        // clear of its text; the ground of a selected one is drawn here.
        QList<QColor> against;
        if (focus->state & State_Item) {
            against << palette.color(QPalette::Base);
            if (focus->state & State_Selected)
                against << colours.selection();
            else if (focus->backgroundColor.isValid())
                against << focus->backgroundColor;
        } else {
            against << palette.color(QPalette::Window) << palette.color(QPalette::WindowText);
            if (focus->backgroundColor.isValid())
                against << focus->backgroundColor;
        }
        edge(painter, focus->rect, colours.mark(against, QPalette::Text), 1);
    }

    // Around the caption of a tick box or an option button, clear of the
    // caption and of the indicator, and of the control's edge where the
    // control has room: another control may stand right beside it. It stands
    // apart from the window and from the caption's text, which it may touch.
    void captionMark(const QStyleOptionButton *button, bool radio, QPainter *painter, const QWidget *widget) const
    {
        const QRect contents = proxy()->subElementRect(radio ? SE_RadioButtonContents : SE_CheckBoxContents, button,
                                                       widget);
        const QRect indicator = proxy()->subElementRect(radio ? SE_RadioButtonIndicator : SE_CheckBoxIndicator,
                                                        button, widget);
        const QRect text = proxy()->itemTextRect(button->fontMetrics, contents, Qt::AlignLeft | Qt::AlignVCenter,
                                                 button->state & State_Enabled, button->text);
        QRect ring = text.adjusted(-CaptionGap - 1, -1, CaptionGap + 1, 1) & button->rect;
        ring.setLeft(qMax(ring.left(), indicator.right() + CaptionGap + 1));
        const QPalette &palette = button->palette;
        edge(painter, ring,
             Colours(palette).mark({palette.color(QPalette::Window), palette.color(QPalette::WindowText)},
                                   QPalette::WindowText),
             1);
    }

    // Drawn whole, on a face of the palette's own colour: the style's own
    // lightens a dark face by a share that no palette tells, and marks the
    // focus and the default button with the same faint tint.
    void pushButton(const QStyleOptionButton *button, QPainter *painter, const QWidget *widget) const
    {
        const Colours colours(button->palette);
        const QList<QColor> faces = colours.faces();
        painter->fillRect(button->rect, (button->state & (State_Sunken | State_On)) ? faces.last() : faces.first());
        const int boundary = (button->features & QStyleOptionButton::DefaultButton) ? DefaultBoundary : 1;
        edge(painter, button->rect, colours.boundary(faces, QPalette::ButtonText), boundary);
        if (button->state & State_HasFocus) {
            const int inset = boundary + ButtonMarkGap;
            const QRect ring = button->rect.adjusted(inset, inset, -inset, -inset);
            const int width = ring.height() - 2 * ButtonMark >= button->fontMetrics.height() ? ButtonMark : 1;
            edge(painter, ring, colours.mark(faces, QPalette::ButtonText), width);
        }
        QStyleOptionButton label = *button;
        label.rect = proxy()->subElementRect(SE_PushButtonContents, button, widget);
        proxy()->drawControl(CE_PushButtonLabel, &label, painter, widget);
    }
};

// The key of the style that was in use before this one.
QString &baseKey()
{
    static QString key;
    return key;
}

// A control given a style of its own, a proxy for a measure or two, would
// draw over a fresh copy of the desktop's style and lose what this one adds:
// such a proxy is put over this style instead.
class OwnStyles final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::StyleChange && watched->isWidgetType())
            rebase(static_cast<QWidget *>(watched));
        return false;
    }

private:
    static void rebase(QWidget *widget)
    {
        auto *own = qobject_cast<QProxyStyle *>(widget->style());
        if (!own || own == QApplication::style() || qobject_cast<ProgramStyle *>(own)
            || qobject_cast<ProgramStyle *>(own->baseStyle()))
            return;
        own->setBaseStyle(new ProgramStyle(QStyleFactory::create(baseKey())));
        widget->update();
    }
};

} // namespace

void useProgramStyle()
{
    if (qobject_cast<ProgramStyle *>(QApplication::style()))
        return;
    baseKey() = QApplication::style()->name();
    QApplication::setStyle(new ProgramStyle(QStyleFactory::create(baseKey())));
    qApp->installEventFilter(new OwnStyles(qApp));
}

#include "programstyle_qt.moc"
