/*
 * Scales by font size, capped by width, floored last: 13.5 pt gives 1.5, or 1.25 for 800 pixels in
 * 1000.
 */
#include "platform/textsize.h"

#include <QtGlobal>

double textScale(const SystemTextSize &size, int windowWidth)
{
    double scale = size.messagePoints / DefaultMessagePoints;
    if (size.workAreaWidth > 0 && windowWidth > 0)
        scale = qMin(scale, double(size.workAreaWidth) / windowWidth);
    return qMax(1.0, scale);
}
