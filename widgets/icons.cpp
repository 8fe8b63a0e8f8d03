/*
 * Builds both icons from XPM data compiled into the program; QPixmap needs a QGuiApplication, so
 * neither function may be called before one exists.
 */
#include "widgets/icons.h"

#include <QPixmap>

#include "icons/chat16.xpm"
#include "icons/chat32.xpm"
#include "icons/setup16.xpm"
#include "icons/setup32.xpm"

namespace {

QIcon iconOf(const char *const large[], const char *const small[])
{
    QIcon icon;
    icon.addPixmap(QPixmap(large));
    icon.addPixmap(QPixmap(small));
    return icon;
}

} // namespace

QIcon setupIcon()
{
    return iconOf(setup32_xpm, setup16_xpm);
}

QIcon chatIcon()
{
    return iconOf(chat32_xpm, chat16_xpm);
}
