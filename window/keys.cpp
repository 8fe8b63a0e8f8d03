/*
 * Turns key codes into decisions, without acting on them or keeping state.
 */
#include "window/keys.h"

#include "core/portplan.h"

#include <Qt>

KeyAction keyAction(int qtKey, qint16 id)
{
    switch (qtKey) {
    case Qt::Key_F1:
    case Qt::Key_F11:
        return KeyAction::Clear;
    case Qt::Key_F2:
        return KeyAction::Export;
    case Qt::Key_F5:
        return KeyAction::Reset;
    case Qt::Key_F12:
        // For other ids F12 does nothing, like an unmapped key.
        return id == portplan::ServerID ? KeyAction::Prank : KeyAction::None;
    default:
        return KeyAction::None;
    }
}

bool isKeyHelp(int qtKey, Qt::KeyboardModifiers modifiers)
{
    // Shift and the keypad flag are dropped: Ctrl+Shift+/ passes, Ctrl+Alt+/ does not.
    const Qt::KeyboardModifiers held = modifiers & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    return held == Qt::ControlModifier && (qtKey == Qt::Key_Slash || qtKey == Qt::Key_Question);
}
