#pragma once

#include <QtGlobal>
#include <Qt>

// The chat window's function keys. Modifiers are never looked at.
enum class KeyAction { None, Clear, Export, Reset, Prank };

KeyAction keyAction(int qtKey, qint16 id);

// The key help: Ctrl+Shift+/ (or Ctrl+/), read as the toolkit gives it on
// keyboards whose "?" lies on the "/" key or elsewhere. Not a function key:
// those ignore their modifiers, so Ctrl+F1 would clear the list.
bool isKeyHelp(int qtKey, Qt::KeyboardModifiers modifiers);
