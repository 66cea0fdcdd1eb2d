#include "platform/replace_file.h"

#include <windows.h>

#include <atomic>
#include <cstdio>

#include "platform/windows/wide_path.h"

namespace quirnel::platform {
namespace {

std::string systemError(std::string_view operation, const std::string& path, DWORD code) {
  return std::string(operation) + " " + path + ": " + SystemMessage(code);
}

// Removes the temporary file by name when the save ends, whichever way; after
// a successful replace there is nothing left to remove.
class temporaryName {
 public:
  explicit temporaryName(std::string path) : path_(std::move(path)), wide_(Widen(path_)) {}
  temporaryName(const temporaryName&) = delete;
  temporaryName& operator=(const temporaryName&) = delete;
  ~temporaryName() { DeleteFileW(wide_.c_str()); }
  const std::string& path() const { return path_; }
  const std::wstring& wide() const { return wide_; }

 private:
  std::string path_;
  std::wstring wide_;
};

std::string writeAll(HANDLE file, const std::string& path, std::string_view text) {
  const char* next = text.data();
  size_t left = text.size();
  while (left > 0) {
    const DWORD chunk = left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left);
    DWORD wrote = 0;
    if (!WriteFile(file, next, chunk, &wrote, nullptr)) return systemError("write", path, GetLastError());
    if (wrote == 0) return systemError("write", path, ERROR_WRITE_FAULT);
    next += wrote;
    left -= wrote;
  }
  // The replace publishes the new file; its bytes must be on disk first, or a
  // crash right after could leave an empty file under the name.
  if (!FlushFileBuffers(file)) return systemError("sync", path, GetLastError());
  return {};
}

// A name for the temporary file that no other save picks: the process, a
// counter and the clock.
std::string randomPart() {
  static std::atomic<unsigned> counter{0};
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  char text[40];
  std::snprintf(text, sizeof text, "%lx%x%llx", GetCurrentProcessId(), counter.fetch_add(1),
                static_cast<unsigned long long>(now.QuadPart) & 0xFFFFFF);
  return text;
}

}  // namespace

std::string ReplaceFileContents(const std::string& path, std::string_view bytes,
                                std::string_view temporaryPattern) {
  // The temporary file must live in the target's directory: the replace is
  // atomic only within one volume.
  const size_t slash = path.find_last_of("/\\");
  std::string directory = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  std::string pattern = directory;
  pattern.append(temporaryPattern);
  const size_t star = pattern.rfind('*');
  if (star == std::string::npos) return "create " + pattern + ": no '*' in the name pattern";

  // CREATE_NEW makes the file exclusively; a clash with another save's name
  // takes another name.
  HANDLE file = INVALID_HANDLE_VALUE;
  std::string name;
  DWORD code = 0;
  for (int attempt = 0; attempt < 16 && file == INVALID_HANDLE_VALUE; ++attempt) {
    name = pattern;
    name.replace(star, 1, randomPart());
    file = CreateFileW(Widen(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
    code = GetLastError();
    if (file == INVALID_HANDLE_VALUE && code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) break;
  }
  if (file == INVALID_HANDLE_VALUE) return systemError("create", pattern, code);
  temporaryName temporary(name);

  const std::string writeError = writeAll(file, temporary.path(), bytes);
  std::string closeError;
  if (!CloseHandle(file)) closeError = systemError("close", temporary.path(), GetLastError());
  if (!writeError.empty() || !closeError.empty()) {
    return writeError.empty() || closeError.empty() ? writeError + closeError
                                                    : writeError + "\n" + closeError;
  }

  // ReplaceFileW keeps the existing file's attributes, access rights and
  // creation time; a new file takes the directory's. MoveFileExW serves when
  // there is nothing to replace yet.
  const std::wstring target = Widen(path);
  const DWORD attributes = GetFileAttributesW(target.c_str());
  // Windows refuses to put a file over a directory; say so before Wine,
  // whose move does not, replaces it.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return systemError("rename", temporary.path() + " " + path, ERROR_ACCESS_DENIED);
  }
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (ReplaceFileW(target.c_str(), temporary.wide().c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                     nullptr, nullptr)) {
      return {};
    }
    const DWORD replaceCode = GetLastError();
    // Some file systems cannot replace in place; moving over the target is
    // still a single step there.
    if (replaceCode != ERROR_UNABLE_TO_MOVE_REPLACEMENT && replaceCode != ERROR_NOT_SUPPORTED &&
        replaceCode != ERROR_INVALID_FUNCTION) {
      return systemError("rename", temporary.path() + " " + path, replaceCode);
    }
  }
  if (!MoveFileExW(temporary.wide().c_str(), target.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return systemError("rename", temporary.path() + " " + path, GetLastError());
  }
  return {};
}

}  // namespace quirnel::platform
