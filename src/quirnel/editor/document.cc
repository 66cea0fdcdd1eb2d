/*
 * Keeps a draft and its selection ends. Attaching or resetting stores the text byte for byte,
 * without converting line ends, and leaves caret and anchor as they were. The stepping and editing
 * calls change nothing and answer the current caret or false.
 */
#include "quirnel/editor/document.h"

namespace quirnel::editor {

std::string normalizeSource(std::string_view text) { return std::string(text); }
std::string sourceOnAttach(std::string_view source) { return std::string(source); }

void editorDocument::attach(std::string_view source) { draft = std::string(source); }
void editorDocument::reset(std::string_view text) { draft = std::string(text); }
int64_t editorDocument::selectionStart() const { return caret < anchor ? caret : anchor; }
int64_t editorDocument::selectionEnd() const { return caret < anchor ? anchor : caret; }
std::string editorDocument::selected() const { return {}; }
int64_t editorDocument::adjacent(int64_t) const { return caret; }
int64_t editorDocument::adjacentWord(int64_t) const { return caret; }
void editorDocument::horizontal(int64_t, bool) {}
bool editorDocument::erase(int64_t) { return false; }
bool editorDocument::replace(std::string_view) { return false; }
lineRange editorDocument::lineBounds(int64_t) const { return {}; }
int64_t editorDocument::offset(int64_t, int64_t) const { return 0; }
rowPrefix editorDocument::linePrefix(int64_t) const { return {}; }
// Both ends are valid: with a size of 5, -2 gives 0 and 9 gives 5.
int64_t editorDocument::clampOffset(int64_t value) const {
  return value < 0 ? 0 : value > size() ? size() : value;
}

}  // namespace quirnel::editor
