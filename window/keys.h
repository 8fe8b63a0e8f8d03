#pragma once

#include <QtGlobal>

// The chat window's function keys. Modifiers are never looked at.
enum class KeyAction { None, Clear, Export, Reset, Prank };

KeyAction keyAction(int qtKey, qint16 id);
