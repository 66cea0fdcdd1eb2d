#include "platform/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace quirnel::platform {
namespace {

ReplaceFailure SystemFailure(std::string_view operation, const std::string& path, int code) {
  return ReplaceFailure{std::string(operation) + " " + path + ": " + std::strerror(code),
                        std::strerror(code)};
}

// Closes the descriptor and removes the temporary name (if the file has one)
// when the replacement ends, whichever way; after a successful rename there
// is nothing left under the name.
class TemporaryFile {
 public:
  TemporaryFile() = default;
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!name_.empty()) ::unlink(name_.c_str());
  }
  int fd_ = -1;
  std::string name_;  // empty while the file has no name
};

// A name for the temporary file that no other replacement picks at the same
// moment: the process, a counter and the clock. A clash is found by the
// exclusive creation or link and answered with another name.
std::string TemporaryName(const std::string& pattern, size_t star) {
  static std::atomic<unsigned> counter{0};
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  char random[48];
  std::snprintf(random, sizeof random, "%lx%x%lx", static_cast<long>(::getpid()), counter.fetch_add(1),
                static_cast<long>(now.tv_nsec));
  std::string name = pattern;
  name.replace(star, 1, random);
  return name;
}

#if defined(O_TMPFILE)
// An unnamed file in `directory`, or -1 with errno set; EOPNOTSUPP, EISDIR
// or EINVAL mean the file system (or an old kernel) cannot make one.
int OpenUnnamed(const std::string& directory, mode_t mode) {
  const std::string where = directory.empty() ? std::string(".") : directory;
  return ::open(where.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
}

bool CannotBeUnnamed(int code) { return code == EOPNOTSUPP || code == EISDIR || code == EINVAL; }

// Gives the unnamed file `name`: through /proc, which needs no privilege,
// or by the descriptor itself where /proc is not mounted.
int LinkUnnamed(int fd, const std::string& name) {
  char proc[64];
  std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
  if (::linkat(AT_FDCWD, proc, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  if (errno != ENOENT) return -1;
  return ::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH);
}
#endif

// Creates the temporary file under a fresh name from `pattern`.
ReplaceFailure CreateNamed(TemporaryFile& temporary, const std::string& pattern, size_t star, mode_t mode) {
  int code = 0;
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string name = TemporaryName(pattern, star);
    temporary.fd_ = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (temporary.fd_ >= 0) {
      temporary.name_ = std::move(name);
      return {};
    }
    code = errno;
    if (code != EEXIST) break;
  }
  return SystemFailure("create", pattern, code);
}

// What a writer is handed: the file's descriptor, and its name where the
// caller asked for a named file (else empty).
using Filler = std::function<std::string(int descriptor, const std::string& name)>;

// The one replacement every public form below goes through.
ReplaceFailure Replace(const std::string& path, std::string_view temporary_pattern, NewFileAccess access,
                       bool needs_name, const Filler& fill) {
  // The temporary file must live in the target's directory: rename is atomic
  // only within one file system.
  const size_t slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  std::string pattern = directory;
  pattern.append(temporary_pattern);
  const size_t star = pattern.rfind('*');
  if (star == std::string::npos) return {"create " + pattern + ": no '*' in the name pattern", ""};

  // An existing file lends the new one its rights once it is complete; until
  // then the temporary file is private, so that a private file's new
  // contents are never readable by others. A new file is created with the
  // rights it keeps, lessened by the system by the umask: reading the umask
  // would change it for every thread meanwhile.
  struct stat target {};
  const bool exists = ::stat(path.c_str(), &target) == 0;
  const mode_t create_mode = exists || access == NewFileAccess::kUserOnly ? 0600 : 0666;

  TemporaryFile temporary;
  // While the file has no name, messages name the pattern it will take.
  std::string shown = pattern;
#if defined(O_TMPFILE)
  if (!needs_name) {
    temporary.fd_ = OpenUnnamed(directory, create_mode);
    if (temporary.fd_ < 0 && !CannotBeUnnamed(errno)) return SystemFailure("create", pattern, errno);
  }
#endif
  if (temporary.fd_ < 0) {
    if (ReplaceFailure failed = CreateNamed(temporary, pattern, star, create_mode); failed.Failed()) return failed;
    shown = temporary.name_;
  }

  if (std::string failure = fill(temporary.fd_, needs_name ? temporary.name_ : std::string());
      !failure.empty()) {
    return {std::move(failure), ""};
  }
  // The rename publishes the new file; its bytes must be on disk first, or a
  // crash right after could leave an empty file under the name. (A writer
  // that wrote by name wrote the same file: the sync covers it.)
  if (::fsync(temporary.fd_) != 0) return SystemFailure("sync", shown, errno);
  if (exists && ::fchmod(temporary.fd_, target.st_mode & 07777) != 0) return SystemFailure("chmod", shown, errno);

#if defined(O_TMPFILE)
  if (temporary.name_.empty()) {
    // A link cannot replace a file, so the complete file gets a temporary
    // name first and is renamed over the target at once.
    for (int attempt = 0; temporary.name_.empty(); ++attempt) {
      std::string name = TemporaryName(pattern, star);
      if (LinkUnnamed(temporary.fd_, name) == 0) {
        temporary.name_ = name;
      } else if (errno != EEXIST || attempt == 15) {
        return SystemFailure("link", name, errno);
      }
    }
  }
#endif
  const int closed = ::close(temporary.fd_);
  temporary.fd_ = -1;
  if (closed != 0) return SystemFailure("close", temporary.name_, errno);
  if (::rename(temporary.name_.c_str(), path.c_str()) != 0) {
    return SystemFailure("rename", temporary.name_ + " " + path, errno);
  }
  temporary.name_.clear();
  return {};
}

}  // namespace

ReplaceFailure ReplaceFile(const std::string& path, std::string_view temporary_pattern,
                           const TemporaryWriter& write) {
  return Replace(path, temporary_pattern, NewFileAccess::kUsual, true,
                 [&](int, const std::string& name) { return write(name); });
}

std::string ReplaceFileWith(const std::string& path, std::string_view temporary_pattern, NewFileAccess access,
                            const FileWriter& write) {
  return Replace(path, temporary_pattern, access, false, [&](int fd, const std::string&) { return write(fd); })
      .message;
}

std::string ReplaceFileContents(const std::string& path, std::string_view bytes,
                                std::string_view temporary_pattern) {
  const size_t slash = path.rfind('/');
  std::string shown = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  shown.append(temporary_pattern);
  return ReplaceFileWith(path, temporary_pattern, NewFileAccess::kUsual, [&](int fd) -> std::string {
    const char* next = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
      const ssize_t wrote = ::write(fd, next, left);
      if (wrote < 0) {
        if (errno == EINTR) continue;
        return SystemFailure("write", shown, errno).message;
      }
      if (wrote == 0) return SystemFailure("write", shown, EIO).message;
      next += wrote;
      left -= static_cast<size_t>(wrote);
    }
    return {};
  });
}

}  // namespace quirnel::platform
