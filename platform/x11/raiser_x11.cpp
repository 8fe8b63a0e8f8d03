#include "platform/x11/raiser_x11.h"
#include "platform/x11/stacking_x11.h"

#include <QApplication>
#include <QGuiApplication>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

// The source indication of a pager, which window managers obey at once.
constexpr uint32_t SourcePager = 2;
// Long enough for a window manager to have restacked the window.
constexpr int RefusalCheckMs = 300;
// How long what was learnt of the window manager is taken as still true.
constexpr qint64 ManagerCheckMs = 1000;

template <typename Reply>
struct Freed
{
    Reply *reply;
    ~Freed() { std::free(reply); }
    Reply *operator->() const { return reply; }
    explicit operator bool() const { return reply != nullptr; }
};

// Whether a property's ids hold this one.
bool holds(const std::vector<uint32_t> &ids, uint32_t id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

} // namespace

class X11Raiser::Asked
{
public:
    Asked(xcb_connection_t *connection, xcb_get_property_cookie_t cookie) : connection_(connection), cookie_(cookie) {}
    Asked(const Asked &) = delete;
    Asked &operator=(const Asked &) = delete;
    // An answer never fetched would stay queued in the connection.
    ~Asked()
    {
        if (!answered_)
            xcb_discard_reply(connection_, cookie_.sequence);
    }

    // None when the property is not set.
    std::optional<std::vector<uint32_t>> idsIfSet()
    {
        answered_ = true;
        const Freed<xcb_get_property_reply_t> reply{xcb_get_property_reply(connection_, cookie_, nullptr)};
        if (!reply || reply->format != 32)
            return std::nullopt;
        const auto *ids = static_cast<const uint32_t *>(xcb_get_property_value(reply.reply));
        return std::vector<uint32_t>(ids, ids + xcb_get_property_value_length(reply.reply) / 4);
    }
    // Empty when the property is not set.
    std::vector<uint32_t> ids() { return idsIfSet().value_or(std::vector<uint32_t>{}); }

private:
    xcb_connection_t *connection_;
    xcb_get_property_cookie_t cookie_;
    bool answered_ = false;
};

std::unique_ptr<Raiser> Raiser::forPlatform()
{
    // Built for X11, the program may still run on another platform of Qt's.
    const auto *x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return plain();
    return std::make_unique<X11Raiser>(x11->connection());
}

X11Raiser::X11Raiser(xcb_connection_t *connection) : connection_(connection)
{
    static const char *const names[AtomCount] = {
        "_NET_SUPPORTING_WM_CHECK", "_NET_SUPPORTED", "_NET_RESTACK_WINDOW", "_NET_CLIENT_LIST_STACKING",
        "_NET_WM_USER_TIME", "_NET_WM_USER_TIME_WINDOW", "_NET_WM_STATE", "_NET_WM_STATE_ABOVE",
        "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_DEMANDS_ATTENTION", "_NET_WM_WINDOW_TYPE",
        "_NET_WM_WINDOW_TYPE_DOCK",
    };
    xcb_intern_atom_cookie_t cookies[AtomCount];
    for (int i = 0; i < AtomCount; ++i)
        cookies[i] = xcb_intern_atom(connection_, 0, uint16_t(std::strlen(names[i])), names[i]);
    for (int i = 0; i < AtomCount; ++i) {
        const Freed<xcb_intern_atom_reply_t> reply{xcb_intern_atom_reply(connection_, cookies[i], nullptr)};
        atoms_[i] = reply ? reply->atom : XCB_NONE;
    }

    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    clock_ = xcb_generate_id(connection_);
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, clock_, root_, -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection_);
    QCoreApplication::instance()->installNativeEventFilter(this);
}

X11Raiser::~X11Raiser()
{
    QCoreApplication::instance()->removeNativeEventFilter(this);
    xcb_destroy_window(connection_, clock_);
    xcb_flush(connection_);
}

void X11Raiser::bringForward(QWidget &window)
{
    asked_ = &window;
    if (timeAsked_)
        return; // the answer on its way serves this request too
    timeAsked_ = true;
    xcb_change_property(connection_, XCB_PROP_MODE_APPEND, clock_, atoms_[UserTime], XCB_ATOM_CARDINAL, 32, 0,
                        nullptr);
    xcb_flush(connection_);
}

bool X11Raiser::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
        return false;
    const auto *notify = static_cast<const xcb_property_notify_event_t *>(message);
    if (notify->window != clock_)
        return false;
    timeAsked_ = false;
    raiseAt(notify->time);
    return true;
}

void X11Raiser::raiseAt(xcb_timestamp_t now)
{
    QWidget *window = asked_;
    if (!window || !window->isVisible())
        return;
    if (!managerRuns()) {
        plainBringForward(*window);
        return;
    }
    const xcb_window_t client = xcb_window_t(window->winId());
    Asked states = ask(client, WmState, XCB_ATOM_ATOM);
    Asked stackingAsked = ask(root_, ClientListStacking, XCB_ATOM_WINDOW);
    Asked timeWindowAsked = ask(client, UserTimeWindow, XCB_ATOM_WINDOW);
    // Qt may learn of a minimise later than the window manager tells it.
    const bool minimised = window->isMinimized() || holds(states.ids(), atoms_[WmStateHidden]);
    const stacking::Raise raise = stacking::onArrival(minimised, stackingAsked.idsIfSet(), client);
    if (raise == stacking::Raise::Nothing)
        return;
    if (raise == stacking::Raise::Attention) {
        askForAttention(client);
        return;
    }

    // Focus-stealing prevention weighs the request by the window's last user
    // time; Qt may keep that on a window of its own.
    const std::vector<xcb_window_t> timeWindow = timeWindowAsked.ids();
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, timeWindow.empty() ? client : timeWindow.front(),
                        atoms_[UserTime], XCB_ATOM_CARDINAL, 32, 1, &now);

    // No window read off the stacking list is named as the sibling: when
    // several windows come forward at once they would all name the same one,
    // which has gone stale by the second request, and one of them would end
    // under another.
    if (restackSupported_) {
        askWindowManager(client, atoms_[RestackWindow], {SourcePager, XCB_NONE, XCB_STACK_MODE_ABOVE});
    } else {
        // A raise with no sibling is an activation to some window managers;
        // one above the root is a restack to the top of the window's layer.
        // The request goes to the root as the window manager would have seen
        // it.
        xcb_configure_request_event_t restack{};
        restack.response_type = XCB_CONFIGURE_REQUEST;
        restack.parent = root_;
        restack.window = client;
        restack.sibling = root_;
        restack.stack_mode = XCB_STACK_MODE_ABOVE;
        restack.value_mask = XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE;
        sendToRoot(restack);
    }
    xcb_flush(connection_);

    if (raise == stacking::Raise::RestackAndAttention) {
        askForAttention(client);
        return;
    }
    QTimer::singleShot(RefusalCheckMs, window, [this, window, client] {
        if (window->isMinimized() || hasState(client, WmStateHidden) || !onTop(client))
            askForAttention(client);
    });
}

// What QApplication::alert asks for, asked each time: Qt takes a request it
// made once for standing until the window is activated, while the window
// manager may have dropped it meanwhile.
void X11Raiser::askForAttention(xcb_window_t client)
{
    constexpr uint32_t Add = 1;
    askWindowManager(client, atoms_[WmState], {Add, atoms_[WmStateDemandsAttention], 0, SourcePager});
    xcb_flush(connection_);
}

// A client message about `client` to the window manager, sent to the root.
void X11Raiser::askWindowManager(xcb_window_t client, xcb_atom_t type, std::initializer_list<uint32_t> data)
{
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = client;
    message.type = type;
    std::copy(data.begin(), data.end(), message.data.data32);
    sendToRoot(message);
}

// Sent as the window manager listens for requests about its clients. The
// server reads 32 bytes of every event, more than some event structs hold.
void X11Raiser::sendToRoot(const void *event, std::size_t size)
{
    char wire[XcbEventSize] = {};
    std::memcpy(wire, event, std::min(size, sizeof wire));
    xcb_send_event(connection_, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   wire);
}

bool X11Raiser::managerRuns()
{
    if (managerAskedAt_.isValid() && !managerAskedAt_.hasExpired(ManagerCheckMs))
        return managerRuns_;
    managerAskedAt_.start();
    Asked supported = ask(root_, Supported, XCB_ATOM_ATOM);
    const std::vector<xcb_window_t> check = ids(root_, SupportingWmCheck, XCB_ATOM_WINDOW);
    // A window manager that has gone leaves the property behind, not its window.
    managerRuns_ = !check.empty() && ids(check.front(), SupportingWmCheck, XCB_ATOM_WINDOW) == check;
    restackSupported_ = holds(supported.ids(), atoms_[RestackWindow]);
    return managerRuns_;
}

bool X11Raiser::onTop(xcb_window_t client)
{
    return stacking::seenOnTop(ask(root_, ClientListStacking, XCB_ATOM_WINDOW).idsIfSet(), client,
                               [this](xcb_window_t above) { return inUpperLayer(above); });
}

// Panels and windows kept above the others stand over every normal window.
bool X11Raiser::inUpperLayer(xcb_window_t client)
{
    return hasState(client, WmStateAbove) || holds(ids(client, WindowType, XCB_ATOM_ATOM), atoms_[WindowTypeDock]);
}

bool X11Raiser::hasState(xcb_window_t client, Atom state)
{
    return holds(ids(client, WmState, XCB_ATOM_ATOM), atoms_[state]);
}

X11Raiser::Asked X11Raiser::ask(xcb_window_t of, Atom property, xcb_atom_t type)
{
    constexpr uint32_t MaxIds = 4096;
    return {connection_, xcb_get_property(connection_, 0, of, atoms_[property], type, 0, MaxIds)};
}

// A property holding 32-bit ids (windows or atoms); empty when it is not set.
std::vector<uint32_t> X11Raiser::ids(xcb_window_t of, Atom property, xcb_atom_t type)
{
    return ask(of, property, type).ids();
}
