#include "platform/raiser.h"

#include <QGuiApplication>
#include <QWidget>

#include <windows.h>

namespace {

// Windows lets a program restack its window without taking the foreground:
// the keyboard stays with the program the user types in. Only the foreground
// process may put a window at the top of the others; any may make it topmost,
// and a window that then leaves the topmost band stands at the top of the
// others. A minimised window, or one the system would not restack, flashes
// its taskbar button until the user comes to it.
class WinRaiser final : public Raiser
{
public:
    void bringForward(QWidget &window) override
    {
        const auto hwnd = reinterpret_cast<HWND>(window.winId());
        constexpr UINT inPlace = SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE;
        if (!window.isMinimized() && SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, inPlace)
            && SetWindowPos(hwnd, HWND_NOTOPMOST, 0, 0, 0, 0, inPlace))
            return;
        FLASHWINFO flash{};
        flash.cbSize = sizeof flash;
        flash.hwnd = hwnd;
        flash.dwFlags = FLASHW_ALL | FLASHW_TIMERNOFG;
        FlashWindowEx(&flash);
    }
};

} // namespace

std::unique_ptr<Raiser> Raiser::forPlatform()
{
    // Built for Windows, the program may still run on another platform of
    // Qt's (the tests' offscreen one), whose windows are no system windows.
    if (QGuiApplication::platformName() != QStringLiteral("windows"))
        return plain();
    return std::make_unique<WinRaiser>();
}
