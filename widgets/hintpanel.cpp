/*
 * Keeps a list of hint texts in a tooltip-like label and lines it up with a window's frame. Only
 * follow() shows the panel, and it must be called whenever the window moves, resizes, hides or
 * returns, as the panel does not watch the window itself.
 */
#include "widgets/hintpanel.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QStyle>
#include <QToolTip>

HintPanel::HintPanel(QWidget *window)
    : QLabel(window, Qt::ToolTip | Qt::FramelessWindowHint), window_(window)
{
    setObjectName(QStringLiteral("hint"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWordWrap(true);
    setTextFormat(Qt::PlainText);
    setPalette(QToolTip::palette());
    setFont(QToolTip::font());
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setMargin(style()->pixelMetric(QStyle::PM_ToolTipLabelFrameWidth) + 2);
    setCursor(Qt::PointingHandCursor);
}

void HintPanel::stand(const QString &text)
{
    // A hint that already stands is not listed twice, but it still brings back a dismissed panel.
    if (!texts_.contains(text))
        texts_ << text;
    dismissed_ = false;
    setText(texts_.join(u'\n'));
    follow();
}

void HintPanel::withdraw(const QString &text)
{
    if (!texts_.removeOne(text))
        return;
    setText(texts_.join(u'\n'));
    follow();
}

void HintPanel::follow()
{
    if (texts_.isEmpty() || dismissed_ || !window_->isVisible() || window_->isMinimized()) {
        hide();
        return;
    }
    const QRect frame = window_->frameGeometry();
    const int width = frame.width();
    const int height = heightForWidth(width);
    // QRect::bottom() is the last row inside the frame, so the panel starts one below it.
    QPoint at(frame.left(), frame.bottom() + 1);
    if (const QScreen *screen = window_->screen(); screen && at.y() + height > screen->geometry().bottom())
        at.setY(frame.top() - height);
    setGeometry(QRect(at, QSize(width, height)));
    show();
    raise();
}

void HintPanel::dismiss()
{
    dismissed_ = true;
    hide();
}

void HintPanel::showAgain()
{
    dismissed_ = false;
    follow();
}

void HintPanel::mousePressEvent(QMouseEvent *event)
{
    dismiss();
    event->accept();
}
