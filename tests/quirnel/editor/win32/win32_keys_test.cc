// Windows keys in the terms of the editor's key table.
#include "quirnel/editor/win32/win32_keys.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "quirnel/editor/view/keys_table.h"

namespace quirnel::editor {
namespace {

constexpr Win32Modifiers kNone{};
constexpr Win32Modifiers kShift{true, false, false};
constexpr Win32Modifiers kControl{false, true, false};
constexpr Win32Modifiers kControlShift{true, true, false};
// Windows reports AltGr as Control and Alt together, so Control being held is not enough to make a
// key a shortcut.
constexpr Win32Modifiers kAltGr{false, true, true};

TEST(Win32Keys, KeyDownGivesEditingFunctionAndControlKeys) {
  struct KeyCase {
    const char* name;
    unsigned virtual_key;
    Win32Modifiers held;
    uint16_t unit;
    // Control is expected as kModifierCommand, the modifier the editor's shortcuts use.
    uint64_t modifiers;
    std::string characters;
  };
  // With Control held, a letter comes in lower case unless Shift is held too: 'a' for Control+A,
  // 'Z' for Control+Shift+Z. Control+Y gives the redo key in place of a letter, with or without
  // Shift.
  const KeyCase cases[] = {
      {"Return", VK_RETURN, kNone, kKeyReturn, 0, "\r"},
      {"Backspace", VK_BACK, kNone, kKeyDeleteBackward, 0, "\x7f"},
      {"Tab", VK_TAB, kNone, kKeyTab, 0, "\t"},
      {"Shift+Tab", VK_TAB, kShift, kKeyBackTab, kModifierShift, "\x19"},
      {"Shift+End", VK_END, kShift, kKeyEnd, kModifierShift, "\xEF\x9C\xAB"},
      {"Delete", VK_DELETE, kNone, kKeyForwardDelete, 0, "\xEF\x9C\xA8"},
      {"F9", VK_F9, kNone, kKeyF9, 0, "\xEF\x9C\x8C"},
      {"Control+A", 'A', kControl, 'a', kModifierCommand, "a"},
      {"Control+Shift+Z", 'Z', kControlShift, 'Z', kModifierCommand | kModifierShift, "Z"},
      {"Control+V", 'V', kControl, 'v', kModifierCommand, "v"},
      {"Control+Y", 'Y', kControl, kKeyRedo, kModifierCommand, "\xEF\x9D\x82"},
      {"Control+Shift+Y", 'Y', kControlShift, kKeyRedo, kModifierCommand | kModifierShift, "\xEF\x9D\x82"},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<SurfaceKey> key = KeyFromVirtualKey(c.virtual_key, c.held);
    // Ends the test before an empty result is dereferenced; the trace names the row that failed.
    ASSERT_TRUE(key);
    EXPECT_EQ(key->unit, c.unit);
    EXPECT_EQ(key->modifiers, c.modifiers);
    EXPECT_EQ(key->characters, c.characters);
  }
  // Plain letters and AltGr combinations wait for their WM_CHAR.
  EXPECT_FALSE(KeyFromVirtualKey('A', kNone));
  EXPECT_FALSE(KeyFromVirtualKey('Q', kAltGr));
}

// Shift stays in the modifiers of a typed character, while AltGr is dropped, since it has already
// done its work in choosing the character.
TEST(Win32Keys, CharactersTypeExceptControlCharactersAndControlCombinations) {
  EXPECT_EQ(KeyFromCharacter('x', kNone), (SurfaceKey{'x', 0, "x"}));
  EXPECT_EQ(KeyFromCharacter('X', kShift), (SurfaceKey{'X', kModifierShift, "X"}));
  EXPECT_EQ(KeyFromCharacter(0x20AC, kAltGr), (SurfaceKey{0x20AC, 0, "\xE2\x82\xAC"}));  // AltGr+E
  // The code point does not fit the 16-bit unit, so the unit is 0 and the UTF-8 text alone carries
  // the character.
  EXPECT_EQ(KeyFromCharacter(0x1F600, kNone), (SurfaceKey{0, 0, "\xF0\x9F\x98\x80"}));   // two UTF-16 units
  EXPECT_FALSE(KeyFromCharacter('\r', kNone));  // WM_KEYDOWN gave Return
  // Control+A also arrives as character 0x01; the key press has already given the shortcut, so a
  // second key here would run it twice.
  EXPECT_FALSE(KeyFromCharacter(0x01, kControl));
  EXPECT_FALSE(KeyFromCharacter('a', kControl));
}

}  // namespace
}  // namespace quirnel::editor
