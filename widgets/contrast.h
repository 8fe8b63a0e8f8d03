#pragma once

#include <QColor>

class QAbstractButton;

// Colours that stay apart enough to be seen, whatever the palette.
namespace contrast {

// Lines and indicators of controls, and captions of disabled ones: 3:1.
constexpr qreal Least = 3.0;

// The contrast ratio of two colours, 1 (none) to 21 (black on white).
qreal ratio(const QColor &a, const QColor &b);

// `from`, moved toward `toward` no further than it must to stand at least
// `least` apart from `against`; `toward` when even that is not enough.
QColor apart(const QColor &from, const QColor &toward, const QColor &against, qreal least = Least);

// The colour to draw outlines in on `window`: the palette's mid tone, or
// nearer the text where that is too faint.
QColor outline(const QColor &mid, const QColor &text, const QColor &window, qreal least = Least);

// Keeps the caption of `button` readable while it is disabled, also after
// the palette changes.
void readableWhenDisabled(QAbstractButton *button);

} // namespace contrast
