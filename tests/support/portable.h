// The few POSIX calls tests use, in forms that also build and run on
// Windows (mingw-w64 under Wine).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace quirnel::testing_support {

// Sets the process environment variable `name` to `value`. On Windows an
// empty value removes the variable, which readers see as the same thing.
inline bool SetEnvironment(const char* name, const char* value) {
#if defined(_WIN32)
  return _putenv_s(name, value) == 0;
#else
  return ::setenv(name, value, 1) == 0;
#endif
}

inline void UnsetEnvironment(const char* name) {
#if defined(_WIN32)
  _putenv_s(name, "");
#else
  ::unsetenv(name);
#endif
}

// A new directory, created exclusively, whose name is `prefix` followed by a
// random part, in the system's temporary directory. Empty on failure.
inline std::string MakeScratchDirectory(const std::string& prefix) {
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  std::random_device seed;
  std::mt19937_64 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path candidate = base / (prefix + std::to_string(random() % 1000000000000ull));
    std::error_code ec;
    if (std::filesystem::create_directory(candidate, ec)) return candidate.string();
  }
  return {};
}

// Whether the test runs with rights that ignore file permissions (root on
// POSIX systems); Windows read-only attributes do not apply to directories.
inline bool IgnoresDirectoryPermissions() {
#if defined(_WIN32)
  return true;
#else
  return ::geteuid() == 0;
#endif
}

}  // namespace quirnel::testing_support
