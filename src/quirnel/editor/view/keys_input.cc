// Key handling of the script editor: the Command combinations on top of the
// key table, and what each action does to the document. Each edit is
// recorded in the session's history; a caret move ends the step being typed.
#include <algorithm>
#include <optional>
#include <string>

#include "base/fault_guard.h"
#include "base/utf8.h"
#include "quirnel/editor/model/document.h"
#include "quirnel/editor/model/word_chars.h"
#include "quirnel/editor/view/view_editor.h"

namespace quirnel::editor {
namespace {

// Typed text without control characters and without the private-use range
// that the function keys occupy.
std::string Printable(std::string_view text) {
  std::string kept;
  kept.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    base::DecodedRune rune = base::DecodeUtf8(text, at);
    uint32_t code = rune.code_point;
    bool control = rune.valid && (code <= 0x1F || (code >= 0x7F && code <= 0x9F));
    bool function_key = rune.valid && code >= 0xF700 && code <= 0xF8FF;
    if (!control && !function_key) kept.append(text.substr(at, rune.length));
    at += rune.length;
  }
  return kept;
}

// A line feed and the blanks that open the caret's row, taken only from the
// part of the row before the caret.
std::string NewlineWithIndent(std::string_view prefix) {
  size_t end = prefix.find_first_not_of(" \t");
  std::string text = "\n";
  text.append(prefix.substr(0, end == std::string_view::npos ? prefix.size() : end));
  return text;
}

// Typed text continues the step being typed; anything but word characters
// also ends it.
EditStepKind TypingStep(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    base::DecodedRune rune = base::DecodeUtf8(text, at);
    if (!rune.valid || !IsWordCodePoint(rune.code_point)) return kStepTyped;
    at += rune.length;
  }
  return kStepWord;
}

}  // namespace

bool ScriptEditor::KeyDown(EditorSurface& from, uint16_t key_unit, uint64_t modifiers,
                           std::string_view characters) {
  return base::GuardEntry("quirnel", kSurfaceEntry, true, [&] {
    // A stale surface's key is swallowed: it belongs to an editor attachment
    // that has ended.
    if (!Current(from)) return true;
    if (picker_->Picking()) return false;
    if (FindShortcut(key_unit, modifiers)) return true;
    if (find_.focused) return FindKey(key_unit, modifiers, characters);

    if (knobs_.HasKeys()) {
      base::Error unread;
      if (knobs_.Key(key_unit, modifiers, characters, unread)) {
        if (unread) ShowStatus(unread.Message());
        Refresh();
        return true;
      }
    }

    const bool shift = (modifiers & kModifierShift) != 0;
    const bool command = (modifiers & kModifierCommandOrControl) != 0;
    const bool option = (modifiers & kModifierOption) != 0;
    if (HistoryAction step = HistoryKey(key_unit, modifiers); step != kHistoryNone) {
      if (!focused) return false;
      if (step == kHistoryUndo) {
        UndoEdit();
      } else {
        RedoEdit();
      }
      Refresh();
      return true;
    }
    EditorAction action = KeyAction(key_unit);
    std::string text(characters);
    if (command && action == kActionText) {
      switch (key_unit) {
        case 'a':
        case 'A': action = kActionSelectAll; break;
        case 'c':
        case 'C': return CopySelection();
        case 'v':
        case 'V':
          if (std::optional<std::string> pasted = frontend_->SystemClipboard().Text()) {
            if (focused && Outgrows(*pasted)) {
              // Refused like any edit past the limit, but said: a paste
              // that silently does nothing looks like a broken clipboard.
              ShowStatus(kPasteTooLongStatus);
              Refresh();
              return true;
            }
            action = kActionPaste;
            text = std::move(*pasted);
          } else if (const ClipboardRefusal refused = frontend_->SystemClipboard().LastRefusal();
                     focused && refused != ClipboardRefusal::kNone) {
            ShowStatus(refused == ClipboardRefusal::kTooLong ? kPasteTooLongStatus : kPasteUnreadStatus);
            Refresh();
            return true;
          }
          break;
        case 'x':
        case 'X':
          if (CopySelection()) action = kActionCut;
          break;
        default: break;
      }
    }
    return Key(action, text, shift, command, option);
  });
}

bool ScriptEditor::CopySelection() {
  if (!focused || !HasSelection()) return false;
  return frontend_->SystemClipboard().SetText(Selected());
}

bool ScriptEditor::Key(EditorAction action, std::string_view text, bool shift, bool command, bool option) {
  // F9 compiles even while the text pane has no focus.
  if (action == kActionCompile) {
    Compile();
    return true;
  }
  if (!focused) return false;

  const VisualPoint at = VisualPosition(caret);
  const LineRange line = LineBounds(at.row);
  const int64_t length = size();
  // Moves the caret; the anchor follows unless Shift extends the selection.
  auto move_to = [&](int64_t target) {
    history.Close();
    caret = ClampOffset(target);
    if (!shift) anchor = caret;
  };
  auto edit = [&](EditStepKind kind, auto change) { RecordEdit(history, *this, kind, change); };
  auto put = [&](EditStepKind kind, std::string_view inserted) {
    if (Outgrows(inserted)) {
      ShowStatus(kEditTooLongStatus);
      return;
    }
    edit(kind, [&] { return Replace(inserted); });
  };

  switch (action) {
    case kActionText: {
      if (command || text.empty()) return false;
      std::string typed = Printable(text);
      if (typed.empty()) return false;
      put(TypingStep(typed), typed);
      break;
    }
    case kActionLeft:
    case kActionRight: {
      const int64_t direction = action == kActionLeft ? -1 : 1;
      if (command) {
        move_to(direction < 0 ? line.start : line.end);
      } else if (option) {
        move_to(AdjacentWord(direction));
      } else {
        history.Close();
        Horizontal(direction, shift);
      }
      break;
    }
    case kActionUp:
    case kActionDown:
    case kActionPageUp:
    case kActionPageDown: {
      int64_t target = at.row;
      switch (action) {
        case kActionUp: target -= 1; break;
        case kActionDown: target += 1; break;
        case kActionPageUp: target -= VisibleRows(); break;
        default: target += VisibleRows(); break;
      }
      move_to(VisualOffset(std::max<int64_t>(0, target), at.column));
      break;
    }
    case kActionHome: move_to(command ? 0 : line.start); break;
    case kActionEnd: move_to(command ? length : line.end); break;
    case kActionBackspace:
    case kActionDelete: {
      const int64_t direction = action == kActionBackspace ? -1 : 1;
      edit(HasSelection() ? kStepSingle : kStepErase, [&] {
        if (option && !HasSelection()) caret = ClampOffset(AdjacentWord(direction));
        return Erase(direction);
      });
      break;
    }
    case kActionNewline: put(kStepSingle, NewlineWithIndent(LinePrefix(caret).prefix)); break;
    case kActionTab:
      if (!shift && !HasSelection()) {
        put(kStepSingle, "\t");
        break;
      }
      // Tab on a selection indents its lines, Shift+Tab outdents them (or
      // the caret's line), as one step.
      history.Close();
      edit(kStepSingle, [&] {
        const IndentOutcome outcome = IndentLines(shift);
        if (outcome == kIndentTooLarge) ShowStatus(kEditTooLongStatus);
        return outcome == kIndented;
      });
      break;
    case kActionSelectAll:
      // Selecting everything leaves the view where it is.
      history.Close();
      anchor = 0;
      caret = length;
      Refresh();
      return true;
    case kActionCut: put(kStepSingle, ""); break;
    case kActionPaste: put(kStepSingle, text); break;
    default: return false;
  }
  ShowCaret();
  Refresh();
  return true;
}

}  // namespace quirnel::editor
