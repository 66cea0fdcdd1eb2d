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

base::Error systemError(std::string_view operation, const std::string& path, int code) {
  return base::Errorf("%s %s: %s", operation, path, std::strerror(code));
}

// Removes the temporary file when the replacement ends, whichever way;
// after the rename there is nothing left under its name.
class temporaryFile {
 public:
  explicit temporaryFile(std::string path) : path_(std::move(path)) {}
  temporaryFile(const temporaryFile&) = delete;
  temporaryFile& operator=(const temporaryFile&) = delete;
  ~temporaryFile() { ::unlink(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

mode_t newFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

base::Error replaceFile(const std::string& target,
                        const std::function<base::Error(const std::string& temporary)>& write) {
  struct stat existing {};
  const bool exists = ::stat(target.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) return systemError("write", target, EISDIR);

  const size_t slash = target.rfind('/');
  const std::string directory = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  std::string name = directory + "." + base + ".quirnel-XXXXXX";
  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back('\0');
  // mkstemp creates the file exclusively, so nothing else is overwritten.
  const int fd = ::mkstemp(buffer.data());
  if (fd < 0) return systemError("write", target, errno);
  ::close(fd);
  temporaryFile temporary(std::string(buffer.data()));

  if (base::Error error = write(temporary.path())) return error;

  // The rename publishes the file; its bytes must be on disk first, or a
  // crash right after could leave a truncated file under the name.
  const int synced = ::open(temporary.path().c_str(), O_RDONLY | O_CLOEXEC);
  if (synced < 0) return systemError("write", target, errno);
  const bool syncFailed = ::fsync(synced) != 0;
  const int syncErrno = errno;
  ::close(synced);
  if (syncFailed) return systemError("write", target, syncErrno);

  const mode_t mode = exists ? (existing.st_mode & 07777) : newFileMode();
  if (::chmod(temporary.path().c_str(), mode) != 0) return systemError("write", target, errno);
  if (::rename(temporary.path().c_str(), target.c_str()) != 0) return systemError("write", target, errno);
  return {};
}

}  // namespace quirnel::cli
