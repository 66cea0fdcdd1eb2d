// The find field of the script editor: opening it, the keys typed into it,
// search, replace and going to a line. Searching ignores the case of ASCII
// letters, as the language does for names; each replacement is one undo
// step, a Replace All too.
#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "base/format.h"
#include "base/utf8.h"
#include "quirnel/editor/view/view_editor.h"

namespace quirnel::editor {
namespace {

// What a key types into the field: printable characters only, and for a
// line number digits only.
std::string FieldText(std::string_view text, bool digits) {
  std::string kept;
  for (size_t at = 0; at < text.size();) {
    const base::DecodedRune rune = base::DecodeUtf8(text, at);
    const uint32_t code = rune.code_point;
    const bool printable = rune.valid && code >= 0x20 && code != 0x7F && !(code >= 0x80 && code <= 0x9F) &&
                           !(code >= 0xF700 && code <= 0xF8FF);
    if (printable && (!digits || (code >= '0' && code <= '9'))) kept.append(text.substr(at, rune.length));
    at += rune.length;
  }
  return kept;
}

// The field's texts are one line and short: a pasted text up to its first
// line break, at most this many bytes.
constexpr size_t kFieldBytes = 256;

void EraseLastCharacter(std::string& text) {
  size_t at = text.size();
  while (at > 0) {
    --at;
    if ((static_cast<uint8_t>(text[at]) & 0xC0) != 0x80) break;
  }
  text.resize(at);
}

}  // namespace

void ScriptEditor::SelectMatch(int64_t at, int64_t length) {
  // The line's start first, so that a match that fits shows with the text
  // before it; then both ends, the start last: a match wider than the pane
  // shows from its start.
  caret = anchor = LineBounds(LinePrefix(at).row).start;
  ShowCaret();
  caret = at + length;
  ShowCaret();
  caret = at;
  ShowCaret();
  caret = at + length;
  anchor = at;
}

void ScriptEditor::OpenFind(FindMode mode) {
  if (mode == kFindClosed) return CloseFind();
  history.Close();
  const std::string selected = Selected();
  if (mode != kFindLine && !selected.empty() && selected.find('\n') == std::string::npos &&
      selected.size() <= kFieldBytes) {
    find_.query = selected;
  } else if (mode == kFindLine || find_.mode == kFindLine) {
    find_.query.clear();
  }
  find_.mode = mode;
  find_.box = 0;
  find_.focused = true;
  find_.selected = !find_.query.empty();
  find_.missing = false;
  focused = false;
  Refresh();
}

void ScriptEditor::CloseFind() {
  find_.mode = kFindClosed;
  find_.focused = false;
  find_.missing = false;
  focused = true;
  Refresh();
}

bool ScriptEditor::FindStep(bool forward) {
  if (find_.mode == kFindLine || find_.query.empty()) return false;
  history.Close();
  const auto length = static_cast<int64_t>(find_.query.size());
  const int64_t at = EditorDocument::Find(find_.query, forward ? SelectionEnd() : SelectionStart(), forward);
  find_.missing = at < 0;
  if (at >= 0) {
    SelectMatch(at, length);
  }
  Refresh();
  return at >= 0;
}

void ScriptEditor::QueryChanged() {
  if (find_.mode == kFindLine) return Refresh();
  const int64_t at = find_.query.empty() ? -1 : EditorDocument::Find(find_.query, SelectionStart(), true);
  find_.missing = !find_.query.empty() && at < 0;
  if (at >= 0) {
    SelectMatch(at, static_cast<int64_t>(find_.query.size()));
  }
  Refresh();
}

void ScriptEditor::ReplaceMatch() {
  const int64_t lo = SelectionStart();
  if (HasSelection() && SelectionEnd() - lo == static_cast<int64_t>(find_.query.size()) &&
      MatchesAt(find_.query, lo)) {
    if (Outgrows(find_.replacement)) {
      ShowStatus(kEditTooLongStatus);
      Refresh();
      return;
    }
    RecordEdit(history, *this, kStepSingle, [&] {
      // An empty replacement deletes the match.
      return find_.replacement.empty() ? Erase(1) : Replace(find_.replacement);
    });
    history.Close();
  }
  FindStep(true);
}

int64_t ScriptEditor::ReplaceAll() {
  if (find_.query.empty()) return 0;
  std::string out;
  int64_t count = 0;
  int64_t first = -1;
  const auto length = static_cast<int64_t>(find_.query.size());
  for (int64_t at = 0; at < size();) {
    if (MatchesAt(find_.query, at)) {
      if (first < 0) first = static_cast<int64_t>(out.size());
      out += find_.replacement;
      at += length;
      ++count;
      continue;
    }
    out += draft[static_cast<size_t>(at)];
    ++at;
  }
  find_.missing = count == 0;
  if (count > 0) {
    const auto grown = static_cast<int64_t>(out.size());
    if (grown > kMaxDraftBytes && grown > size()) {
      ShowStatus(kEditTooLongStatus);
    } else {
      RecordEdit(history, *this, kStepSingle, [&] {
        draft = std::move(out);
        caret = anchor = ClampOffset(first);
        return true;
      });
      history.Close();
      ShowCaret();
      ShowStatus(base::Sprintf("Replaced %d", count));
    }
  }
  Refresh();
  return count;
}

bool ScriptEditor::FindShortcut(uint16_t key_unit, uint64_t modifiers) {
  const bool command = (modifiers & kModifierCommandOrControl) != 0;
  const bool option = (modifiers & kModifierOption) != 0;
  const bool shift = (modifiers & kModifierShift) != 0;
  if (key_unit == kKeyF3) {
    if (find_.query.empty() || find_.mode == kFindLine) {
      OpenFind(kFindText);
    } else {
      FindStep(!shift);
    }
    return true;
  }
  if (!command) return false;
  switch (key_unit) {
    case 'f':
    case 'F': OpenFind(option ? kFindReplace : kFindText); return true;
    case 'h':
    case 'H': OpenFind(kFindReplace); return true;
    case 'g':
    case 'G': OpenFind(kFindLine); return true;
    default: return false;
  }
}

bool ScriptEditor::FindKey(uint16_t key_unit, uint64_t modifiers, std::string_view characters) {
  const bool command = (modifiers & kModifierCommandOrControl) != 0;
  const bool shift = (modifiers & kModifierShift) != 0;
  std::string& text = find_.box == 0 ? find_.query : find_.replacement;
  // A whole selected text goes with the first key that edits it.
  const bool replacing = std::exchange(find_.selected, false);
  switch (KeyAction(key_unit)) {
    case kActionCompile: Compile(); return true;
    case kActionNewline:
      if (find_.mode == kFindLine) {
        const std::string number = find_.query;
        CloseFind();
        if (!number.empty()) GoToLine(std::stoll(number.substr(0, 9)));
        Refresh();
      } else if (find_.mode == kFindReplace && command) {
        ReplaceAll();
      } else if (find_.mode == kFindReplace && find_.box == 1) {
        ReplaceMatch();
      } else {
        FindStep(!shift);
      }
      return true;
    case kActionTab:
      if (find_.mode == kFindReplace) {
        find_.box = find_.box == 0 ? 1 : 0;
        find_.selected = !(find_.box == 0 ? find_.query : find_.replacement).empty();
      }
      Refresh();
      return true;
    case kActionBackspace:
      if (replacing) {
        text.clear();
      } else {
        EraseLastCharacter(text);
      }
      if (find_.box == 0) {
        QueryChanged();
      } else {
        Refresh();
      }
      return true;
    case kActionText: break;
    default: return true;  // the caret keys stay with the field
  }
  if (key_unit == kKeyEscape) {
    CloseFind();
    return true;
  }
  std::string typed;
  if (command) {
    if (key_unit != 'v' && key_unit != 'V') return true;
    std::optional<std::string> pasted = frontend_->SystemClipboard().Text();
    if (!pasted) return true;
    typed = pasted->substr(0, std::min(pasted->find_first_of("\r\n"), pasted->size()));
  } else {
    typed = std::string(characters);
  }
  typed = FieldText(typed, find_.mode == kFindLine);
  // A text that would not fit the field is not typed at all, so no
  // character is ever cut in half.
  if (replacing) text.clear();
  if (typed.empty() || text.size() + typed.size() > kFieldBytes) return true;
  text += typed;
  if (find_.box == 0) {
    QueryChanged();
  } else {
    Refresh();
  }
  return true;
}

bool ScriptEditor::FindPointer(double x, double y) {
  for (int box = 0; box < 2; ++box) {
    const PaintRect r = FindBox(find_.mode, box);
    if (r.empty() || x < static_cast<double>(r.left) || x >= static_cast<double>(r.right) ||
        y < static_cast<double>(r.top) || y >= static_cast<double>(r.bottom)) {
      continue;
    }
    find_.focused = true;
    find_.box = box;
    find_.selected = false;
    focused = false;
    gesture = kGestureNone;
    Refresh();
    return true;
  }
  return false;
}

}  // namespace quirnel::editor
