#include "platform/textsize.h"

#include <windows.h>

SystemTextSize systemTextSize()
{
    SystemTextSize size;
    // Before the toolkit makes the program aware of the screen's dots per
    // inch, both come in the same units: pixels at the system's or at 96.
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
    if (screen)
        ReleaseDC(nullptr, screen);
    if (dpi <= 0)
        return size;
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)
        && metrics.lfMessageFont.lfHeight != 0) {
        const LONG height = metrics.lfMessageFont.lfHeight;
        size.messagePoints = double(height < 0 ? -height : height) * 72.0 / dpi;
    }
    RECT area{};
    if (SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0))
        size.workAreaWidth = MulDiv(area.right - area.left, 96, dpi);
    return size;
}
