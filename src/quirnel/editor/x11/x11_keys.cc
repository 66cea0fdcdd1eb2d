/*
 * Turns a key press into the editor's SurfaceKey from either of two sources, an X keysym with its
 * state bits or the host's VST3 key code, character and modifiers. Both paths first rebuild the
 * modifier bits, then look for an editing, movement or function key, and only then fall back to a
 * typed character, with the Control+Y check just before that last step. Nothing is kept between
 * calls.
 */
#include "quirnel/editor/x11/x11_keys.h"

#include <X11/X.h>
#include <X11/keysym.h>

namespace quirnel::editor {
namespace {

// The editing and movement keys; 0 for any other keysym.
uint16_t FunctionUnit(uint32_t keysym) {
  switch (keysym) {
    case XK_Return: return kKeyReturn;
    case XK_Linefeed: return kKeyLinefeed;
    case XK_KP_Enter: return kKeyEnter;
    case XK_BackSpace: return kKeyDeleteBackward;
    case XK_Tab: return kKeyTab;
    case XK_ISO_Left_Tab: return kKeyBackTab;
    case XK_Escape: return kKeyEscape;
    case XK_Up:
    case XK_KP_Up: return kKeyUpArrow;
    case XK_Down:
    case XK_KP_Down: return kKeyDownArrow;
    case XK_Left:
    case XK_KP_Left: return kKeyLeftArrow;
    case XK_Right:
    case XK_KP_Right: return kKeyRightArrow;
    case XK_Delete:
    case XK_KP_Delete: return kKeyForwardDelete;
    case XK_Insert:
    case XK_KP_Insert: return kKeyInsert;
    case XK_Home:
    case XK_KP_Home: return kKeyHome;
    case XK_End:
    case XK_KP_End: return kKeyEnd;
    case XK_Prior:
    case XK_KP_Prior: return kKeyPageUp;
    case XK_Next:
    case XK_KP_Next: return kKeyPageDown;
    case XK_Undo: return kKeyUndo;
    case XK_Redo: return kKeyRedo;
    default: break;
  }
  // The F keysyms are consecutive, so the offset carries over: XK_F5 is XK_F1 + 4 and gives kKeyF1
  // + 4.
  if (keysym >= XK_F1 && keysym <= XK_F35) return static_cast<uint16_t>(kKeyF1 + (keysym - XK_F1));
  return 0;
}

// The character a keysym types; 0 for none.
uint32_t KeysymCharacter(uint32_t keysym) {
  // Latin-1 keysyms equal their code points; the gap from 0x7F to 0x9F leaves out the control
  // characters.
  if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF)) return keysym;
  // Keysyms with 0x01 in the top byte carry a Unicode code point in the rest: 0x010020AC gives
  // U+20AC.
  if ((keysym & 0xFF000000) == 0x01000000) return keysym & 0x00FFFFFF;
  if (keysym >= XK_KP_0 && keysym <= XK_KP_9) return '0' + (keysym - XK_KP_0);
  switch (keysym) {
    case XK_KP_Space: return ' ';
    case XK_KP_Multiply: return '*';
    case XK_KP_Add: return '+';
    case XK_KP_Separator: return ',';
    case XK_KP_Subtract: return '-';
    case XK_KP_Decimal: return '.';
    case XK_KP_Divide: return '/';
    case XK_KP_Equal: return '=';
    default: return 0;
  }
}

// Control+Y, the other redo of Linux editors, as the Redo key.
bool RedoKey(uint32_t character, uint64_t modifiers) {
  // Both cases count, since Shift or Caps Lock may already have turned the letter into a capital.
  return (modifiers & kModifierCommand) != 0 && (character == 'y' || character == 'Y');
}

}  // namespace

SurfaceKey KeyFromKeysym(uint32_t keysym, unsigned int state) {
  uint64_t modifiers = 0;
  if ((state & ShiftMask) != 0) modifiers |= kModifierShift;
  if ((state & ControlMask) != 0) modifiers |= kModifierCommand;
  if ((state & Mod1Mask) != 0) modifiers |= kModifierOption;
  if (uint16_t unit = FunctionUnit(keysym)) return FunctionKey(unit, modifiers);
  const uint32_t character = KeysymCharacter(keysym);
  if (RedoKey(character, modifiers)) return FunctionKey(kKeyRedo, modifiers);
  // A keysym that types nothing, such as Shift pressed alone, still yields a key here, with
  // character 0.
  return CharacterKey(character, modifiers);
}

std::optional<SurfaceKey> KeyFromHost(uint16_t character, int16_t code, int16_t modifiers) {
  uint64_t bits = 0;
  if ((modifiers & kVst3ShiftKey) != 0) bits |= kModifierShift;
  if ((modifiers & (kVst3CommandKey | kVst3ControlKey)) != 0) bits |= kModifierCommand;
  if ((modifiers & kVst3AlternateKey) != 0) bits |= kModifierOption;

  uint16_t unit = 0;
  switch (code) {
    case kVst3KeyBack: unit = kKeyDeleteBackward; break;
    // The host reports Shift+Tab as Tab plus a modifier, whereas X has a keysym of its own for it
    // (XK_ISO_Left_Tab).
    case kVst3KeyTab: unit = (bits & kModifierShift) != 0 ? kKeyBackTab : kKeyTab; break;
    case kVst3KeyReturn: unit = kKeyReturn; break;
    case kVst3KeyEnter: unit = kKeyEnter; break;
    case kVst3KeyEscape: unit = kKeyEscape; break;
    case kVst3KeyEnd: unit = kKeyEnd; break;
    case kVst3KeyHome: unit = kKeyHome; break;
    case kVst3KeyLeft: unit = kKeyLeftArrow; break;
    case kVst3KeyUp: unit = kKeyUpArrow; break;
    case kVst3KeyRight: unit = kKeyRightArrow; break;
    case kVst3KeyDown: unit = kKeyDownArrow; break;
    case kVst3KeyPageUp: unit = kKeyPageUp; break;
    case kVst3KeyNext:
    case kVst3KeyPageDown: unit = kKeyPageDown; break;
    case kVst3KeyInsert: unit = kKeyInsert; break;
    case kVst3KeyDelete: unit = kKeyForwardDelete; break;
    case kVst3KeySpace: return CharacterKey(' ', bits);
    case kVst3KeyEquals: return CharacterKey('=', bits);
    default: break;
  }
  // A recognised code wins over `character`, which is read only when no code below matches either.
  if (unit != 0) return FunctionKey(unit, bits);
  if (code >= kVst3KeyF1 && code <= kVst3KeyF12)
    return FunctionKey(static_cast<uint16_t>(kKeyF1 + (code - kVst3KeyF1)), bits);
  // Code 31 is 7 past kVst3KeyNumpad0 and types '7'.
  if (code >= kVst3KeyNumpad0 && code <= kVst3KeyNumpad9)
    return CharacterKey('0' + (code - kVst3KeyNumpad0), bits);
  // Codes 34 to 39 index the six operators in order, so 37 picks index 3, '-'. The string must
  // stay in step with the enum.
  if (code >= kVst3KeyMultiply && code <= kVst3KeyDivide) {
    static constexpr char kOperators[] = "*+,-./";
    return CharacterKey(static_cast<unsigned char>(kOperators[code - kVst3KeyMultiply]), bits);
  }
  // A surrogate is only half of a character beyond U+FFFF, and with no state between calls the
  // halves cannot be joined, so each is refused.
  if (character == 0 || (character >= 0xD800 && character <= 0xDFFF)) return std::nullopt;
  if (RedoKey(character, bits)) return FunctionKey(kKeyRedo, bits);
  return CharacterKey(character, bits);
}

}  // namespace quirnel::editor
