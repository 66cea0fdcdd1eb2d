// The X11 editor's keys in the terms of the editor's key table: the window's
// keysyms and the host's VST3 virtual keys land on the same actions as the
// AppKit keys, with Control standing for Command.
#include "quirnel/editor/x11/x11_keys.h"

#include <gtest/gtest.h>

#include "quirnel/editor/view/keys_table.h"

// After gtest: Xlib's macros (None among them) would clash with its names.
#include <X11/X.h>
#include <X11/keysym.h>

namespace quirnel::editor {
namespace {

// Each row feeds one keysym and modifier state to KeyFromKeysym and gives the key expected back: a
// unit for the key table, the modifiers and the UTF-8 text. The unit and the text can differ:
// keysym 0x0101F600 lies above U+FFFF, so its unit is 0 while its text is still the full four-byte
// sequence.
TEST(X11Keys, KeysymsMapToTheKeyTable) {
  const struct {
    const char* name;
    // Either a legacy keysym or a Unicode one, which is 0x01000000 plus the code point: 0x010020AC
    // gives unit 0x20AC.
    uint32_t keysym;
    // An X modifier mask: ControlMask becomes kModifierCommand and Mod1Mask kModifierOption. With
    // Control held, y turns into kKeyRedo but keeps its modifiers; without it, y stays a letter.
    unsigned int state;
    // A modifier pressed alone still gives a key here, with unit 0, empty text and the state's
    // modifiers.
    SurfaceKey want;
  } cases[] = {
      {"letter", XK_a, 0, {'a', 0, "a"}},
      {"shifted letter", XK_A, ShiftMask, {'A', kModifierShift, "A"}},
      {"control letter is command", XK_c, ControlMask, {'c', kModifierCommand, "c"}},
      {"alt is option", XK_BackSpace, Mod1Mask, {kKeyDeleteBackward, kModifierOption, "\x7f"}},
      {"return", XK_Return, 0, {kKeyReturn, 0, "\r"}},
      {"linefeed, as typing tools send a line break", XK_Linefeed, 0, {kKeyLinefeed, 0, "\n"}},
      {"keypad enter", XK_KP_Enter, 0, {kKeyEnter, 0, "\x03"}},
      {"tab", XK_Tab, 0, {kKeyTab, 0, "\t"}},
      {"shift tab", XK_ISO_Left_Tab, ShiftMask, {kKeyBackTab, kModifierShift, "\x19"}},
      {"up", XK_Up, 0, {kKeyUpArrow, 0, "\xef\x9c\x80"}},
      {"keypad left", XK_KP_Left, 0, {kKeyLeftArrow, 0, "\xef\x9c\x82"}},
      {"f9", XK_F9, 0, {kKeyF9, 0, "\xef\x9c\x8c"}},
      {"delete", XK_Delete, 0, {kKeyForwardDelete, 0, "\xef\x9c\xa8"}},
      {"home", XK_Home, ControlMask, {kKeyHome, kModifierCommand, "\xef\x9c\xa9"}},
      {"page down", XK_Next, 0, {kKeyPageDown, 0, "\xef\x9c\xad"}},
      {"latin-1", XK_eacute, 0, {0xE9, 0, "\xc3\xa9"}},
      {"unicode keysym", 0x010020AC, 0, {0x20AC, 0, "\xe2\x82\xac"}},
      {"beyond the first plane has no unit", 0x0101F600, 0, {0, 0, "\xf0\x9f\x98\x80"}},
      {"keypad digit", XK_KP_7, 0, {'7', 0, "7"}},
      {"a modifier key alone", XK_Shift_L, ShiftMask, {0, kModifierShift, ""}},
      {"control y is the redo key", XK_y, ControlMask, {kKeyRedo, kModifierCommand, "\xef\x9d\x82"}},
      {"shift control y too",
       XK_Y,
       ControlMask | ShiftMask,
       {kKeyRedo, kModifierCommand | kModifierShift, "\xef\x9d\x82"}},
      {"plain y types", XK_y, 0, {'y', 0, "y"}},
      {"undo key", XK_Undo, 0, {kKeyUndo, 0, "\xef\x9d\x83"}},
      {"redo key", XK_Redo, 0, {kKeyRedo, 0, "\xef\x9d\x82"}},
  };
  for (const auto& c : cases) {
    // EXPECT rather than ASSERT, so one wrong row doesn't hide the rows after it; the name tells
    // which one failed.
    EXPECT_EQ(KeyFromKeysym(c.keysym, c.state), c.want) << c.name;
  }
}

// The host describes a key by a character, a virtual key code or both, as the space row does.
// Either one alone is enough for a key.
TEST(X11Keys, HostVirtualKeysMapToTheKeyTable) {
  const struct {
    const char* name;
    // A single UTF-16 unit, so half of a surrogate pair such as 0xD83D is no character and gives
    // no key.
    uint16_t character;
    // Numpad digits count up from kVst3KeyNumpad0, so that code plus 3 types "3".
    int16_t code;
    // kVst3CommandKey and kVst3ControlKey both become kModifierCommand.
    int16_t modifiers;
    // Empty when there is nothing to handle, as with character 0 and code 0. KeyFromKeysym has no
    // such result and reports unit 0 instead.
    std::optional<SurfaceKey> want;
  } cases[] = {
      {"character", u'x', 0, 0, SurfaceKey{'x', 0, "x"}},
      {"command character", u'v', 0, kVst3CommandKey, SurfaceKey{'v', kModifierCommand, "v"}},
      {"control counts as command", u'a', 0, kVst3ControlKey, SurfaceKey{'a', kModifierCommand, "a"}},
      {"back", 0, kVst3KeyBack, kVst3AlternateKey, SurfaceKey{kKeyDeleteBackward, kModifierOption, "\x7f"}},
      {"return", 0, kVst3KeyReturn, 0, SurfaceKey{kKeyReturn, 0, "\r"}},
      {"enter", 0, kVst3KeyEnter, 0, SurfaceKey{kKeyEnter, 0, "\x03"}},
      {"shift tab", 0, kVst3KeyTab, kVst3ShiftKey, SurfaceKey{kKeyBackTab, kModifierShift, "\x19"}},
      {"f9", 0, kVst3KeyF9, 0, SurfaceKey{kKeyF9, 0, "\xef\x9c\x8c"}},
      {"delete", 0, kVst3KeyDelete, 0, SurfaceKey{kKeyForwardDelete, 0, "\xef\x9c\xa8"}},
      {"down", 0, kVst3KeyDown, kVst3ShiftKey, SurfaceKey{kKeyDownArrow, kModifierShift, "\xef\x9c\x81"}},
      {"next is page down", 0, kVst3KeyNext, 0, SurfaceKey{kKeyPageDown, 0, "\xef\x9c\xad"}},
      {"space", u' ', kVst3KeySpace, 0, SurfaceKey{' ', 0, " "}},
      {"numpad digit", 0, kVst3KeyNumpad0 + 3, 0, SurfaceKey{'3', 0, "3"}},
      {"numpad divide", 0, kVst3KeyDivide, 0, SurfaceKey{'/', 0, "/"}},
      {"control z", u'z', 0, kVst3ControlKey, SurfaceKey{'z', kModifierCommand, "z"}},
      {"control y is the redo key", u'y', 0, kVst3CommandKey,
       SurfaceKey{kKeyRedo, kModifierCommand, "\xef\x9d\x82"}},
      {"upper-case control y too", u'Y', 0, kVst3ControlKey | kVst3ShiftKey,
       SurfaceKey{kKeyRedo, kModifierCommand | kModifierShift, "\xef\x9d\x82"}},
      {"lone surrogate", 0xD83D, 0, 0, std::nullopt},
      {"nothing", 0, 0, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KeyFromHost(c.character, c.code, c.modifiers), c.want) << c.name;
  }
}

// Runs both mappings on into KeyAction and HistoryKey, so that a unit the table doesn't know shows
// up here even if the mapping looks right.
TEST(X11Keys, MappedKeysReachTheSameActionsAsAppKit) {
  EXPECT_EQ(KeyAction(KeyFromKeysym(XK_F9, 0).unit), kActionCompile);
  EXPECT_EQ(KeyAction(KeyFromHost(0, kVst3KeyF9, 0)->unit), kActionCompile);
  EXPECT_EQ(KeyAction(KeyFromKeysym(XK_BackSpace, 0).unit), kActionBackspace);
  EXPECT_EQ(KeyAction(KeyFromHost(0, kVst3KeyBack, 0)->unit), kActionBackspace);
  // End and Page Up have no row in the tables above; these four lines are their check.
  EXPECT_EQ(KeyAction(KeyFromKeysym(XK_End, 0).unit), kActionEnd);
  EXPECT_EQ(KeyAction(KeyFromHost(0, kVst3KeyEnd, 0)->unit), kActionEnd);
  // XK_Prior is X's name for Page Up, as XK_Next is for Page Down.
  EXPECT_EQ(KeyAction(KeyFromKeysym(XK_Prior, 0).unit), kActionPageUp);
  EXPECT_EQ(KeyAction(KeyFromHost(0, kVst3KeyPageUp, 0)->unit), kActionPageUp);
  // HistoryKey needs the modifiers as well as the unit, because Shift alone turns Control+Z from
  // undo into redo.
  const SurfaceKey undo = KeyFromKeysym(XK_z, ControlMask);
  EXPECT_EQ(HistoryKey(undo.unit, undo.modifiers), kHistoryUndo);
  const SurfaceKey redo = KeyFromKeysym(XK_Z, ControlMask | ShiftMask);
  EXPECT_EQ(HistoryKey(redo.unit, redo.modifiers), kHistoryRedo);
  const SurfaceKey host_undo = *KeyFromHost(u'z', 0, kVst3CommandKey);
  EXPECT_EQ(HistoryKey(host_undo.unit, host_undo.modifiers), kHistoryUndo);
  // The host passes a lower-case z with the shift flag, where X above passes the keysym Z; both
  // have to end as redo.
  const SurfaceKey host_redo = *KeyFromHost(u'z', 0, kVst3CommandKey | kVst3ShiftKey);
  EXPECT_EQ(HistoryKey(host_redo.unit, host_redo.modifiers), kHistoryRedo);
  // This redo arrives as kKeyRedo with kModifierCommand, not as a shifted z, so HistoryKey has to
  // accept that form too.
  const SurfaceKey control_y = KeyFromKeysym(XK_y, ControlMask);
  EXPECT_EQ(HistoryKey(control_y.unit, control_y.modifiers), kHistoryRedo);
}

}  // namespace
}  // namespace quirnel::editor
