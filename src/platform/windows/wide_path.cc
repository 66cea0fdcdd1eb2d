/*
 * Converts text in two passes: the first asks the system for the length, the second fills a string
 * of exactly that size. SystemMessage fetches wide text and goes through Narrow, so callers handle
 * only UTF-8.
 */
#include "platform/windows/wide_path.h"

#include <windows.h>

#include <cstdio>

namespace quirnel::platform {

std::wstring Widen(const std::string& text) {
  // The system call fails for a zero length, so empty text is answered before it.
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  // With an explicit size no terminator is counted, so `length` is the string's own size.
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
  return wide;
}

std::string Narrow(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(), length, nullptr, nullptr);
  return narrow;
}

std::string SystemMessage(unsigned long code) {
  wchar_t* buffer = nullptr;
  // The system allocates the buffer, which LocalFree must return. Inserts such as %1 stay as they
  // are, since no arguments are passed.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = length > 0 && buffer != nullptr ? std::wstring(buffer, length) : std::wstring();
  if (buffer != nullptr) LocalFree(buffer);
  // "Access is denied.\r\n" becomes "Access is denied", ready to stand inside a longer message.
  while (!text.empty() &&
         (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' || text.back() == L'.')) {
    text.pop_back();
  }
  if (text.empty()) {
    char fallback[32];
    std::snprintf(fallback, sizeof fallback, "error %lu", code);
    return fallback;
  }
  return Narrow(text);
}

}  // namespace quirnel::platform
