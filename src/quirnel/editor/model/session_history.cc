// The session's side of the undo history: whole-draft replacements recorded
// as steps, and undo and redo with the caret brought into view.
#include <string_view>

#include "quirnel/editor/model/session.h"

namespace quirnel::editor {
namespace {

bool finishStep(editorSession& session, historyOutcome outcome, std::string_view refusal) {
  if (outcome == historyTooLarge) {
    session.status = std::string(refusal);
    session.displayStatus = true;
  }
  if (outcome != historyStepTaken) return false;
  session.showCaret();
  return true;
}

}  // namespace

void editorSession::replaceDraft(std::string_view text) {
  recordEdit(history, *this, stepSingle, [&] {
    reset(text);
    return true;
  });
  row = column = 0;
}

bool editorSession::undoEdit() { return finishStep(*this, history.undo(*this), kUndoTooLargeStatus); }

bool editorSession::redoEdit() { return finishStep(*this, history.redo(*this), kRedoTooLargeStatus); }

}  // namespace quirnel::editor
