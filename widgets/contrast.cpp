/*
 * Chooses colours by contrast ratio and keeps a button's disabled caption readable through an
 * event filter. apart() mixes one colour toward another in small steps until ratio() is high
 * enough; outline() and DisabledCaption both rest on it.
 */
#include "widgets/contrast.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>

#include <cmath>
#include <initializer_list>

namespace {

// Relative luminance as WCAG defines it: the sRGB channels are made linear before weighting. The
// weights add up to 1, so black gives 0 and white 1.
qreal luminance(const QColor &colour)
{
    const auto linear = [](qreal c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    const QColor rgb = colour.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

// Alpha is not carried over: the result is opaque, even at t = 0.
QColor mix(const QColor &a, const QColor &b, qreal t)
{
    const QColor x = a.toRgb();
    const QColor y = b.toRgb();
    return QColor::fromRgbF(float(x.redF() + (y.redF() - x.redF()) * t),
                            float(x.greenF() + (y.greenF() - x.greenF()) * t),
                            float(x.blueF() + (y.blueF() - x.blueF()) * t));
}

constexpr int MixSteps = 64;
// A style shades a button's face a little either way of its colour.
constexpr int FaceShade = 110;

// Sets the disabled caption colour again whenever the palette it comes from
// changes.
class DisabledCaption final : public QObject
{
public:
    explicit DisabledCaption(QAbstractButton *button) : QObject(button), button_(button)
    {
        button->installEventFilter(this);
        apply();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // setPalette() in apply() sends a PaletteChange to this same filter; applying_ stops it
        // from calling itself again.
        if (watched == button_ && event->type() == QEvent::PaletteChange && !applying_)
            apply();
        return false;
    }

private:
    void apply()
    {
        const QWidget *parent = button_->parentWidget();
        // The button's own palette already holds the caption set last time, so the starting
        // colours come from the parent, or from the application when there is none.
        const QPalette inherited = parent ? parent->palette() : QApplication::palette(button_);
        const QColor face = inherited.color(QPalette::Disabled, QPalette::Button);
        const QColor text = inherited.color(QPalette::Active, QPalette::ButtonText);
        QColor caption = inherited.color(QPalette::Disabled, QPalette::ButtonText);
        for (const QColor &against : {face, face.lighter(FaceShade), face.darker(FaceShade)})
            caption = contrast::apart(caption, text, against);
        QPalette palette = button_->palette();
        if (palette.color(QPalette::Disabled, QPalette::ButtonText) == caption)
            return;
        palette.setColor(QPalette::Disabled, QPalette::ButtonText, caption);
        applying_ = true;
        button_->setPalette(palette);
        applying_ = false;
    }

    QAbstractButton *button_;
    bool applying_ = false;
};

} // namespace

namespace contrast {

qreal ratio(const QColor &a, const QColor &b)
{
    const qreal x = luminance(a);
    const qreal y = luminance(b);
    return (qMax(x, y) + 0.05) / (qMin(x, y) + 0.05);
}

QColor apart(const QColor &from, const QColor &toward, const QColor &against, qreal least)
{
    // Step 0 is `from` itself, so a colour that already stands out enough comes back unmixed; step
    // 16 is a quarter of the way.
    for (int step = 0; step <= MixSteps; ++step) {
        const QColor colour = mix(from, toward, qreal(step) / MixSteps);
        if (ratio(colour, against) >= least)
            return colour;
    }
    return toward;
}

QColor outline(const QColor &mid, const QColor &text, const QColor &window, qreal least)
{
    return apart(mid, text, window, least);
}

void readableWhenDisabled(QAbstractButton *button)
{
    // Not a leak: the button is the parent and deletes it.
    new DisabledCaption(button);
}

} // namespace contrast
