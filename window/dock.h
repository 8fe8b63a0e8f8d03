#pragma once

#include "window/sizerule.h"
#include "widgets/windowecho.h"

#include <QMargins>
#include <QRect>

#include <deque>
#include <optional>

class QDebug;

// The chat window's place, size and fold as a value. What the window reads
// of itself and what happens to it go in; the steps it is to take come out,
// one at a time, each worked out from the window as it stands when its turn
// comes. The window only applies them, so none of this needs a window to be
// tried.
class Dock
{
public:
    // What the window reads of itself.
    struct Snapshot
    {
        QRect client;          // pixels
        QMargins frame;        // the real frame
        bool fixed = false;    // minimised, maximised or full screen
        QRect recordedNormal;  // the toolkit's own record of the normal place
        int available = 0;     // the screen's available width, pixels; 0 when not known
    };

    struct Step
    {
        enum Kind {
            Place,           // the client area to `client`
            LeaveFixedState, // back to the normal state
            Fold,            // the fold toggle's caption to `folded`
            ListHeight,      // the list to `pixels` high
        };
        Kind kind = Place;
        QRect client;
        bool folded = true;
        int pixels = 0;

        friend bool operator==(const Step &, const Step &) = default;
    };

    bool folded() const { return folded_; }

    // The window was made at its first size.
    void created(const Snapshot &now);
    // It loads: the folded height.
    void load();
    // The fold toggle (Command2) was pressed.
    void foldToggled(const Snapshot &now);
    // F5: the normal state, the corner, the list's height and the folded strip.
    void reset();
    // The window's size or state may have changed, as the program asked.
    void sizeMayHaveChanged();
    // The window's state changed, as the program asked.
    void stateChanged();
    // The platform has reported all it had to about the window.
    void settled(const Snapshot &now);

    // The next step, or none once the window stands as it should.
    std::optional<Step> next(const Snapshot &now);

private:
    // Something to be done to the window, worked into a step when its turn
    // comes. Each kind fills the fields it names.
    struct Intent
    {
        enum Kind { OuterHeight, OuterWidth, DockAtCorner, ListHeight, Fold, NormalState, RestoreTo, SizeCheck,
                    Rule, WidthAsk, AfterRestore };
        // The kinds that carry nothing more.
        Intent(Kind kind) : kind(kind) {}
        static Intent outerHeight(int twips);
        static Intent outerWidth(int twips);
        static Intent listHeight(int pixels);
        static Intent fold(bool folded);
        static Intent restoreTo(const QRect &client);
        static Intent rule(int depth);
        static Intent widthAsk(int clientWidth);
        static Intent afterRestore(bool runRule);

        Kind kind;
        int outerTwips = 0;     // OuterHeight, OuterWidth: the window's outer height or width
        int pixels = 0;         // ListHeight: the list's height; WidthAsk: the client width the rule asks
        bool folded = false;    // Fold
        QRect client;           // RestoreTo: the client area of the normal state
        bool runRule = false;   // AfterRestore: the platform's report calls for the rule
        int depth = 0;          // of the rule it came from
    };

    void queue(Intent intent);
    std::optional<Step> take(const Intent &intent, const Snapshot &now);
    Step place(const QRect &client, bool record);

    std::deque<Intent> pending_;
    // Intents that arose while a step was being taken: they come next.
    std::deque<Intent> arisen_;
    bool stepping_ = false;
    int depth_ = 0; // of the step being taken
    bool recordAfterStep_ = false;
    bool clearRestoreAfterStep_ = false;

    bool folded_ = true;
    WindowEcho echo_;
    // Where the window last stood in the normal state, and where it goes
    // back to when the program restores it.
    QRect normalGeometry_;
    QRect restoreTo_;
    // Unfolding from the maximised state: the height to take once the
    // window manager has restored the normal state.
    std::optional<int> heightAfterRestore_;
};

QDebug operator<<(QDebug debug, const Dock::Step &step);
