// The clipboard as the editor sees it: one text, read for paste and replaced
// for copy and cut. The window system's frontend supplies it (the general
// pasteboard, an X selection owner, or a fake in tests).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quirnel::editor {

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // The clipboard's text; nothing when it holds no string. [main-thread]
  virtual std::optional<std::string> Text() = 0;
  // Clears the clipboard and puts `text` (UTF-8) on it; false when the system
  // refuses, for example a text that is not valid UTF-8. [main-thread]
  virtual bool SetText(std::string_view text) = 0;
};

}  // namespace quirnel::editor
