#pragma once

#include <QRect>

// Window sizes are kept in twips and converted at the toolkit boundary.
inline constexpr int TwipsPerPixel = 15;

constexpr int twipsToPixels(int twips)
{
    // Nearest pixel, halves away from zero.
    return twips >= 0 ? (twips + TwipsPerPixel / 2) / TwipsPerPixel
                      : -((-twips + TwipsPerPixel / 2) / TwipsPerPixel);
}

constexpr int pixelsToTwips(int pixels) { return pixels * TwipsPerPixel; }

// A control's place and size in twips.
struct TwipsRect
{
    int left, top, width, height;
};

// Each edge rounded on its own, `downBy` twips lower.
inline QRect toPixels(const TwipsRect &r, int downBy = 0)
{
    return {twipsToPixels(r.left), twipsToPixels(r.top + downBy), twipsToPixels(r.width), twipsToPixels(r.height)};
}
