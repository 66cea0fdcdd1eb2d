#include "quirnel/editor/model/edit_history.h"

#include <algorithm>

namespace quirnel::editor {
namespace {

size_t commonPrefix(std::string_view a, std::string_view b, size_t limit) {
  size_t n = 0;
  while (n < limit && a[n] == b[n]) ++n;
  return n;
}

size_t commonSuffix(std::string_view a, std::string_view b, size_t limit) {
  size_t n = 0;
  while (n < limit && a[a.size() - 1 - n] == b[b.size() - 1 - n]) ++n;
  return n;
}

}  // namespace

documentMark markOf(const editorDocument& document) {
  return {document.caret, document.anchor, document.firstLineEnd};
}

void editHistory::record(editStepKind kind, std::string_view before, documentMark beforeMark,
                         const editorDocument& after) {
  std::string_view text = after.draft;
  // Every edit leaves the caret just behind the text it put in, and starts
  // at or before the selection it replaced; anchoring the difference there
  // records the edit where it happened, even where the characters around it
  // repeat the typed ones. A replaced draft has its caret at 0 and so comes
  // out as one difference from the start.
  const auto caret = static_cast<size_t>(after.clampOffset(after.caret));
  const auto start = static_cast<size_t>(std::max<int64_t>(0, std::min(beforeMark.caret, beforeMark.anchor)));
  const size_t shorter = std::min(before.size(), text.size());
  const size_t prefix = commonPrefix(before, text, std::min({shorter, caret, start}));
  const size_t suffix = commonSuffix(before, text, std::min(shorter - prefix, text.size() - caret));
  if (prefix + suffix == before.size() && prefix + suffix == text.size()) return;

  step next;
  next.at = static_cast<int64_t>(prefix);
  next.removed = std::string(before.substr(prefix, before.size() - prefix - suffix));
  next.inserted = std::string(text.substr(prefix, text.size() - prefix - suffix));
  next.before = beforeMark;
  next.after = markOf(after);
  next.group = kind == stepErase ? groupDeleting : kind == stepSingle ? groupSingle : groupTyping;

  for (const step& dropped : redo_) bytes_ -= weight(dropped);
  redo_.clear();

  bytes_ += weight(next);
  if (joins(next, beforeMark)) {
    step& last = undo_.back();
    if (next.group == groupTyping) {
      last.inserted += next.inserted;
    } else if (next.at == last.at) {
      last.removed += next.removed;  // Delete: the text after the caret
    } else {
      last.removed.insert(0, next.removed);  // Backspace: the text before it
      last.at = next.at;
    }
    last.after = next.after;
  } else {
    undo_.push_back(std::move(next));
  }
  open_ = kind == stepWord || kind == stepErase;

  while (undo_.size() > 1 && (undo_.size() > kMaxHistorySteps || bytes_ > kHistoryByteBudget)) {
    bytes_ -= weight(undo_.front());
    undo_.pop_front();
  }
}

bool editHistory::joins(const step& next, const documentMark& beforeMark) const {
  if (!open_ || undo_.empty() || beforeMark.caret != beforeMark.anchor) return false;
  const step& last = undo_.back();
  if (last.group != next.group) return false;
  switch (next.group) {
    case groupTyping:
      return next.removed.empty() && next.at == last.at + static_cast<int64_t>(last.inserted.size());
    case groupDeleting:
      return next.inserted.empty() && last.inserted.empty() &&
             (next.at == last.at || next.at + static_cast<int64_t>(next.removed.size()) == last.at);
    case groupSingle: return false;
  }
  return false;
}

historyOutcome editHistory::undo(editorDocument& document) { return take(undo_, redo_, document, false); }

historyOutcome editHistory::redo(editorDocument& document) { return take(redo_, undo_, document, true); }

historyOutcome editHistory::take(std::deque<step>& from, std::deque<step>& to, editorDocument& document,
                                 bool forward) {
  open_ = false;
  if (from.empty()) return historyNoStep;
  const step& last = from.back();
  const historyOutcome outcome = forward ? apply(document, last.at, last.removed, last.inserted, last.after)
                                         : apply(document, last.at, last.inserted, last.removed, last.before);
  if (outcome == historyNoStep) clear();
  if (outcome != historyStepTaken) return outcome;
  to.push_back(std::move(from.back()));
  from.pop_back();
  return outcome;
}

void editHistory::clear() {
  undo_.clear();
  redo_.clear();
  bytes_ = 0;
  open_ = false;
}

historyOutcome editHistory::apply(editorDocument& document, int64_t at, std::string_view out,
                                  std::string_view in, const documentMark& mark) {
  std::string& draft = document.draft;
  const auto from = static_cast<size_t>(at);
  if (from > draft.size() || draft.size() - from < out.size() ||
      std::string_view(draft).substr(from, out.size()) != out) {
    return historyNoStep;
  }
  const int64_t length = document.size();
  const int64_t grown = length - static_cast<int64_t>(out.size()) + static_cast<int64_t>(in.size());
  // The same rule as every edit: never grow past the limit.
  if (grown > kMaxDraftBytes && grown > length) return historyTooLarge;

  draft.replace(from, out.size(), in);
  document.caret = document.clampOffset(mark.caret);
  document.anchor = document.clampOffset(mark.anchor);
  // The mark was taken on this very text; the check only keeps the merged
  // line's promise should it ever not be.
  const int64_t lineEnd = mark.firstLineEnd;
  const bool lineFeed =
      lineEnd > 0 && lineEnd < document.size() && draft[static_cast<size_t>(lineEnd)] == '\n';
  document.firstLineEnd = lineFeed ? lineEnd : 0;
  return historyStepTaken;
}

}  // namespace quirnel::editor
