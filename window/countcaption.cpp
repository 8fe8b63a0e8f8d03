#include "window/countcaption.h"

#include <QFontMetricsF>
#include <QLabel>

CountCaption::CountCaption(QLabel &label, const QRect &area) : label_(label), centre_(area.center())
{
    label_.setGeometry(area);
    label_.setAlignment(Qt::AlignCenter);
    centre();
}

void CountCaption::show(const QString &caption)
{
    // Compared before the text is replaced. The font is unset at first, so the first call always
    // measures.
    const bool sameWidth = caption.size() == label_.text().size() && digitsEven_ && sizedFont_ == label_.font();
    label_.setText(caption);
    if (sameWidth)
        return;
    centre();
    if (sizedFont_ != label_.font()) {
        sizedFont_ = label_.font();
        const QFontMetricsF metrics(*sizedFont_);
        const qreal zero = metrics.horizontalAdvance(u'0');
        digitsEven_ = true;
        for (char16_t digit = u'1'; digit <= u'9'; ++digit)
            digitsEven_ = digitsEven_ && metrics.horizontalAdvance(QChar(digit)) == zero;
    }
}

void CountCaption::place(const QRect &area)
{
    centre_ = area.center();
    label_.move(centre_ - label_.rect().center());
}

void CountCaption::centre()
{
    label_.adjustSize();
    // Moves the label by its own middle, so it grows evenly to both sides.
    label_.move(centre_ - label_.rect().center());
}
