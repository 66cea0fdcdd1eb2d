#include "platform/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

namespace quirnel::platform {
namespace {

ReplaceFailure SystemFailure(std::string_view operation, const std::string& path, int code) {
  return ReplaceFailure{std::string(operation) + " " + path + ": " + std::strerror(code),
                        std::strerror(code)};
}

// Removes the temporary file by name when the save ends, whichever way; after
// a successful rename there is nothing left to remove.
class TemporaryName {
 public:
  explicit TemporaryName(std::string path) : path_(std::move(path)) {}
  TemporaryName(const TemporaryName&) = delete;
  TemporaryName& operator=(const TemporaryName&) = delete;
  ~TemporaryName() { ::unlink(path_.c_str()); }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// A name part that no other save picks: the process, a counter and the clock.
std::string RandomPart() {
  static std::atomic<unsigned> counter{0};
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  char text[48];
  std::snprintf(text, sizeof text, "%lx%x%llx", static_cast<unsigned long>(::getpid()), counter.fetch_add(1),
                static_cast<unsigned long long>(now) & 0xFFFFFFull);
  return text;
}

std::string WriteAll(int fd, const std::string& path, std::string_view text) {
  const char* next = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t wrote = ::write(fd, next, left);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return SystemFailure("write", path, errno).message;
    }
    if (wrote == 0) return SystemFailure("write", path, EIO).message;
    next += wrote;
    left -= static_cast<size_t>(wrote);
  }
  return {};
}

}  // namespace

ReplaceFailure ReplaceFile(const std::string& path, std::string_view temporary_pattern,
                           const TemporaryWriter& write) {
  // The temporary file must live in the target's directory: rename is atomic
  // only within one file system.
  const size_t slash = path.rfind('/');
  std::string pattern = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  pattern.append(temporary_pattern);
  const size_t star = pattern.rfind('*');
  if (star == std::string::npos) return {"create " + pattern + ": no '*' in the name pattern", ""};

  // An existing file lends the new one its rights; until then the temporary
  // file is private, so that a private file's new contents are never readable
  // by others. A new file is created with 0666, which the system lessens by
  // the umask: reading the umask would change it for every thread meanwhile.
  struct stat target {};
  const bool exists = ::stat(path.c_str(), &target) == 0;
  const mode_t create_mode = exists ? 0600 : 0666;

  std::string name;
  int fd = -1;
  int code = 0;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    name = pattern;
    name.replace(star, 1, RandomPart());
    fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, create_mode);
    code = errno;
    if (fd < 0 && code != EEXIST) break;
  }
  if (fd < 0) return SystemFailure("create", pattern, code);
  ::close(fd);
  TemporaryName temporary(name);

  if (std::string failure = write(temporary.Path()); !failure.empty()) return {std::move(failure), ""};

  // The rename publishes the new file; its bytes must be on disk first, or a
  // crash right after could leave an empty file under the name.
  const int synced = ::open(temporary.Path().c_str(), O_RDONLY | O_CLOEXEC);
  if (synced < 0) return SystemFailure("sync", temporary.Path(), errno);
  const int sync_code = ::fsync(synced) != 0 ? errno : 0;
  ::close(synced);
  if (sync_code != 0) return SystemFailure("sync", temporary.Path(), sync_code);

  if (exists && ::chmod(temporary.Path().c_str(), target.st_mode & 07777) != 0) {
    return SystemFailure("chmod", temporary.Path(), errno);
  }
  if (::rename(temporary.Path().c_str(), path.c_str()) != 0) {
    return SystemFailure("rename", temporary.Path() + " " + path, errno);
  }
  return {};
}

std::string ReplaceFileContents(const std::string& path, std::string_view bytes,
                                std::string_view temporary_pattern) {
  return ReplaceFile(path, temporary_pattern,
                     [bytes](const std::string& temporary) -> std::string {
                       const int fd = ::open(temporary.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
                       if (fd < 0) return SystemFailure("write", temporary, errno).message;
                       const std::string write_error = WriteAll(fd, temporary, bytes);
                       std::string close_error;
                       if (::close(fd) != 0) close_error = SystemFailure("close", temporary, errno).message;
                       if (write_error.empty() || close_error.empty()) return write_error + close_error;
                       return write_error + "\n" + close_error;
                     })
      .message;
}

}  // namespace quirnel::platform
