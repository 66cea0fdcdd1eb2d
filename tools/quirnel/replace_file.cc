#include "replace_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/format.h"
#include "platform/replace_file.h"

namespace quirnel::cli {

base::Error ReplaceFile(const std::string& target, const std::function<base::Error(int descriptor)>& write) {
  struct stat existing {};
  if (::stat(target.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) {
    return base::Errorf("write %s: %s", target, std::strerror(EISDIR));
  }
  const size_t slash = target.rfind('/');
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  base::Error written;
  const std::string failure = platform::ReplaceFileWith(
      target, "." + base + ".quirnel-*", platform::NewFileAccess::kUsual, [&](int descriptor) -> std::string {
        written = write(descriptor);
        return written ? written.Message() : std::string();
      });
  if (written) return written;
  if (!failure.empty()) return base::Errorf("write %s: %s", target, failure);
  return {};
}

base::Error WriteAll(int descriptor, const std::string& target, const void* bytes, size_t size) {
  const char* next = static_cast<const char*>(bytes);
  while (size > 0) {
    const ssize_t wrote = ::write(descriptor, next, size);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return base::Errorf("write %s: %s", target, std::strerror(errno));
    }
    if (wrote == 0) return base::Errorf("write %s: %s", target, std::strerror(EIO));
    next += wrote;
    size -= static_cast<size_t>(wrote);
  }
  return {};
}

}  // namespace quirnel::cli
