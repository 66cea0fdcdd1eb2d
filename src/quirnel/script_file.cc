#include "quirnel/script_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "base/format.h"
#include "engine/script.h"

namespace quirnel {

base::Result<std::string> ReadScriptFile(const std::string& path) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) return base::Errorf("open %s: %s", path, std::strerror(errno));
  // One byte beyond the limit tells an oversized file from one that fits exactly.
  std::string text(kMaxSourceBytes + 1, '\0');
  size_t got = std::fread(text.data(), 1, text.size(), file.get());
  if (std::ferror(file.get())) return base::Errorf("read %s: %s", path, std::strerror(errno));
  if (got > kMaxSourceBytes) return base::Errorf("script exceeds %d bytes", kMaxSourceBytes);
  text.resize(got);
  return text;
}

}  // namespace quirnel
