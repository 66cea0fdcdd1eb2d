// Keys of the Win32 editor in the terms of the editor's key table
// (keys_table.h): a key unit (a character, or one of the function-key codes
// U+F700... that AppKit uses), the modifier bits and the typed characters.
// WM_KEYDOWN gives the editing, movement and function keys and the keys
// typed with Control (which stands for Command, as on Linux); WM_CHAR gives
// every other typed character.
//
// Thread safety: pure functions. [thread-safe]
#pragma once

#include <cstdint>
#include <optional>

#include "quirnel/editor/view/keys_table.h"

namespace quirnel::editor {

struct Win32Modifiers {
  bool shift = false;
  bool control = false;
  bool alt = false;
};

// A WM_KEYDOWN's virtual key: the key when WM_KEYDOWN alone decides it
// (editing and function keys; letters, digits and punctuation with Control
// and without Alt), else nothing and the character comes with WM_CHAR.
std::optional<SurfaceKey> KeyFromVirtualKey(unsigned virtual_key, Win32Modifiers held);

// A WM_CHAR's character (a whole code point): nothing for the control
// characters that WM_KEYDOWN already gave, and for characters typed with
// Control alone. Control with Alt is AltGr on many keyboards and types.
std::optional<SurfaceKey> KeyFromCharacter(uint32_t character, Win32Modifiers held);

}  // namespace quirnel::editor
