// The key table: the host's key codes to actions, and the keys frontends
// hand to the editor.
#include <gtest/gtest.h>

#include "quirnel/editor/view/keys_table.h"

namespace quirnel::editor {
namespace {

// Codes without an action of their own, such as 0, 0xF70B and Escape, give kActionText. The units
// 9 and 25 give the same action, so whether to indent or outdent has to come from the modifiers.
TEST(KeyTable, MapsTheHostsKeyCodes) {
  struct KeyCase {
    uint16_t key;
    EditorAction action;
  };
  const KeyCase cases[] = {
      {3, kActionNewline},   {13, kActionNewline},   {8, kActionBackspace},     {127, kActionBackspace},
      {9, kActionTab},       {25, kActionTab},       {0xF700, kActionUp},       {0xF701, kActionDown},
      {0xF702, kActionLeft}, {0xF703, kActionRight}, {0xF70C, kActionCompile},  {0xF728, kActionDelete},
      {0xF729, kActionHome}, {0xF72B, kActionEnd},   {0xF72C, kActionPageUp},   {0xF72D, kActionPageDown},
      {'a', kActionText},    {0, kActionText},       {0xF70B, kActionText},     {0xF72A, kActionText},
      {10, kActionNewline},  {kKeyF1, kActionText},  {kKeyEscape, kActionText}, {kKeyInsert, kActionText},
  };
  for (const KeyCase& c : cases) EXPECT_EQ(KeyAction(c.key), c.action) << "key " << c.key;
}

// Shift is read from the modifiers and not from the letter's case: Z with Command alone undoes, as
// with caps lock, while z with Control and Shift redoes. Command and Control count alike, and a z
// with neither is left to type.
TEST(KeyTable, UndoAndRedoKeys) {
  struct HistoryCase {
    const char* name;
    uint16_t key;
    uint64_t modifiers;
    HistoryAction want;
  };
  const HistoryCase cases[] = {
      {"command z", 'z', kModifierCommand, kHistoryUndo},
      {"control z", 'z', kModifierControl, kHistoryUndo},
      {"caps lock's Z", 'Z', kModifierCommand, kHistoryUndo},
      {"shift command z", 'Z', kModifierCommand | kModifierShift, kHistoryRedo},
      {"shift control z, unit unshifted", 'z', kModifierControl | kModifierShift, kHistoryRedo},
      {"undo key", kKeyUndo, 0, kHistoryUndo},
      {"redo key with command", kKeyRedo, kModifierCommand, kHistoryRedo},
      {"plain z types", 'z', 0, kHistoryNone},
      {"option z types", 'z', kModifierOption, kHistoryNone},
      {"command y is not bound", 'y', kModifierCommand, kHistoryNone},
      {"command a", 'a', kModifierCommand, kHistoryNone},
  };
  for (const HistoryCase& c : cases) EXPECT_EQ(HistoryKey(c.key, c.modifiers), c.want) << c.name;
}

// A code point becomes UTF-8 text, plus a unit when it fits in one. 0x20AC does and takes three
// bytes; 0x1F600 needs a surrogate pair, so its unit is 0 and only the four bytes carry it. Values
// that are not characters give neither but keep their modifiers. Function keys carry their unit as
// text too: 0xF70C is EF 9C 8C.
TEST(KeyTable, KeysFrontendsHandOnTypeTheirCharacters) {
  struct SurfaceCase {
    const char* name;
    SurfaceKey got;
    SurfaceKey want;
  };
  const SurfaceCase cases[] = {
      {"letter", CharacterKey('q', kModifierShift), {'q', kModifierShift, "q"}},
      {"first plane", CharacterKey(0x20AC, 0), {0x20AC, 0, "\xE2\x82\xAC"}},
      {"two UTF-16 units: no unit", CharacterKey(0x1F600, 0), {0, 0, "\xF0\x9F\x98\x80"}},
      {"surrogate types nothing", CharacterKey(0xD800, kModifierCommand), {0, kModifierCommand, ""}},
      {"past the last code point", CharacterKey(0x110000, 0), {0, 0, ""}},
      {"nothing", CharacterKey(0, 0), {0, 0, ""}},
      {"f9", FunctionKey(kKeyF9, 0), {kKeyF9, 0, "\xEF\x9C\x8C"}},
      {"escape", FunctionKey(kKeyEscape, kModifierOption), {kKeyEscape, kModifierOption, "\x1B"}},
  };
  for (const SurfaceCase& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

}  // namespace
}  // namespace quirnel::editor
