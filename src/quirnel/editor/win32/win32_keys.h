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
#include <string>

namespace quirnel::editor {

struct Win32Key {
  uint16_t unit = 0;       // the key table's key; 0 when there is none
  uint64_t modifiers = 0;  // kModifierShift, kModifierCommand, kModifierOption
  std::string characters;  // what the key types, UTF-8; empty for none

  friend bool operator==(const Win32Key&, const Win32Key&) = default;
};

struct Win32Modifiers {
  bool shift = false;
  bool control = false;
  bool alt = false;
};

// A WM_KEYDOWN's virtual key: the key when WM_KEYDOWN alone decides it
// (editing and function keys; letters, digits and punctuation with Control
// and without Alt), else nothing and the character comes with WM_CHAR.
std::optional<Win32Key> KeyFromVirtualKey(unsigned virtual_key, Win32Modifiers held);

// A WM_CHAR's character (a whole code point): nothing for the control
// characters that WM_KEYDOWN already gave, and for characters typed with
// Control alone. Control with Alt is AltGr on many keyboards and types.
std::optional<Win32Key> KeyFromCharacter(uint32_t character, Win32Modifiers held);

}  // namespace quirnel::editor
