// UTF-8 paths and texts as the UTF-16 the wide Windows functions take, and
// the system's message for an error code.
#pragma once

#include <string>

namespace quirnel::platform {

// `text` as UTF-16; invalid UTF-8 sequences become U+FFFD.
std::wstring Widen(const std::string& text);
// `text` as UTF-8.
std::string Narrow(const std::wstring& text);
// The system's text for a GetLastError() code, without the trailing newline.
std::string SystemMessage(unsigned long code);

}  // namespace quirnel::platform
