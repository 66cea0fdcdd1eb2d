#include "replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/format.h"

namespace quirnel::cli {
namespace {

base::Error SystemError(std::string_view operation, const std::string& path, int code) {
  return base::Errorf("%s %s: %s", operation, path, std::strerror(code));
}

// Removes the temporary file when the replacement ends, whichever way;
// after the rename there is nothing left under its name.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() { ::unlink(path_.c_str()); }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

base::Error ReplaceFile(const std::string& target,
                        const std::function<base::Error(const std::string& temporary)>& write) {
  struct stat existing {};
  const bool exists = ::stat(target.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) return SystemError("write", target, EISDIR);

  const size_t slash = target.rfind('/');
  const std::string directory = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  std::string name = directory + "." + base + ".quirnel-XXXXXX";
  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back('\0');
  // mkstemp creates the file exclusively, so nothing else is overwritten.
  const int fd = ::mkstemp(buffer.data());
  if (fd < 0) return SystemError("write", target, errno);
  ::close(fd);
  TemporaryFile temporary(std::string(buffer.data()));

  if (base::Error error = write(temporary.Path())) return error;

  // The rename publishes the file; its bytes must be on disk first, or a
  // crash right after could leave a truncated file under the name.
  const int synced = ::open(temporary.Path().c_str(), O_RDONLY | O_CLOEXEC);
  if (synced < 0) return SystemError("write", target, errno);
  const bool sync_failed = ::fsync(synced) != 0;
  const int sync_errno = errno;
  ::close(synced);
  if (sync_failed) return SystemError("write", target, sync_errno);

  const mode_t mode = exists ? (existing.st_mode & 07777) : NewFileMode();
  if (::chmod(temporary.Path().c_str(), mode) != 0) return SystemError("write", target, errno);
  if (::rename(temporary.Path().c_str(), target.c_str()) != 0) return SystemError("write", target, errno);
  return {};
}

}  // namespace quirnel::cli
