#!/usr/bin/env python3
"""atspi_check.py GROUP: the running program as assistive technology sees it.

Fills the setup dialog through AT-SPI alone (its boxes found by the names
their captions give them), starts the room as the server of port group
GROUP, checks that every control of the chat window has a name and that the
message list reads as a list of named entries, then sends one datagram to
the server and waits for the notification that announces it, then three in
one burst and waits until each of the three has been announced. Prints what
it saw; exits 1 at the first check that fails.
"""

import socket
import sys
import time

import pyatspi
from gi.repository import GLib

GROUP = int(sys.argv[1])
ARRIVAL = "花子>こんにちは"
BURST = ["花子>一つ目", "花子>二つ目", "花子>三つ目"]
CONTROLS = {
    pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_CHECK_BOX, pyatspi.ROLE_RADIO_BUTTON, pyatspi.ROLE_TEXT,
    pyatspi.ROLE_ENTRY, pyatspi.ROLE_LIST, pyatspi.ROLE_LIST_ITEM, pyatspi.ROLE_LABEL, pyatspi.ROLE_PANEL,
}


def fail(what):
    print("FAIL:", what, flush=True)
    sys.exit(1)


def walk(node, depth=0):
    yield node, depth
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from walk(child, depth + 1)


def wait_for(what, find, seconds=20):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        found = find()
        if found is not None:
            return found
        time.sleep(0.2)
    fail("no " + what)


def window_named(prefix):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is None:
            continue
        for j in range(app.childCount):
            window = app.getChildAtIndex(j)
            if window is not None and window.name.startswith(prefix):
                return window
    return None


def child(window, role, name=None, prefix=None):
    for node, _ in walk(window):
        if node.getRole() != role:
            continue
        if (name is None or node.name == name) and (prefix is None or node.name.startswith(prefix)):
            return node
    return None


def press(node):
    node.queryAction().doAction(0)


# The setup dialog ---------------------------------------------------------
setup = wait_for("setup dialog", lambda: window_named("名前決定"))
print("setup dialog:", setup.name, flush=True)
address = child(setup, pyatspi.ROLE_TEXT, "サーバのＩＰを入力")
name = child(setup, pyatspi.ROLE_TEXT, "名前を入力")
if address is None or name is None:
    fail("the setup dialog's boxes are not read with their captions: "
         + repr([(n.getRoleName(), n.name) for n, _ in walk(setup)]))
address.queryEditableText().setTextContents("127.0.0.1")
name.queryEditableText().setTextContents("太郎")
server = child(setup, pyatspi.ROLE_RADIO_BUTTON, "０")
group = child(setup, pyatspi.ROLE_RADIO_BUTTON, prefix="（" + chr(ord("０") + GROUP) + "）")
if server is None or group is None:
    fail("no option buttons for ID 0 and group %d" % GROUP)
press(server)
press(group)
start = child(setup, pyatspi.ROLE_PUSH_BUTTON, "準備ＯＫ")
wait_for("enabled start button", lambda: start if start.getState().contains(pyatspi.STATE_ENABLED) else None, 5)
press(start)

# The chat window ----------------------------------------------------------
chat = wait_for("chat window", lambda: window_named("Vorlet Ver."))
print("chat window:", chat.name, flush=True)
# The key help has a key of its own: a description would be read at every
# visit of the window.
if "F12" in chat.description:
    fail("the chat window reads its key help as its description: " + repr(chat.description))
nameless = []
for node, depth in walk(chat):
    if node.getRole() in CONTROLS and node.getRole() != pyatspi.ROLE_PANEL and not node.name.strip():
        nameless.append(node.getRoleName())
    print("  " * depth + "%s %r" % (node.getRoleName(), node.name), flush=True)
if nameless:
    fail("controls without a name: " + ", ".join(nameless))
# The window starts folded: the phrase buttons below it are not showing.
phrases = [node for node, _ in walk(chat) if node.getRole() == pyatspi.ROLE_PUSH_BUTTON and node.name.endswith("を追加")]
if len(phrases) != 7:
    fail("%d phrase buttons" % len(phrases))
showing = [node.name for node in phrases if node.getState().contains(pyatspi.STATE_SHOWING)]
if showing:
    fail("phrase buttons below the folded window read as showing: " + ", ".join(showing))
messages = child(chat, pyatspi.ROLE_LIST, "メッセージ一覧")
if messages is None:
    fail("no list named メッセージ一覧")
before = messages.childCount
if messages.queryTable().nRows != before:
    fail("the list's table has %d rows for %d entries" % (messages.queryTable().nRows, before))

# An arrival, then a burst -------------------------------------------------
# Each announcement object's name as a screen reader reads it: when the event
# is handled, after the turn that told it.
heard = []
done = None
loop = None


def on_event(event):
    source = event.source
    if source is not None and source.getRole() == pyatspi.ROLE_NOTIFICATION:
        heard.append((str(event.type), source.name))
        if done():
            loop.quit()


def shown(line):
    return any(t.startswith("object:state-changed:showing") and line in n for t, n in heard)


def send(lines):
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as sock:
        for line in lines:
            sock.sendto(line.encode("cp932"), ("127.0.0.1", 728 + 1000 * GROUP))
    return False


def listen_while(lines, until):
    global loop, done
    done = until
    loop = GLib.MainLoop()
    GLib.timeout_add(500, send, lines)
    GLib.timeout_add(10000, loop.quit)
    loop.run()


pyatspi.Registry.registerEventListener(on_event, "object:state-changed:showing",
                                       "object:property-change:accessible-name")
listen_while([ARRIVAL], lambda: shown(ARRIVAL))
print("heard:", heard, flush=True)
if not shown(ARRIVAL):
    fail("no notification of the arrival")
after = wait_for("new entry", lambda: messages if messages.childCount == before + 1 else None, 5)
top = after.getChildAtIndex(0)
if top.getRole() != pyatspi.ROLE_LIST_ITEM or top.name != ARRIVAL:
    fail("the newest entry reads %s %r" % (top.getRoleName(), top.name))

heard.clear()
listen_while(BURST, lambda: all(shown(line) for line in BURST))
print("heard of the burst:", heard, flush=True)
missing = [line for line in BURST if not shown(line)]
if missing:
    fail("lines of the burst never announced: " + ", ".join(missing))
wait_for("the burst's entries", lambda: messages if messages.childCount == before + 1 + len(BURST) else None, 5)
print("PASS: the list reads as a list, every control has a name, the arrival and every line of the burst were "
      "announced", flush=True)
