// The clipboard as the editor sees it: one text, read for paste and replaced
// for copy and cut. The window system's frontend supplies it (the general
// pasteboard, an X selection owner, or a fake in tests).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quirnel::editor {

// Why the clipboard's text could not be had although it holds one.
enum class ClipboardRefusal : uint8_t {
  kNone,        // Text() gave it, or there is none
  kTooLong,     // longer than any script may be
  kUnreadable,  // the window system's transfer stopped or broke off
};

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // The clipboard's text; nothing when it holds no string. [main-thread]
  virtual std::optional<std::string> Text() = 0;
  // Why the last Text() gave nothing; a clipboard that hands every text
  // over whole never refuses. [main-thread]
  virtual ClipboardRefusal LastRefusal() const { return ClipboardRefusal::kNone; }
  // Clears the clipboard and puts `text` (UTF-8) on it; false when the system
  // refuses, for example a text that is not valid UTF-8. [main-thread]
  virtual bool SetText(std::string_view text) = 0;
};

}  // namespace quirnel::editor
