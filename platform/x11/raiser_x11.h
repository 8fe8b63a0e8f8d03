#pragma once

#include <cstddef>
#include <initializer_list>

#include "platform/raiser.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>

#include <xcb/xcb.h>

#include <vector>

// Under an X11 window manager a plain raise is either an activation (the
// focus moves with it) or, where focus-stealing prevention runs, ignored. A
// restack request sent as a pager would send it, above the window now on
// top, with the window's user time brought to the server's present, is
// honoured everywhere without moving the focus. With no window manager a
// plain raise moves no focus and is used as it is.
class X11Raiser final : public Raiser, public QAbstractNativeEventFilter
{
public:
    explicit X11Raiser(xcb_connection_t *connection);
    ~X11Raiser() override;
    X11Raiser(const X11Raiser &) = delete;
    X11Raiser &operator=(const X11Raiser &) = delete;

    void bringForward(QWidget &window) override;
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    enum Atom {
        SupportingWmCheck,
        Supported,
        RestackWindow,
        ClientListStacking,
        UserTime,
        UserTimeWindow,
        WmState,
        WmStateAbove,
        WmStateHidden,
        WmStateDemandsAttention,
        WindowType,
        WindowTypeDock,
        AtomCount
    };

    void raiseAt(xcb_timestamp_t now);
    void askForAttention(xcb_window_t client);
    static constexpr std::size_t XcbEventSize = 32;
    template <typename Event>
    void sendToRoot(const Event &event)
    {
        static_assert(sizeof(Event) <= XcbEventSize);
        sendToRoot(&event, sizeof(Event));
    }
    void sendToRoot(const void *event, std::size_t size);
    void askWindowManager(xcb_window_t client, xcb_atom_t type, std::initializer_list<uint32_t> data);
    bool managerRuns();
    bool onTop(xcb_window_t client);
    bool inUpperLayer(xcb_window_t client);
    bool hasState(xcb_window_t client, Atom state);
    // A property holding 32-bit ids, asked for and answered apart, so that
    // several questions share one round trip to the server.
    class Asked;
    Asked ask(xcb_window_t of, Atom property, xcb_atom_t type);
    std::vector<uint32_t> ids(xcb_window_t of, Atom property, xcb_atom_t type);

    xcb_connection_t *connection_;
    xcb_window_t root_ = XCB_NONE;
    // Never mapped: a property change on it tells the server's present time.
    xcb_window_t clock_ = XCB_NONE;
    xcb_atom_t atoms_[AtomCount]{};
    QPointer<QWidget> asked_;
    bool timeAsked_ = false;
    // Whether a window manager runs and what it supports, asked at most
    // once a second: a burst raises once a frame.
    bool managerRuns_ = false;
    bool restackSupported_ = false;
    QElapsedTimer managerAskedAt_;
};
