// Key handling of the script editor: the Command combinations on top of the
// key table, and what each action does to the document. Each edit is
// recorded in the session's history; a caret move ends the step being typed.
#include <algorithm>
#include <optional>
#include <string>

#include "base/utf8.h"
#include "quirnel/editor/model/document.h"
#include "quirnel/editor/model/word_chars.h"
#include "quirnel/editor/view/view_editor.h"

namespace quirnel::editor {
namespace {

// Typed text without control characters and without the private-use range
// that the function keys occupy.
std::string printable(std::string_view text) {
  std::string kept;
  kept.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    base::DecodedRune rune = base::DecodeUtf8(text, at);
    uint32_t code = rune.codePoint;
    bool control = rune.valid && (code <= 0x1F || (code >= 0x7F && code <= 0x9F));
    bool functionKey = rune.valid && code >= 0xF700 && code <= 0xF8FF;
    if (!control && !functionKey) kept.append(text.substr(at, rune.length));
    at += rune.length;
  }
  return kept;
}

// A line feed and the blanks that open the caret's row, taken only from the
// part of the row before the caret.
std::string newlineWithIndent(std::string_view prefix) {
  size_t end = prefix.find_first_not_of(" \t");
  std::string text = "\n";
  text.append(prefix.substr(0, end == std::string_view::npos ? prefix.size() : end));
  return text;
}

// Typed text continues the step being typed; anything but word characters
// also ends it.
editStepKind typingStep(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    base::DecodedRune rune = base::DecodeUtf8(text, at);
    if (!rune.valid || !isWordCodePoint(rune.codePoint)) return stepTyped;
    at += rune.length;
  }
  return stepWord;
}

}  // namespace

bool scriptCocoa::keyDown(editorSurface& from, uint16_t keyUnit, uint64_t modifiers,
                          std::string_view characters) {
  return guardSurfaceCallback(true, [&] {
    // A stale surface's key is swallowed: it belongs to an editor attachment
    // that has ended.
    if (!current(from)) return true;
    if (picker_->picking()) return false;

    const bool shift = (modifiers & kModifierShift) != 0;
    const bool command = (modifiers & kModifierCommandOrControl) != 0;
    const bool option = (modifiers & kModifierOption) != 0;
    if (historyAction step = historyKey(keyUnit, modifiers); step != historyNone) {
      if (!focused) return false;
      if (step == historyUndo) {
        undoEdit();
      } else {
        redoEdit();
      }
      refresh();
      return true;
    }
    scriptCocoaAction action = keyAction(keyUnit);
    std::string text(characters);
    if (command && action == actionText) {
      switch (keyUnit) {
        case 'a':
        case 'A': action = actionSelectAll; break;
        case 'c':
        case 'C': return copySelection();
        case 'v':
        case 'V':
          if (std::optional<std::string> pasted = frontend_->systemClipboard().text()) {
            const int64_t grown = size() - (selectionEnd() - selectionStart()) +
                                  static_cast<int64_t>(normalizeSource(*pasted).size());
            if (focused && grown > kMaxDraftBytes && grown > size()) {
              // Refused like any edit past the limit, but said: a paste
              // that silently does nothing looks like a broken clipboard.
              status = std::string(kPasteTooLongStatus);
              refresh();
              return true;
            }
            action = actionPaste;
            text = std::move(*pasted);
          }
          break;
        case 'x':
        case 'X':
          if (copySelection()) action = actionCut;
          break;
        default: break;
      }
    }
    return key(action, text, shift, command, option);
  });
}

bool scriptCocoa::copySelection() {
  if (!focused || !hasSelection()) return false;
  return frontend_->systemClipboard().setText(selected());
}

bool scriptCocoa::key(scriptCocoaAction action, std::string_view text, bool shift, bool command,
                      bool option) {
  // F9 compiles even while the text pane has no focus.
  if (action == actionCompile) {
    compile();
    return true;
  }
  if (!focused) return false;

  const visualPoint at = visualPosition(caret);
  const lineRange line = lineBounds(at.row);
  const int64_t length = size();
  // Moves the caret; the anchor follows unless Shift extends the selection.
  auto moveTo = [&](int64_t target) {
    history.close();
    caret = clampOffset(target);
    if (!shift) anchor = caret;
  };
  auto edit = [&](editStepKind kind, auto change) { recordEdit(history, *this, kind, change); };
  auto put = [&](editStepKind kind, std::string_view inserted) {
    edit(kind, [&] { return replace(inserted); });
  };

  switch (action) {
    case actionText: {
      if (command || text.empty()) return false;
      std::string typed = printable(text);
      if (typed.empty()) return false;
      put(typingStep(typed), typed);
      break;
    }
    case actionLeft:
    case actionRight: {
      const int64_t direction = action == actionLeft ? -1 : 1;
      if (command) {
        moveTo(direction < 0 ? line.start : line.end);
      } else if (option) {
        moveTo(adjacentWord(direction));
      } else {
        history.close();
        horizontal(direction, shift);
      }
      break;
    }
    case actionUp:
    case actionDown:
    case actionPageUp:
    case actionPageDown: {
      int64_t target = at.row;
      switch (action) {
        case actionUp: target -= 1; break;
        case actionDown: target += 1; break;
        case actionPageUp: target -= visibleRows(); break;
        default: target += visibleRows(); break;
      }
      moveTo(visualOffset(std::max<int64_t>(0, target), at.column));
      break;
    }
    case actionHome: moveTo(command ? 0 : line.start); break;
    case actionEnd: moveTo(command ? length : line.end); break;
    case actionBackspace:
    case actionDelete: {
      const int64_t direction = action == actionBackspace ? -1 : 1;
      edit(hasSelection() ? stepSingle : stepErase, [&] {
        if (option && !hasSelection()) caret = clampOffset(adjacentWord(direction));
        return erase(direction);
      });
      break;
    }
    case actionNewline: put(stepSingle, newlineWithIndent(linePrefix(caret).prefix)); break;
    case actionTab: put(stepSingle, "\t"); break;
    case actionSelectAll:
      // Selecting everything leaves the view where it is.
      history.close();
      anchor = 0;
      caret = length;
      refresh();
      return true;
    case actionCut: put(stepSingle, ""); break;
    case actionPaste: put(stepSingle, text); break;
    default: return false;
  }
  showCaret();
  refresh();
  return true;
}

}  // namespace quirnel::editor
