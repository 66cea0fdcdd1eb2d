/*
 * Records each edit as the smallest byte range that differs between two drafts and replays it in
 * either direction. Record trims the common ends, drops the redo steps, merges the difference into
 * the newest undo step where Joins allows, then evicts from the old end. Undo and Redo share Take,
 * which applies a step with its texts in the matching order and moves it to the other stack.
 * bytes_ covers both stacks, so every path that drops a step must keep it in agreement.
 */
#include "quirnel/editor/model/edit_history.h"

#include <algorithm>

namespace quirnel::editor {
namespace {

// `limit` must not exceed either size, since it is the only bound on the indexing.
size_t CommonPrefix(std::string_view a, std::string_view b, size_t limit) {
  size_t n = 0;
  while (n < limit && a[n] == b[n]) ++n;
  return n;
}

size_t CommonSuffix(std::string_view a, std::string_view b, size_t limit) {
  size_t n = 0;
  while (n < limit && a[a.size() - 1 - n] == b[b.size() - 1 - n]) ++n;
  return n;
}

}  // namespace

DocumentMark MarkOf(const EditorDocument& document) { return {document.caret, document.anchor}; }

void EditHistory::Record(EditStepKind kind, std::string_view before, DocumentMark before_mark,
                         const EditorDocument& after) {
  std::string_view text = after.draft;
  // Every edit leaves the caret just behind the text it put in, and starts
  // at or before the selection it replaced; anchoring the difference there
  // records the edit where it happened, even where the characters around it
  // repeat the typed ones. A replaced draft has its caret at 0 and so comes
  // out as one difference from the start.
  const auto caret = static_cast<size_t>(after.ClampOffset(after.caret));
  const auto start =
      static_cast<size_t>(std::max<int64_t>(0, std::min(before_mark.caret, before_mark.anchor)));
  const size_t shorter = std::min(before.size(), text.size());
  // For example, typing "a" at offset 1 of "aa" gives "aaa" with the caret at 2. The cap of 1 from
  // `start` puts the insertion at 1, where uncapped matching would put it at 2 and break the join
  // with the next edit.
  const size_t prefix = CommonPrefix(before, text, std::min({shorter, caret, start}));
  // Subtracting `prefix` keeps the two matches from overlapping, which would make the substr
  // lengths below wrap.
  const size_t suffix = CommonSuffix(before, text, std::min(shorter - prefix, text.size() - caret));
  if (prefix + suffix == before.size() && prefix + suffix == text.size()) return;

  Step next;
  next.at = static_cast<int64_t>(prefix);
  next.removed = std::string(before.substr(prefix, before.size() - prefix - suffix));
  next.inserted = std::string(text.substr(prefix, text.size() - prefix - suffix));
  next.before = before_mark;
  next.after = MarkOf(after);
  next.group = kind == kStepErase ? kGroupDeleting : kind == kStepSingle ? kGroupSingle : kGroupTyping;

  for (const Step& dropped : redo_) bytes_ -= Weight(dropped);
  redo_.clear();

  // Counted before the texts are moved away; the sum is the same whether the step merges or stands
  // alone.
  bytes_ += Weight(next);
  if (Joins(next, before_mark)) {
    Step& last = undo_.back();
    if (next.group == kGroupTyping) {
      last.inserted += next.inserted;
    } else if (next.at == last.at) {
      last.removed += next.removed;  // Delete: the text after the caret
    } else {
      last.removed.insert(0, next.removed);  // Backspace: the text before it
      last.at = next.at;
    }
    // `last.before` keeps its value, so one undo returns to the mark from before the whole run.
    last.after = next.after;
  } else {
    undo_.push_back(std::move(next));
  }
  // Set only after Joins has read the old value: a space can join the open word, yet the next edit
  // cannot join the space.
  open_ = kind == kStepWord || kind == kStepErase;

  while (undo_.size() > 1 && (undo_.size() > kMaxHistorySteps || bytes_ > kHistoryByteBudget)) {
    bytes_ -= Weight(undo_.front());
    undo_.pop_front();
  }
}

bool EditHistory::Joins(const Step& next, const DocumentMark& before_mark) const {
  if (!open_ || undo_.empty() || before_mark.caret != before_mark.anchor) return false;
  const Step& last = undo_.back();
  if (last.group != next.group) return false;
  switch (next.group) {
    case kGroupTyping:
      return next.removed.empty() && next.at == last.at + static_cast<int64_t>(last.inserted.size());
    // Backspacing bytes 6 and then 5 joins because 5 + 1 equals the earlier `at`, 6; repeated
    // Delete keeps the same `at`.
    case kGroupDeleting:
      return next.inserted.empty() && last.inserted.empty() &&
             (next.at == last.at || next.at + static_cast<int64_t>(next.removed.size()) == last.at);
    case kGroupSingle: return false;
  }
  return false;
}

HistoryOutcome EditHistory::Undo(EditorDocument& document) { return Take(undo_, redo_, document, false); }

HistoryOutcome EditHistory::Redo(EditorDocument& document) { return Take(redo_, undo_, document, true); }

HistoryOutcome EditHistory::Take(std::deque<Step>& from, std::deque<Step>& to, EditorDocument& document,
                                 bool forward) {
  open_ = false;
  if (from.empty()) return kHistoryNoStep;
  const Step& last = from.back();
  const HistoryOutcome outcome = forward ? Apply(document, last.at, last.removed, last.inserted, last.after)
                                         : Apply(document, last.at, last.inserted, last.removed, last.before);
  // Clear destroys the step `last` refers to, so the return below must come before any further use
  // of it.
  if (outcome == kHistoryNoStep) Clear();
  if (outcome != kHistoryStepTaken) return outcome;
  // The step's bytes stay counted, as bytes_ spans both stacks.
  to.push_back(std::move(from.back()));
  from.pop_back();
  return outcome;
}

void EditHistory::Clear() {
  undo_.clear();
  redo_.clear();
  bytes_ = 0;
  open_ = false;
}

HistoryOutcome EditHistory::Apply(EditorDocument& document, int64_t at, std::string_view out,
                                  std::string_view in, const DocumentMark& mark) {
  std::string& draft = document.draft;
  const auto from = static_cast<size_t>(at);
  // The offset is tested first so that the subtraction cannot wrap and substr cannot throw.
  if (from > draft.size() || draft.size() - from < out.size() ||
      std::string_view(draft).substr(from, out.size()) != out) {
    return kHistoryNoStep;
  }
  const int64_t length = document.size();
  const int64_t grown = length - static_cast<int64_t>(out.size()) + static_cast<int64_t>(in.size());
  // The same rule as every edit: never grow past the limit.
  if (grown > kMaxDraftBytes && grown > length) return kHistoryTooLarge;

  draft.replace(from, out.size(), in);
  document.caret = document.ClampOffset(mark.caret);
  document.anchor = document.ClampOffset(mark.anchor);
  return kHistoryStepTaken;
}

}  // namespace quirnel::editor
