/*
 * Converts between client pixels and outer twips over a fixed nominal frame, and works out what a
 * change of size or state calls for. resizeRule() touches no window: it returns the steps, and an
 * empty one means leave that as it is.
 */
#include "window/sizerule.h"

#include "core/twips.h"

#include <QDebug>

namespace sizerule {

const QString FoldedCaption = QStringLiteral("(&H)付加リスト▼");
const QString UnfoldedCaption = QStringLiteral("(&H)付加リスト▲");

QSize outerOf(QSize clientPixels)
{
    return {pixelsToTwips(clientPixels.width()) + 2 * FrameSide,
            pixelsToTwips(clientPixels.height()) + FrameTop + FrameBottom};
}

int clientWidthFor(int outerTwips)
{
    return qMax(1, twipsToPixels(outerTwips - 2 * FrameSide));
}

int clientHeightFor(int outerTwips)
{
    return qMax(1, twipsToPixels(outerTwips - FrameTop - FrameBottom));
}

QPoint dockedClient(QMargins realFrame)
{
    return {realFrame.left(), realFrame.top()};
}

int fittedClientWidth(int outerTwips, QMargins realFrame, int available)
{
    const int wanted = clientWidthFor(outerTwips);
    if (available <= 0)
        return wanted;
    // The floor of one pixel holds even where the real frame alone is wider than the screen.
    return qMax(1, qMin(wanted, available - realFrame.left() - realFrame.right()));
}

int narrowedBy(int clientPixels)
{
    // ClientWidth is 11880, so a client of 10000 twips gives 1880; a wider one than 11880 gives 0,
    // and one below 3980 stays at 7900.
    return qBound(0, ClientWidth - pixelsToTwips(clientPixels), MostNarrowed);
}

Steps resizeRule(const Window &window)
{
    Steps steps;
    const QSize outer = outerOf(window.client);
    if (outer.height() == FoldedHeight) {
        if (!window.fixed)
            steps.moveClientTo = dockedClient(window.frame);
        if (window.caption != FoldedCaption)
            steps.caption = FoldedCaption;
    }
    // A list below zero is refused.
    if (const int list = outer.height() - ListMargin; list >= 0)
        steps.listHeight = twipsToPixels(list);
    // Set even when the client already has this width, so the caller has to compare.
    if (!window.fixed)
        steps.clientWidth = fittedClientWidth(WindowWidth, window.frame, window.available);
    return steps;
}

QDebug operator<<(QDebug debug, const Steps &steps)
{
    const QDebugStateSaver saver(debug);
    debug.nospace() << "Steps(";
    if (steps.moveClientTo)
        debug << "move client to " << *steps.moveClientTo << ", ";
    if (steps.caption)
        debug << "caption " << *steps.caption << ", ";
    if (steps.listHeight)
        debug << "list " << *steps.listHeight << " px, ";
    if (steps.clientWidth)
        debug << "client width " << *steps.clientWidth << " px";
    return debug << ')';
}

} // namespace sizerule
