// The session's side of the undo history: whole-draft replacements recorded
// as steps, and undo and redo with the caret brought into view.
#include <string_view>

#include "quirnel/editor/model/session.h"

namespace quirnel::editor {
namespace {

bool FinishStep(EditorSession& session, HistoryOutcome outcome, std::string_view refusal) {
  if (outcome == kHistoryTooLarge) {
    session.ShowStatus(refusal);
  }
  if (outcome != kHistoryStepTaken) return false;
  session.ShowCaret();
  return true;
}

}  // namespace

void EditorSession::ReplaceDraft(std::string_view text) {
  RecordEdit(history, *this, kStepSingle, [&] {
    Reset(text);
    return true;
  });
  row = column = 0;
}

void EditorSession::ShowStatus(std::string_view text) {
  status = std::string(text);
  display_status = true;
}

bool EditorSession::UndoEdit() { return FinishStep(*this, history.Undo(*this), kUndoTooLargeStatus); }

bool EditorSession::RedoEdit() { return FinishStep(*this, history.Redo(*this), kRedoTooLargeStatus); }

}  // namespace quirnel::editor
