// Keys of the X11 editor in the terms of the editor's key table
// (keys_table.h): a key unit (a character, or one of the function-key codes
// U+F700... that AppKit uses), the modifier bits and the typed characters.
// Two sources: the editor window's own key events (keysym and modifier
// state), and the host's onKeyDown (VST3 virtual key code, character and
// modifier bits) for hosts that keep the keyboard focus and forward keys.
// Control stands for Command in both, and Control+Y is the Redo key.
//
// Thread safety: pure functions. [thread-safe]
#pragma once

#include <cstdint>
#include <optional>

#include "quirnel/editor/view/keys_table.h"

namespace quirnel::editor {

// An X key press: the keysym as the keyboard mapping gives it for the
// event's state (so Shift is already applied), and the event's state bits.
SurfaceKey KeyFromKeysym(uint32_t keysym, unsigned int state);

// The host's key: `character` a UTF-16 unit (0 for none), `code` a VST3
// virtual key code (0 for none), `modifiers` VST3 modifier bits. Nothing
// when the key names neither.
std::optional<SurfaceKey> KeyFromHost(uint16_t character, int16_t code, int16_t modifiers);

// VST3 virtual key codes the editor reads.
enum Vst3VirtualKey : int16_t {
  kVst3KeyBack = 1,
  kVst3KeyTab = 2,
  kVst3KeyReturn = 4,
  kVst3KeyEscape = 6,
  kVst3KeySpace = 7,
  kVst3KeyNext = 8,
  kVst3KeyEnd = 9,
  kVst3KeyHome = 10,
  kVst3KeyLeft = 11,
  kVst3KeyUp = 12,
  kVst3KeyRight = 13,
  kVst3KeyDown = 14,
  kVst3KeyPageUp = 15,
  kVst3KeyPageDown = 16,
  kVst3KeyEnter = 19,
  kVst3KeyInsert = 21,
  kVst3KeyDelete = 22,
  kVst3KeyNumpad0 = 24,
  kVst3KeyNumpad9 = 33,
  kVst3KeyMultiply = 34,
  kVst3KeyDivide = 39,
  kVst3KeyF1 = 40,
  kVst3KeyF9 = 48,
  kVst3KeyF12 = 51,
  kVst3KeyEquals = 69,
};

// VST3 modifier bits.
inline constexpr int16_t kVst3ShiftKey = 1 << 0;
inline constexpr int16_t kVst3AlternateKey = 1 << 1;
inline constexpr int16_t kVst3CommandKey = 1 << 2;
inline constexpr int16_t kVst3ControlKey = 1 << 3;

}  // namespace quirnel::editor
