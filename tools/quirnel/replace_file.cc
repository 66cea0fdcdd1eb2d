#include "replace_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "base/format.h"
#include "platform/replace_file.h"

namespace quirnel::cli {

base::Error ReplaceFile(const std::string& target,
                        const std::function<base::Error(const std::string& temporary)>& write) {
  // Before anything is written: a render into a directory fails at once.
  struct stat existing {};
  if (::stat(target.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) {
    return base::Errorf("write %s: %s", target, std::strerror(EISDIR));
  }
  const size_t slash = target.rfind('/');
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  base::Error written;
  const platform::ReplaceFailure failure = platform::ReplaceFile(
      target, "." + name + ".quirnel-*", [&](const std::string& temporary) -> std::string {
        written = write(temporary);
        // Any text stops the replacement; the error itself is answered below.
        if (!written) return std::string();
        return written.Message().empty() ? std::string("write failed") : written.Message();
      });
  if (written) return written;
  if (failure.Failed()) return base::Errorf("write %s: %s", target, failure.reason);
  return {};
}

}  // namespace quirnel::cli
