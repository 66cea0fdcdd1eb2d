#include "quirnel/editor/view/keys_table.h"

namespace quirnel::editor {

scriptCocoaAction keyAction(uint16_t key) {
  switch (key) {
    case kKeyEnter:
    case kKeyReturn: return actionNewline;
    case kKeyBackspace:
    case kKeyDeleteBackward: return actionBackspace;
    case kKeyTab:
    case kKeyBackTab: return actionTab;
    case kKeyUpArrow: return actionUp;
    case kKeyDownArrow: return actionDown;
    case kKeyLeftArrow: return actionLeft;
    case kKeyRightArrow: return actionRight;
    case kKeyF9: return actionCompile;
    case kKeyForwardDelete: return actionDelete;
    case kKeyHome: return actionHome;
    case kKeyEnd: return actionEnd;
    case kKeyPageUp: return actionPageUp;
    case kKeyPageDown: return actionPageDown;
    default: return actionText;
  }
}

historyAction historyKey(uint16_t key, uint64_t modifiers) {
  if (key == kKeyUndo) return historyUndo;
  if (key == kKeyRedo) return historyRedo;
  if ((modifiers & kModifierCommandOrControl) == 0 || (key != 'z' && key != 'Z')) return historyNone;
  // Shift alone decides: Caps Lock may have made the unit upper case.
  return (modifiers & kModifierShift) != 0 ? historyRedo : historyUndo;
}

}  // namespace quirnel::editor
