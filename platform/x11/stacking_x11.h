#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// What a raise does, from what the window manager publishes of its stacking
// order. Kept apart from the requests so that it is tried without a display.
namespace stacking {

using Ids = std::vector<uint32_t>;

enum class Raise {
    Nothing,             // not managed yet (it comes up on top), or on top already
    Attention,           // minimised: no window manager un-minimises on a raise
    Restack,             // restack, then look whether it came to the top
    RestackAndAttention, // restack, but nothing can tell whether it came up
};

// `order` is the stacking list, bottom first; none where the window manager
// publishes none.
Raise onArrival(bool minimised, const std::optional<Ids> &order, uint32_t window);

// After a restack: whether the window is seen on top, under nothing but
// panels and windows kept above. Without a list nothing is seen.
bool seenOnTop(const std::optional<Ids> &order, uint32_t window, const std::function<bool(uint32_t)> &upperLayer);

} // namespace stacking
