/*
 * Builds the key values that frontends send and maps a key unit to an editing or history action.
 * Nothing here keeps state: each result depends on the arguments alone.
 */
#include "quirnel/editor/view/keys_table.h"

#include "base/utf8.h"

namespace quirnel::editor {

// The function keys must stay consecutive: 0xF704 + 8 is 0xF70C.
static_assert(kKeyF9 == kKeyF1 + 8);

SurfaceKey CharacterKey(uint32_t character, uint64_t modifiers) {
  SurfaceKey key;
  key.modifiers = modifiers;
  // The early return still carries the modifiers, with unit 0 and no characters.
  if (character == 0 || character > 0x10FFFF || (character >= 0xD800 && character <= 0xDFFF)) return key;
  // A character past U+FFFF needs two UTF-16 units, so it gets unit 0 and is known only by its
  // UTF-8 text.
  key.unit = character <= 0xFFFF ? static_cast<uint16_t>(character) : 0;
  base::AppendUtf8(key.characters, character);
  return key;
}

SurfaceKey FunctionKey(uint16_t unit, uint64_t modifiers) {
  SurfaceKey key{unit, modifiers, {}};
  base::AppendUtf8(key.characters, unit);
  return key;
}

EditorAction KeyAction(uint16_t key) {
  switch (key) {
    case kKeyEnter:
    case kKeyLinefeed:
    case kKeyReturn: return kActionNewline;
    case kKeyBackspace:
    case kKeyDeleteBackward: return kActionBackspace;
    case kKeyTab:
    case kKeyBackTab: return kActionTab;
    case kKeyUpArrow: return kActionUp;
    case kKeyDownArrow: return kActionDown;
    case kKeyLeftArrow: return kActionLeft;
    case kKeyRightArrow: return kActionRight;
    case kKeyF9: return kActionCompile;
    case kKeyForwardDelete: return kActionDelete;
    case kKeyHome: return kActionHome;
    case kKeyEnd: return kActionEnd;
    case kKeyPageUp: return kActionPageUp;
    case kKeyPageDown: return kActionPageDown;
    // Escape and Insert land here too, so a caller that gives them a meaning has to test the unit
    // itself.
    default: return kActionText;
  }
}

HistoryAction HistoryKey(uint16_t key, uint64_t modifiers) {
  if (key == kKeyUndo) return kHistoryUndo;
  if (key == kKeyRedo) return kHistoryRedo;
  if ((modifiers & kModifierCommandOrControl) == 0 || (key != 'z' && key != 'Z')) return kHistoryNone;
  // Shift alone decides: Caps Lock may have made the unit upper case.
  return (modifiers & kModifierShift) != 0 ? kHistoryRedo : kHistoryUndo;
}

}  // namespace quirnel::editor
