// The editor's undo history: the steps that changed the draft, each holding
// the text it replaced and the text it put in, and the caret and selection
// on both sides, so that an undo puts the document back as
// it was before the step and a redo as it was after it.
//
// Where a step ends is decided by the edits alone, never by a clock, so the
// same keys always make the same steps: typed word characters at one place
// grow one step; other typed text (a space, punctuation) joins that step and
// ends it; characters deleted one after another with Backspace or Delete
// make one step; everything else (a paste, a cut, a deleted selection,
// Return with its indentation, Tab, a replaced draft) is a step of its own.
// A caret move or a click ends the open step (close).
//
// Memory: at most kMaxHistorySteps steps holding at most kHistoryByteBudget
// bytes of text (removed plus inserted, undo and redo steps together); the
// oldest steps go first. The newest step always stays; it holds at most the
// two drafts on either side of it, each bounded by the draft limit, far below
// the budget.
//
// An undo or redo never grows the draft beyond kMaxDraftBytes: such a step is
// refused and stays where it is.
//
// Thread safety: a history belongs to the main thread. [main-thread]
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "quirnel/editor/model/document.h"

namespace quirnel::editor {

// 1000 steps are far more than anyone takes back; 2 MiB keeps at least
// seven replacements of a full-size draft (each up to two drafts of text)
// and costs nothing until it is used.
inline constexpr size_t kMaxHistorySteps = 1000;
inline constexpr int64_t kHistoryByteBudget = 2 * 1024 * 1024;

// How an edit joins the steps before it.
enum EditStepKind : uint8_t {
  kStepWord = 0,    // typed word characters: continue the open typing step where it ended
  kStepTyped = 1,   // other typed text: continues like a word, then ends the step
  kStepErase = 2,   // one character or word deleted, no selection: continues the open deleting step beside it
  kStepSingle = 3,  // a step of its own
};

// The parts of a document besides its text that a step puts back.
struct DocumentMark {
  int64_t caret = 0;
  int64_t anchor = 0;

  friend bool operator==(const DocumentMark&, const DocumentMark&) = default;
};

DocumentMark MarkOf(const EditorDocument& document);

// What an undo or redo did.
enum HistoryOutcome : uint8_t {
  kHistoryStepTaken = 0,  // the document changed
  kHistoryNoStep = 1,     // there was no step to take
  kHistoryTooLarge = 2,   // the step would grow the draft beyond kMaxDraftBytes; nothing changed
};

class EditHistory {
 public:
  // Records the change from `before` (the text and mark just before an edit)
  // to `after` as a step of `kind`, joined to the open step where `kind`
  // allows. Drops every redo step. An edit that left the text as it was
  // records nothing.
  void Record(EditStepKind kind, std::string_view before, DocumentMark before_mark,
              const EditorDocument& after);
  // Ends the open step: the next edit starts a step of its own.
  void Close() { open_ = false; }

  // Takes back the newest step, or puts back the newest step taken back.
  // A history that no longer matches the document (its text was replaced
  // without a record) is cleared and takes nothing.
  HistoryOutcome Undo(EditorDocument& document);
  HistoryOutcome Redo(EditorDocument& document);
  void Clear();

  bool empty() const { return undo_.empty() && redo_.empty(); }
  size_t UndoSteps() const { return undo_.size(); }
  size_t RedoSteps() const { return redo_.size(); }
  // Text bytes held by all steps.
  int64_t Bytes() const { return bytes_; }

 private:
  enum StepGroup : uint8_t { kGroupTyping, kGroupDeleting, kGroupSingle };
  // `removed` was replaced by `inserted` at byte `at`.
  struct Step {
    int64_t at = 0;
    std::string removed;
    std::string inserted;
    DocumentMark before;
    DocumentMark after;
    StepGroup group = kGroupSingle;
  };

  static int64_t Weight(const Step& s) { return static_cast<int64_t>(s.removed.size() + s.inserted.size()); }
  // Whether `next`, made from `before_mark`, continues the open step.
  bool Joins(const Step& next, const DocumentMark& before_mark) const;
  // Applies the newest step of `from` (forward: as it was done, else
  // backward) and moves it onto `to`.
  HistoryOutcome Take(std::deque<Step>& from, std::deque<Step>& to, EditorDocument& document, bool forward);
  // Replaces `out` by `in` at `at` and sets the mark, when the document
  // holds `out` there and the result respects the draft limit.
  static HistoryOutcome Apply(EditorDocument& document, int64_t at, std::string_view take,
                              std::string_view put, const DocumentMark& mark);

  std::deque<Step> undo_;
  std::deque<Step> redo_;
  int64_t bytes_ = 0;
  bool open_ = false;
};

// Runs `change` on `document` and records what it did to the text as a step
// of `kind`. Returns what `change` returns.
template <typename Change>
bool RecordEdit(EditHistory& history, EditorDocument& document, EditStepKind kind, Change&& change) {
  const std::string before = document.draft;
  const DocumentMark before_mark = MarkOf(document);
  const bool changed = change();
  history.Record(kind, before, before_mark, document);
  return changed;
}

}  // namespace quirnel::editor
