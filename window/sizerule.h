#pragma once

#include <QMargins>
#include <QPoint>
#include <QSize>
#include <QString>

#include <optional>

class QDebug;

// The chat window's sizes and the rule that runs on every change of its size
// or state. Sizes are in twips; the pixels are those of the toolkit.
namespace sizerule {

inline constexpr int FoldedHeight = 1500;
inline constexpr int UnfoldedHeight = 4100;
// The width wherever the screen has room for it; a narrower screen's
// available width otherwise.
inline constexpr int WindowWidth = 12000;
// The list fills the outer height less the caption, the border and the
// input line.
inline constexpr int ListMargin = 715;
inline constexpr int ResetListHeight = 780;

// The frame the window's numbers were made for. The outer size is always the
// client area plus this frame, whatever frame the window manager draws or
// however much shadow it counts, so no control is ever cut and no frame can
// make the window collapse.
inline constexpr int FrameSide = 60;
inline constexpr int FrameTop = 345;
inline constexpr int FrameBottom = 60;

// The outer size, in twips, of a client area in pixels.
QSize outerOf(QSize clientPixels);
// The client area, in pixels, of an outer size in twips; at least a pixel.
int clientWidthFor(int outerTwips);
int clientHeightFor(int outerTwips);
// Where the client area stands, in pixels, when the real frame stands at the
// top-left corner of the screen.
QPoint dockedClient(QMargins realFrame);
// The client width, in pixels, of an outer width in twips, no wider than
// lets the real frame stand whole on a screen `available` pixels wide (0: a
// screen not known).
int fittedClientWidth(int outerTwips, QMargins realFrame, int available);

// The client area's width the controls were placed for: 12000 twips less
// the frame.
inline constexpr int ClientWidth = WindowWidth - 2 * FrameSide;
// How many twips narrower than that the client area is, `clientPixels`
// wide: the list and the input box give them up, and the right column moves
// left by them and stays whole. The input box keeps a little.
inline constexpr int MostNarrowed = 7900;
int narrowedBy(int clientPixels);

// What the rule reads.
struct Window
{
    QSize client;     // pixels
    QMargins frame;   // the real frame, pixels
    bool fixed;       // minimised or maximised: neither moved nor sized
    QString caption;  // of the fold toggle
    int available = 0; // the screen's available width, pixels; 0 when not known
};

// What the rule asks for, in its order; each step is missing where the rule
// changes nothing there.
struct Steps
{
    std::optional<QPoint> moveClientTo;  // pixels
    std::optional<QString> caption;
    std::optional<int> listHeight;       // pixels
    std::optional<int> clientWidth;      // pixels

    friend bool operator==(const Steps &, const Steps &) = default;
};
QDebug operator<<(QDebug debug, const Steps &steps);

// The fold toggle's captions.
extern const QString FoldedCaption;
extern const QString UnfoldedCaption;

Steps resizeRule(const Window &window);

} // namespace sizerule
