/*
 * Supplies the raiser that uses Qt alone: the object from plain() hands its window to
 * plainBringForward, which picks raise() or alert().
 */
#include "platform/raiser.h"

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
    if (window.isMinimized())
        QApplication::alert(&window);
    else
        window.raise();
}

std::unique_ptr<Raiser> Raiser::plain()
{
    return std::make_unique<PlainRaiser>();
}
