// Word characters for word-wise caret movement.
//
// Thread safety: pure. [thread-safe]
#pragma once

#include <cstdint>

namespace quirnel::editor {

// The underscore, a Unicode letter or a Unicode decimal digit.
bool IsWordCodePoint(uint32_t code_point);

}  // namespace quirnel::editor
