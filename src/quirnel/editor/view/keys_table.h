// The editor's key table: from a key (one UTF-16 unit of the characters the
// key produces without modifiers, using the function-key codes U+F700...
// for arrows, F9, Home and the like) and the modifier bits to an action.
// Frontends translate their own key events into these codes and bits; the
// rest of key handling is platform-free (view_editor.h).
//
// Thread safety: pure functions and constants. [thread-safe]
#pragma once

#include <cstdint>
#include <string>

namespace quirnel::editor {

// What a key does.
enum EditorAction : uint8_t {
  kActionText = 0,        // insert the typed characters
  kActionCompile = 1,     // compile the draft
  kActionLeft = 2,        // caret left
  kActionRight = 3,       // caret right
  kActionUp = 4,          // caret one row up
  kActionDown = 5,        // caret one row down
  kActionHome = 6,        // line start (document start with Command)
  kActionEnd = 7,         // line end (document end with Command)
  kActionPageUp = 8,      // VisibleRows() rows up
  kActionPageDown = 9,    // VisibleRows() rows down
  kActionBackspace = 10,  // delete backwards
  kActionDelete = 11,     // delete forwards
  kActionNewline = 12,    // new line with indentation
  kActionTab = 13,        // insert a tab; indent or (Shift) outdent lines
  kActionSelectAll = 14,  // select everything
  kActionCut = 15,        // delete the selection (after it was copied)
  kActionPaste = 16,      // insert the clipboard text
};

// Modifier bits of a key or pointer event.
inline constexpr uint64_t kModifierShift = 0x20000;
inline constexpr uint64_t kModifierControl = 0x40000;
inline constexpr uint64_t kModifierOption = 0x80000;
inline constexpr uint64_t kModifierCommand = 0x100000;
// "Command" in the key bindings means Command or Control.
inline constexpr uint64_t kModifierCommandOrControl = kModifierCommand | kModifierControl;

// Key codes besides plain characters: the ones the table acts on, and the
// ones frontends produce that it leaves alone (Escape, Insert and the
// function keys other than F9 type nothing).
inline constexpr uint16_t kKeyEnter = 3;
inline constexpr uint16_t kKeyBackspace = 8;
inline constexpr uint16_t kKeyTab = 9;
// The Linefeed key (what xdotool and other typing tools send for a typed
// line break) and a typed line feed character: a Return.
inline constexpr uint16_t kKeyLinefeed = 10;
inline constexpr uint16_t kKeyReturn = 13;
inline constexpr uint16_t kKeyBackTab = 25;
inline constexpr uint16_t kKeyEscape = 27;
inline constexpr uint16_t kKeyDeleteBackward = 127;
inline constexpr uint16_t kKeyUpArrow = 0xF700;
inline constexpr uint16_t kKeyDownArrow = 0xF701;
inline constexpr uint16_t kKeyLeftArrow = 0xF702;
inline constexpr uint16_t kKeyRightArrow = 0xF703;
inline constexpr uint16_t kKeyF1 = 0xF704;  // F2, F3... follow
inline constexpr uint16_t kKeyF3 = 0xF706;  // find next (previous with Shift)
inline constexpr uint16_t kKeyF9 = 0xF70C;
inline constexpr uint16_t kKeyInsert = 0xF727;
inline constexpr uint16_t kKeyForwardDelete = 0xF728;
inline constexpr uint16_t kKeyHome = 0xF729;
inline constexpr uint16_t kKeyEnd = 0xF72B;
inline constexpr uint16_t kKeyPageUp = 0xF72C;
inline constexpr uint16_t kKeyPageDown = 0xF72D;
inline constexpr uint16_t kKeyRedo = 0xF742;
inline constexpr uint16_t kKeyUndo = 0xF743;

// Undo and redo by key: Command+Z undoes and Shift+Command+Z redoes; the
// Undo and Redo keys do the same with any modifiers. kHistoryNone for every
// other key.
enum HistoryAction : uint8_t {
  kHistoryNone = 0,
  kHistoryUndo = 1,
  kHistoryRedo = 2,
};
HistoryAction HistoryKey(uint16_t key, uint64_t modifiers);

// A key as a frontend hands it to the editor's KeyDown: the table's key
// unit (0 when there is none), the modifier bits and what the key types.
struct SurfaceKey {
  uint16_t unit = 0;
  uint64_t modifiers = 0;  // kModifierShift, kModifierCommand, kModifierOption
  std::string characters;  // UTF-8; empty for none

  friend bool operator==(const SurfaceKey&, const SurfaceKey&) = default;
};

// A key that types `character` (a code point): its unit is the character
// where it is one UTF-16 unit, else 0 (as in AppKit); nothing typed for 0,
// a surrogate or a value past U+10FFFF.
SurfaceKey CharacterKey(uint32_t character, uint64_t modifiers);
// An editing or function key: `unit` a code above, with the characters
// AppKit reports for it (the unit itself as UTF-8).
SurfaceKey FunctionKey(uint16_t unit, uint64_t modifiers);

// The action of a key by the table alone; every key the table does not list
// is kActionText. The Command combinations (select all, copy, cut, paste) need
// the clipboard and are resolved by the editor's KeyDown.
EditorAction KeyAction(uint16_t key);

}  // namespace quirnel::editor
