/*
 * Turns Win32 key input into the editor's keys, splitting it so that one press is not reported
 * twice. KeyFromVirtualKey takes the keys that need no layout, which are the named keys and
 * Control combinations, and returns nothing for the rest. Those come back as typed text through
 * KeyFromCharacter, which drops what the first function already reported.
 */
#include "quirnel/editor/win32/win32_keys.h"

#include <windows.h>

namespace quirnel::editor {
namespace {

uint64_t ModifierBits(Win32Modifiers held) {
  uint64_t bits = 0;
  if (held.shift) bits |= kModifierShift;
  if (held.control) bits |= kModifierCommand;
  if (held.alt) bits |= kModifierOption;
  return bits;
}

// Zero means the key has no unit here and the caller must try it as a character.
uint16_t FunctionUnit(unsigned virtual_key, bool shift) {
  switch (virtual_key) {
    case VK_RETURN: return kKeyReturn;
    case VK_BACK: return kKeyDeleteBackward;
    case VK_TAB: return shift ? kKeyBackTab : kKeyTab;
    case VK_ESCAPE: return kKeyEscape;
    case VK_UP: return kKeyUpArrow;
    case VK_DOWN: return kKeyDownArrow;
    case VK_LEFT: return kKeyLeftArrow;
    case VK_RIGHT: return kKeyRightArrow;
    case VK_DELETE: return kKeyForwardDelete;
    case VK_INSERT: return kKeyInsert;
    case VK_HOME: return kKeyHome;
    case VK_END: return kKeyEnd;
    case VK_PRIOR: return kKeyPageUp;
    case VK_NEXT: return kKeyPageDown;
    default: break;
  }
  // Relies on consecutive codes on both sides: VK_F5 is VK_F1 + 4, so it gives kKeyF1 + 4.
  if (virtual_key >= VK_F1 && virtual_key <= VK_F24)
    return static_cast<uint16_t>(kKeyF1 + (virtual_key - VK_F1));
  return 0;
}

// The character a key with Control types, as on Linux: the letter (upper
// case with Shift), digit or punctuation of a US layout.
uint32_t ControlCharacter(unsigned virtual_key, bool shift) {
  // Letter key codes equal upper-case ASCII, so S (0x53) without Shift becomes 0x73, 's'.
  if (virtual_key >= 'A' && virtual_key <= 'Z') return shift ? virtual_key : virtual_key - 'A' + 'a';
  if (virtual_key >= '0' && virtual_key <= '9') return virtual_key;
  switch (virtual_key) {
    case VK_SPACE: return ' ';
    case VK_OEM_PLUS: return shift ? '+' : '=';
    case VK_OEM_MINUS: return shift ? '_' : '-';
    case VK_OEM_COMMA: return ',';
    case VK_OEM_PERIOD: return '.';
    case VK_OEM_2: return '/';
    case VK_OEM_1: return ';';
    case VK_OEM_4: return '[';
    case VK_OEM_6: return ']';
    default: return 0;
  }
}

}  // namespace

std::optional<SurfaceKey> KeyFromVirtualKey(unsigned virtual_key, Win32Modifiers held) {
  const uint64_t bits = ModifierBits(held);
  if (uint16_t unit = FunctionUnit(virtual_key, held.shift)) return FunctionKey(unit, bits);
  // Control with Alt is left out because AltGr looks the same and its character must come from the
  // layout.
  if (held.control && !held.alt) {
    // Control+Y redoes, as in every Windows editor (and on Linux).
    if (virtual_key == 'Y') return FunctionKey(kKeyRedo, bits);
    if (uint32_t character = ControlCharacter(virtual_key, held.shift)) return CharacterKey(character, bits);
  }
  return std::nullopt;
}

std::optional<SurfaceKey> KeyFromCharacter(uint32_t character, Win32Modifiers held) {
  // Return, Tab, Escape and Backspace also arrive here as control codes, and Control+Backspace as
  // 0x7F.
  if (character < 0x20 || character == 0x7F) return std::nullopt;
  // Catches Control combinations that type a printable character, such as Control+Space with 0x20.
  if (held.control && !held.alt) return std::nullopt;
  // AltGr arrives as Control with Alt; what it types is a plain character.
  const uint64_t bits =
      held.control && held.alt ? ModifierBits({held.shift, false, false}) : ModifierBits(held);
  return CharacterKey(character, bits);
}

}  // namespace quirnel::editor
