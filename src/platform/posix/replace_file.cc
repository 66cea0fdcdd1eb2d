#include "platform/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace quirnel::platform {
namespace {

std::string SystemError(std::string_view operation, const std::string& path, int code) {
  return std::string(operation) + " " + path + ": " + std::strerror(code);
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

std::string WriteAll(int fd, const std::string& path, std::string_view text) {
  const char* next = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t wrote = ::write(fd, next, left);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return SystemError("write", path, errno);
    }
    if (wrote == 0) return SystemError("write", path, EIO);
    next += wrote;
    left -= static_cast<size_t>(wrote);
  }
  // The rename publishes the new file; its bytes must be on disk first, or a
  // crash right after could leave an empty file under the name.
  if (::fsync(fd) != 0) return SystemError("sync", path, errno);
  return {};
}

}  // namespace

std::string ReplaceFileContents(const std::string& path, std::string_view bytes,
                                std::string_view temporary_pattern) {
  // The temporary file must live in the target's directory: rename is atomic
  // only within one file system.
  size_t slash = path.rfind('/');
  std::string directory = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  std::string pattern = directory;
  pattern.append(temporary_pattern);
  const size_t star = pattern.rfind('*');
  if (star == std::string::npos) return "create " + pattern + ": no '*' in the name pattern";
  std::string name = pattern;
  name.replace(star, 1, "XXXXXX");
  const int suffix_length = static_cast<int>(pattern.size() - star - 1);

  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back('\0');
  // mkstemps creates the file exclusively with permissions 0600.
  int fd = ::mkstemps(buffer.data(), suffix_length);
  if (fd < 0) return SystemError("create", pattern, errno);
  TemporaryName temporary(std::string(buffer.data()));

  const std::string write_error = WriteAll(fd, temporary.Path(), bytes);
  std::string close_error;
  if (::close(fd) != 0) close_error = SystemError("close", temporary.Path(), errno);
  if (!write_error.empty() || !close_error.empty()) {
    return write_error.empty() || close_error.empty() ? write_error + close_error
                                                      : write_error + "\n" + close_error;
  }

  // An existing file keeps its permissions; a new one stays 0600.
  struct stat target {};
  if (::stat(path.c_str(), &target) == 0) {
    if (::chmod(temporary.Path().c_str(), target.st_mode & 0777) != 0) {
      return SystemError("chmod", temporary.Path(), errno);
    }
  }

  if (::rename(temporary.Path().c_str(), path.c_str()) != 0) {
    return SystemError("rename", temporary.Path() + " " + path, errno);
  }
  return {};
}

}  // namespace quirnel::platform
