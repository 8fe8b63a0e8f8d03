/*
 * Judges from a bottom-first window list what a raise has to do, and after a restack whether the
 * window came up.
 */
#include "platform/x11/stacking_x11.h"

#include <algorithm>

namespace stacking {

Raise onArrival(bool minimised, const std::optional<Ids> &order, uint32_t window)
{
    if (minimised)
        return Raise::Attention;
    if (!order)
        return Raise::RestackAndAttention;
    const auto mine = std::find(order->begin(), order->end(), window);
    // In {5, 7, 9}, window 9 is last and needs nothing, while 7 gets Restack.
    if (mine == order->end() || mine + 1 == order->end())
        return Raise::Nothing;
    return Raise::Restack;
}

bool seenOnTop(const std::optional<Ids> &order, uint32_t window, const std::function<bool(uint32_t)> &upperLayer)
{
    if (!order)
        return false;
    const auto mine = std::find(order->begin(), order->end(), window);
    // Gone from the list: unmapped meanwhile, and nothing to ask for.
    if (mine == order->end())
        return true;
    // For the last window the range is empty, and all_of returns true.
    return std::all_of(mine + 1, order->end(), upperLayer);
}

} // namespace stacking
