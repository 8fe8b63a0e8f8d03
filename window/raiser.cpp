/*
 * Picks how a window is brought forward: by the X11 raiser where that is built in and available,
 * otherwise by the plain one.
 */
#include "window/raiser.h"

#ifdef VORLET_X11
#include "window/x11raiser.h"
#endif

#include <QApplication>
#include <QWidget>

namespace {

class PlainRaiser final : public Raiser
{
public:
    void bringForward(QWidget &window) override { plainBringForward(window); }
};

} // namespace

void Raiser::plainBringForward(QWidget &window)
{
    // A minimised window stays minimised and only asks for attention.
    if (window.isMinimized())
        QApplication::alert(&window);
    else
        window.raise();
}

std::unique_ptr<Raiser> Raiser::forPlatform()
{
#ifdef VORLET_X11
    if (auto x11 = X11Raiser::ifOnX11())
        return x11;
#endif
    return std::make_unique<PlainRaiser>();
}
