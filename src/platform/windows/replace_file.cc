#include "platform/replace_file.h"

#include <windows.h>

#include <atomic>
#include <cstdio>

#include "platform/windows/wide_path.h"

namespace quirnel::platform {
namespace {

std::string SystemError(std::string_view operation, const std::string& path, DWORD code) {
  return std::string(operation) + " " + path + ": " + SystemMessage(code);
}

ReplaceFailure SystemFailure(std::string_view operation, const std::string& path, DWORD code) {
  return ReplaceFailure{SystemError(operation, path, code), SystemMessage(code)};
}

// Removes the temporary file by name when the save ends, whichever way; after
// a successful replace there is nothing left to remove.
class TemporaryName {
 public:
  explicit TemporaryName(std::string path) : path_(std::move(path)), wide_(Widen(path_)) {}
  TemporaryName(const TemporaryName&) = delete;
  TemporaryName& operator=(const TemporaryName&) = delete;
  ~TemporaryName() { DeleteFileW(wide_.c_str()); }
  const std::string& Path() const { return path_; }
  const std::wstring& Wide() const { return wide_; }

 private:
  std::string path_;
  std::wstring wide_;
};

std::string WriteAll(HANDLE file, const std::string& path, std::string_view text) {
  const char* next = text.data();
  size_t left = text.size();
  while (left > 0) {
    const DWORD chunk = left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left);
    DWORD wrote = 0;
    if (!WriteFile(file, next, chunk, &wrote, nullptr)) return SystemError("write", path, GetLastError());
    if (wrote == 0) return SystemError("write", path, ERROR_WRITE_FAULT);
    next += wrote;
    left -= wrote;
  }
  return {};
}

// A name for the temporary file that no other save picks: the process, a
// counter and the clock.
std::string RandomPart() {
  static std::atomic<unsigned> counter{0};
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  char text[40];
  std::snprintf(text, sizeof text, "%lx%x%llx", GetCurrentProcessId(), counter.fetch_add(1),
                static_cast<unsigned long long>(now.QuadPart) & 0xFFFFFF);
  return text;
}

}  // namespace

ReplaceFailure ReplaceFile(const std::string& path, std::string_view temporary_pattern,
                           const TemporaryWriter& write) {
  // The temporary file must live in the target's directory: the replace is
  // atomic only within one volume.
  const size_t slash = path.find_last_of("/\\");
  std::string pattern = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  pattern.append(temporary_pattern);
  const size_t star = pattern.rfind('*');
  if (star == std::string::npos) return {"create " + pattern + ": no '*' in the name pattern", ""};

  // CREATE_NEW makes the file exclusively; a clash with another save's name
  // takes another name.
  HANDLE file = INVALID_HANDLE_VALUE;
  std::string name;
  DWORD code = 0;
  for (int attempt = 0; attempt < 16 && file == INVALID_HANDLE_VALUE; ++attempt) {
    name = pattern;
    name.replace(star, 1, RandomPart());
    file = CreateFileW(Widen(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
    code = GetLastError();
    if (file == INVALID_HANDLE_VALUE && code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) break;
  }
  if (file == INVALID_HANDLE_VALUE) return SystemFailure("create", pattern, code);
  CloseHandle(file);
  TemporaryName temporary(name);

  if (std::string failure = write(temporary.Path()); !failure.empty()) return {std::move(failure), ""};

  // The replace publishes the new file; its bytes must be on disk first, or a
  // crash right after could leave an empty file under the name.
  HANDLE synced = CreateFileW(temporary.Wide().c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (synced == INVALID_HANDLE_VALUE) return SystemFailure("sync", temporary.Path(), GetLastError());
  const DWORD sync_code = FlushFileBuffers(synced) ? 0 : GetLastError();
  CloseHandle(synced);
  if (sync_code != 0) return SystemFailure("sync", temporary.Path(), sync_code);

  // ReplaceFileW keeps the existing file's attributes, access rights and
  // creation time; a new file takes the directory's. MoveFileExW serves when
  // there is nothing to replace yet.
  const std::wstring target = Widen(path);
  const DWORD attributes = GetFileAttributesW(target.c_str());
  // Windows refuses to put a file over a directory; say so before Wine,
  // whose move does not, replaces it.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return SystemFailure("rename", temporary.Path() + " " + path, ERROR_ACCESS_DENIED);
  }
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (ReplaceFileW(target.c_str(), temporary.Wide().c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                     nullptr, nullptr)) {
      return {};
    }
    const DWORD replace_code = GetLastError();
    // Some file systems cannot replace in place; moving over the target is
    // still a single step there.
    if (replace_code != ERROR_UNABLE_TO_MOVE_REPLACEMENT && replace_code != ERROR_NOT_SUPPORTED &&
        replace_code != ERROR_INVALID_FUNCTION) {
      return SystemFailure("rename", temporary.Path() + " " + path, replace_code);
    }
  }
  if (!MoveFileExW(temporary.Wide().c_str(), target.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return SystemFailure("rename", temporary.Path() + " " + path, GetLastError());
  }
  return {};
}

std::string ReplaceFileContents(const std::string& path, std::string_view bytes,
                                std::string_view temporary_pattern) {
  return ReplaceFile(path, temporary_pattern,
                     [bytes](const std::string& temporary) -> std::string {
                       HANDLE file = CreateFileW(Widen(temporary).c_str(), GENERIC_WRITE, 0, nullptr,
                                                 TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
                       if (file == INVALID_HANDLE_VALUE)
                         return SystemError("write", temporary, GetLastError());
                       const std::string write_error = WriteAll(file, temporary, bytes);
                       std::string close_error;
                       if (!CloseHandle(file)) close_error = SystemError("close", temporary, GetLastError());
                       if (write_error.empty() || close_error.empty()) return write_error + close_error;
                       return write_error + "\n" + close_error;
                     })
      .message;
}

}  // namespace quirnel::platform
