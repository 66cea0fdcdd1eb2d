// The key table: the host's key codes to actions.
#include <gtest/gtest.h>

#include "quirnel/editor/view/keys_table.h"

namespace quirnel::editor {
namespace {

TEST(KeyTable, MapsTheHostsKeyCodes) {
  struct keyCase {
    uint16_t key;
    scriptCocoaAction action;
  };
  const keyCase cases[] = {
      {3, actionNewline},   {13, actionNewline},   {8, actionBackspace},    {127, actionBackspace},
      {9, actionTab},       {25, actionTab},       {0xF700, actionUp},      {0xF701, actionDown},
      {0xF702, actionLeft}, {0xF703, actionRight}, {0xF70C, actionCompile}, {0xF728, actionDelete},
      {0xF729, actionHome}, {0xF72B, actionEnd},   {0xF72C, actionPageUp},  {0xF72D, actionPageDown},
      {'a', actionText},    {0, actionText},       {0xF70B, actionText},    {0xF72A, actionText},
      {10, actionText},     {0xF704, actionText},
  };
  for (const keyCase& c : cases) EXPECT_EQ(keyAction(c.key), c.action) << "key " << c.key;
}

TEST(KeyTable, UndoAndRedoKeys) {
  struct historyCase {
    const char* name;
    uint16_t key;
    uint64_t modifiers;
    historyAction want;
  };
  const historyCase cases[] = {
      {"command z", 'z', kModifierCommand, historyUndo},
      {"control z", 'z', kModifierControl, historyUndo},
      {"caps lock's Z", 'Z', kModifierCommand, historyUndo},
      {"shift command z", 'Z', kModifierCommand | kModifierShift, historyRedo},
      {"shift control z, unit unshifted", 'z', kModifierControl | kModifierShift, historyRedo},
      {"undo key", kKeyUndo, 0, historyUndo},
      {"redo key with command", kKeyRedo, kModifierCommand, historyRedo},
      {"plain z types", 'z', 0, historyNone},
      {"option z types", 'z', kModifierOption, historyNone},
      {"command y is not bound", 'y', kModifierCommand, historyNone},
      {"command a", 'a', kModifierCommand, historyNone},
  };
  for (const historyCase& c : cases) EXPECT_EQ(historyKey(c.key, c.modifiers), c.want) << c.name;
}

}  // namespace
}  // namespace quirnel::editor
