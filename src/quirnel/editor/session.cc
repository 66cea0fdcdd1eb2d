/*
 * Gives the session's operations fixed answers that touch no source, caret or scroll state. The
 * constructor stores its owner and calls attachSource; syncSource and compileDraft return false,
 * visibleRows is 1, and positions, limits and frames come back value-initialized. editorDiagnostic
 * passes on the error's own message and ignores its second argument.
 */
#include "quirnel/editor/session.h"

#include "quirnel/processor.h"

namespace quirnel::editor {

std::string editorDiagnostic(const base::Error& error, std::string_view) { return error.Message(); }

editorSession::editorSession(quirnel::processor* owner) : script(owner) { attachSource(); }
void editorSession::attachSource() {}
bool editorSession::syncSource() { return false; }
bool editorSession::compileDraft() { return false; }
int64_t editorSession::visibleRows() const { return 1; }
visualPoint editorSession::visualPosition(int64_t) const { return {}; }
int64_t editorSession::visualOffset(int64_t, int64_t) const { return 0; }
void editorSession::selectAt(int64_t, int64_t, bool) {}
scrollRange editorSession::scrollLimits() const { return {}; }
void editorSession::scrollBy(int64_t, int64_t) {}
void editorSession::showCaret() {}
void editorSession::trackScroll(int64_t, bool) {}
editorFrame editorSession::frame() { return {}; }

}  // namespace quirnel::editor
