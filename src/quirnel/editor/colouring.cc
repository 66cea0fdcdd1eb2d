/*
 * Colours nothing: no text yields spans, no word counts as a keyword, and every ink lookup answers
 * plain.
 */
#include "quirnel/editor/colouring.h"

namespace quirnel::editor {

std::vector<inkSpan> sourceSyntax(std::string_view) { return {}; }
int64_t throughDelimiter(std::string_view text, int64_t, std::string_view) {
  return static_cast<int64_t>(text.size());
}
bool isKeyword(std::string_view) { return false; }
editorInk inkAt(const std::vector<inkSpan>&, size_t&, int64_t) { return inkPlain; }

}  // namespace quirnel::editor
