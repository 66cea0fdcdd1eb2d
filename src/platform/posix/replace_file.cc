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

std::string systemError(std::string_view operation, const std::string& path, int code) {
  return std::string(operation) + " " + path + ": " + std::strerror(code);
}

// Removes the temporary file by name when the save ends, whichever way; after
// a successful rename there is nothing left to remove.
class temporaryName {
 public:
  explicit temporaryName(std::string path) : path_(std::move(path)) {}
  temporaryName(const temporaryName&) = delete;
  temporaryName& operator=(const temporaryName&) = delete;
  ~temporaryName() { ::unlink(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

std::string writeAll(int fd, const std::string& path, std::string_view text) {
  const char* next = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t wrote = ::write(fd, next, left);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return systemError("write", path, errno);
    }
    if (wrote == 0) return systemError("write", path, EIO);
    next += wrote;
    left -= static_cast<size_t>(wrote);
  }
  // The rename publishes the new file; its bytes must be on disk first, or a
  // crash right after could leave an empty file under the name.
  if (::fsync(fd) != 0) return systemError("sync", path, errno);
  return {};
}

}  // namespace

std::string ReplaceFileContents(const std::string& path, std::string_view bytes,
                                std::string_view temporaryPattern) {
  // The temporary file must live in the target's directory: rename is atomic
  // only within one file system.
  size_t slash = path.rfind('/');
  std::string directory = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  std::string pattern = directory;
  pattern.append(temporaryPattern);
  const size_t star = pattern.rfind('*');
  if (star == std::string::npos) return "create " + pattern + ": no '*' in the name pattern";
  std::string name = pattern;
  name.replace(star, 1, "XXXXXX");
  const int suffixLength = static_cast<int>(pattern.size() - star - 1);

  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back('\0');
  // mkstemps creates the file exclusively with permissions 0600.
  int fd = ::mkstemps(buffer.data(), suffixLength);
  if (fd < 0) return systemError("create", pattern, errno);
  temporaryName temporary(std::string(buffer.data()));

  const std::string writeError = writeAll(fd, temporary.path(), bytes);
  std::string closeError;
  if (::close(fd) != 0) closeError = systemError("close", temporary.path(), errno);
  if (!writeError.empty() || !closeError.empty()) {
    return writeError.empty() || closeError.empty() ? writeError + closeError
                                                    : writeError + "\n" + closeError;
  }

  // An existing file keeps its permissions; a new one stays 0600.
  struct stat target {};
  if (::stat(path.c_str(), &target) == 0) {
    if (::chmod(temporary.path().c_str(), target.st_mode & 0777) != 0) {
      return systemError("chmod", temporary.path(), errno);
    }
  }

  if (::rename(temporary.path().c_str(), path.c_str()) != 0) {
    return systemError("rename", temporary.path() + " " + path, errno);
  }
  return {};
}

}  // namespace quirnel::platform
