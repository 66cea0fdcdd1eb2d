// A scratch directory for file tests, and small file helpers.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "support/portable.h"

namespace quirnel::editor::testing {

// Whether files carry POSIX permission bits that a save must keep; Windows
// files have access lists instead, which ReplaceFileW keeps.
#if defined(_WIN32)
inline constexpr bool kPermissionBits = false;
#else
inline constexpr bool kPermissionBits = true;
#endif

// A fresh directory in the system's temporary directory, removed with all
// it holds when the test ends.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    path_ = quirnel::testing_support::MakeScratchDirectory("quirnel-view-");
    if (path_.empty()) ADD_FAILURE() << "cannot create a scratch directory";
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  std::string File(const std::string& name) const { return path_ + "/" + name; }
  const std::string& Path() const { return path_; }
  // The names of everything in the directory, sorted.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::string path_;
};

inline std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

inline void Write(const std::string& path, const std::string& text, mode_t mode) {
  std::ofstream(path, std::ios::binary) << text;
  ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

inline mode_t Permissions(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

}  // namespace quirnel::editor::testing
