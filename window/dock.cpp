#include "window/dock.h"

#include "core/twips.h"

#include <QDebug>

#include <utility>

using namespace sizerule;

namespace {

// The rule answers the width it asked for once: a width the platform keeps
// changing must not make it chase it.
constexpr int MaxRuleDepth = 2;

} // namespace

Dock::Intent Dock::Intent::outerHeight(int twips)
{
    Intent intent(OuterHeight);
    intent.outerTwips = twips;
    return intent;
}

Dock::Intent Dock::Intent::outerWidth(int twips)
{
    Intent intent(OuterWidth);
    intent.outerTwips = twips;
    return intent;
}

Dock::Intent Dock::Intent::listHeight(int pixels)
{
    Intent intent(ListHeight);
    intent.pixels = pixels;
    return intent;
}

Dock::Intent Dock::Intent::fold(bool folded)
{
    Intent intent(Fold);
    intent.folded = folded;
    return intent;
}

Dock::Intent Dock::Intent::restoreTo(const QRect &client)
{
    Intent intent(RestoreTo);
    intent.client = client;
    return intent;
}

Dock::Intent Dock::Intent::rule(int depth)
{
    Intent intent(Rule);
    intent.depth = depth;
    return intent;
}

Dock::Intent Dock::Intent::widthAsk(int clientWidth)
{
    Intent intent(WidthAsk);
    intent.pixels = clientWidth;
    return intent;
}

Dock::Intent Dock::Intent::afterRestore(bool runRule)
{
    Intent intent(AfterRestore);
    intent.runRule = runRule;
    return intent;
}

void Dock::queue(Intent intent)
{
    // What arises during a step inherits that step's depth, so a resize caused by the rule still
    // counts against its limit.
    intent.depth = stepping_ ? depth_ : intent.depth;
    (stepping_ ? arisen_ : pending_).push_back(intent);
}

void Dock::created(const Snapshot &now)
{
    echo_.sizeChanged(now.client.size(), now.fixed);
}

void Dock::load()
{
    queue(Intent::outerHeight(FoldedHeight));
}

void Dock::foldToggled(const Snapshot &now)
{
    if (!folded_ && !now.fixed) {
        queue(Intent::fold(true));
        queue(Intent::outerHeight(FoldedHeight));
        return;
    }
    if (now.fixed) {
        queue(Intent::NormalState);
        heightAfterRestore_ = UnfoldedHeight;
    }
    queue(Intent::fold(false));
    queue(Intent::outerHeight(UnfoldedHeight));
}

void Dock::reset()
{
    queue(Intent::NormalState);
    queue(Intent::DockAtCorner);
    queue(Intent::listHeight(twipsToPixels(ResetListHeight)));
    queue(Intent::outerHeight(FoldedHeight));
    queue(Intent::outerWidth(WindowWidth));
}

void Dock::sizeMayHaveChanged()
{
    queue(Intent::SizeCheck);
}

void Dock::stateChanged()
{
    // Set back to the normal state, the window takes its normal place and
    // size before the rule looks at it, as where restoring is synchronous.
    if (restoreTo_.isValid())
        queue(Intent::restoreTo(restoreTo_));
    queue(Intent::SizeCheck);
}

void Dock::settled(const Snapshot &now)
{
    const WindowEcho::Reaction reaction = echo_.report(now.client, now.frame, now.fixed);
    if (!now.fixed)
        normalGeometry_ = now.client;
    if (reaction.placeAgain)
        queue(Intent::DockAtCorner);
    queue(Intent::afterRestore(reaction.runRule));
    // On a screen too narrow for the window, a frame drawn only now leaves
    // it less room.
    if (!now.fixed)
        queue(Intent::widthAsk(fittedClientWidth(WindowWidth, now.frame, now.available)));
}

std::optional<Dock::Step> Dock::next(const Snapshot &now)
{
    // Being called again means the last step has been applied, so the snapshot shows its result.
    if (stepping_) {
        stepping_ = false;
        if (recordAfterStep_ && !now.fixed)
            normalGeometry_ = now.client;
        if (clearRestoreAfterStep_)
            restoreTo_ = QRect();
        recordAfterStep_ = clearRestoreAfterStep_ = false;
        // Put in front as a block, which keeps the order in which they arose.
        pending_.insert(pending_.begin(), arisen_.begin(), arisen_.end());
        arisen_.clear();
    }
    // Intents that need no step are used up here, so one call may work through several.
    while (!pending_.empty()) {
        const Intent intent = pending_.front();
        pending_.pop_front();
        depth_ = intent.depth;
        if (std::optional<Step> step = take(intent, now)) {
            stepping_ = true;
            return step;
        }
    }
    return std::nullopt;
}

Dock::Step Dock::place(const QRect &client, bool record)
{
    recordAfterStep_ = record;
    return {Step::Place, client, true, 0};
}

// Turns an intent into the step it takes now; none when it takes none, after
// queueing the intents it leads to at the front.
std::optional<Dock::Step> Dock::take(const Intent &intent, const Snapshot &now)
{
    // Next in line, as part of what this intent does; a rule counts its own depth.
    const auto first = [this, &intent](Intent then) {
        if (then.kind != Intent::Rule)
            then.depth = intent.depth;
        pending_.push_front(then);
    };
    switch (intent.kind) {
    case Intent::OuterHeight: {
        QRect client = now.client;
        client.setHeight(clientHeightFor(intent.outerTwips));
        first(Intent::SizeCheck);
        return place(client, true);
    }
    case Intent::OuterWidth: {
        QRect client = now.client;
        client.setWidth(fittedClientWidth(intent.outerTwips, now.frame, now.available));
        first(Intent::SizeCheck);
        return place(client, true);
    }
    case Intent::DockAtCorner: {
        const QPoint at = dockedClient(now.frame);
        echo_.placed(at, now.frame);
        return place(QRect(at, now.client.size()), true);
    }
    case Intent::ListHeight:
        return Step{Step::ListHeight, {}, true, intent.pixels};
    case Intent::Fold:
        folded_ = intent.folded;
        return Step{Step::Fold, {}, folded_, 0};
    case Intent::NormalState:
        if (!now.fixed)
            return std::nullopt;
        // Read while still maximised: afterwards it is the maximised
        // geometry. The toolkit's own record misses a maximising by the
        // window manager.
        restoreTo_ = now.recordedNormal.isValid() && now.recordedNormal != now.client ? now.recordedNormal
                                                                                      : normalGeometry_;
        clearRestoreAfterStep_ = true;
        return Step{Step::LeaveFixedState, {}, true, 0};
    case Intent::RestoreTo:
        if (now.fixed || intent.client == now.client)
            return std::nullopt;
        return place(intent.client, false);
    case Intent::SizeCheck:
        if (echo_.sizeChanged(now.client.size(), now.fixed) && intent.depth < MaxRuleDepth)
            first(Intent::rule(intent.depth + 1));
        return std::nullopt;
    case Intent::Rule: {
        const Steps steps = resizeRule({now.client.size(), now.frame, now.fixed,
                                        folded_ ? FoldedCaption : UnfoldedCaption, now.available});
        std::deque<Intent> then;
        if (steps.moveClientTo)
            then.push_back(Intent::DockAtCorner);
        if (steps.caption)
            then.push_back(Intent::fold(*steps.caption == FoldedCaption));
        if (steps.listHeight)
            then.push_back(Intent::listHeight(*steps.listHeight));
        if (steps.clientWidth)
            then.push_back(Intent::widthAsk(*steps.clientWidth));
        // These run as part of this rule: their own size changes are its.
        for (Intent &i : then)
            i.depth = intent.depth;
        pending_.insert(pending_.begin(), then.begin(), then.end());
        return std::nullopt;
    }
    case Intent::WidthAsk:
        if (echo_.askWidth(now.client.width(), intent.pixels))
            first(Intent::outerWidth(WindowWidth));
        return std::nullopt;
    case Intent::AfterRestore:
        if (heightAfterRestore_ && !now.fixed) {
            const int height = *std::exchange(heightAfterRestore_, std::nullopt);
            if (outerOf(now.client.size()).height() != height) {
                first(Intent::outerHeight(height));
                return std::nullopt;
            }
        }
        if (intent.runRule)
            first(Intent::rule(1));
        return std::nullopt;
    }
    return std::nullopt;
}

QDebug operator<<(QDebug debug, const Dock::Step &step)
{
    const QDebugStateSaver saver(debug);
    debug.nospace();
    switch (step.kind) {
    case Dock::Step::Place:
        return debug << "Place(" << step.client << ')';
    case Dock::Step::LeaveFixedState:
        return debug << "LeaveFixedState";
    case Dock::Step::Fold:
        return debug << (step.folded ? "Fold(folded)" : "Fold(unfolded)");
    case Dock::Step::ListHeight:
        return debug << "ListHeight(" << step.pixels << ')';
    }
    return debug;
}
