// The platform layer's pieces that the rest of the code does not already
// show working: call stacks, page protection, the C-locale parse, the
// loader's error texts, the rights a replaced file gets, and the
// replacement's refusal of a bad name pattern and the file it writes, which
// has no name until it is complete where the system allows it.
#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "platform/c_locale.h"
#include "platform/call_stack.h"
#include "platform/dynamic_library.h"
#include "platform/executable_pages.h"
#include "platform/replace_file.h"

namespace quirnel::platform {
namespace {

// Not inlined, so that it is a frame of its own.
[[gnu::noinline]] std::string StackFromHere() { return CallStack(); }

TEST(CallStack, NamesTheFramesOfThisProgram) {
  const std::string stack = StackFromHere();
  ASSERT_FALSE(stack.empty());
  EXPECT_NE(stack, "(call stack unavailable)");
  EXPECT_GE(std::count(stack.begin(), stack.end(), '\n'), 2) << stack;
#if defined(_WIN32)
  // Module and offset, which addr2line maps back to a function.
  EXPECT_NE(stack.find("platform_test.exe+0x"), std::string::npos) << stack;
#endif
}

TEST(ExecutablePages, AreWholePagesThatBecomeExecutable) {
  const Pages p = MapWritablePages(100);
  ASSERT_NE(p.start, nullptr);
  EXPECT_GE(p.length, 100u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p.start) % 4096, 0u);
  EXPECT_EQ(p.length % 4096, 0u);
  std::memset(p.start, 0, 100);  // writable before
#if defined(__x86_64__)
  static_cast<uint8_t*>(p.start)[0] = 0xC3;  // ret
#elif defined(__aarch64__)
  const uint32_t ret = 0xD65F03C0;
  std::memcpy(p.start, &ret, sizeof ret);
#endif
#if defined(__x86_64__) || defined(__aarch64__)
  // Runs only if the pages became executable with the instruction just
  // written, not what the caches held.
  ASSERT_TRUE(MakePagesExecutable(p));
  reinterpret_cast<void (*)()>(p.start)();
#endif
  UnmapPages(p);
  EXPECT_EQ(MapWritablePages(0).start, nullptr);
}

double ReadWhole(const char* text) {
  char* end = nullptr;
  const double value = StrtodInCLocale(text, &end);
  EXPECT_EQ(end, text + std::strlen(text)) << text;
  return value;
}

TEST(StrtodInCLocale, ReadsAPointWhateverTheProcessLocale) {
  std::setlocale(LC_NUMERIC, "");
  EXPECT_EQ(ReadWhole("1.5"), 1.5);
  EXPECT_EQ(ReadWhole("2.5e-3"), 0.0025);
  EXPECT_TRUE(std::isinf(ReadWhole("1e400")));
  EXPECT_EQ(ReadWhole("1e-400"), 0.0);
  const char* comma = "1,5";
  char* end = nullptr;
  EXPECT_EQ(StrtodInCLocale(comma, &end), 1.0);
  EXPECT_EQ(end, comma + 1);
  std::setlocale(LC_NUMERIC, "C");
}

#if !defined(_WIN32)
// The code that binds Apple's libraries by name reports the loader's text
// for the step that failed: a lookup must not answer an earlier failure's.
TEST(DynamicLibrary, ALookupReportsItsOwnOutcome) {
  EXPECT_EQ(OpenLibrary("/nonexistent/libquirnel-none.so", false), nullptr);
  EXPECT_NE(FindSharedSymbol("malloc"), nullptr) << "the C library shares its symbols";
  EXPECT_EQ(LoaderError("nothing to report"), "nothing to report") << "the failed open's text is gone";
  EXPECT_EQ(FindSharedSymbol("quirnel_no_such_symbol"), nullptr);
  EXPECT_NE(LoaderError().find("quirnel_no_such_symbol"), std::string::npos);
  EXPECT_EQ(OpenSystemLibrary("/nonexistent/libquirnel-none.so"), nullptr);
  EXPECT_NE(LoaderError().find("libquirnel-none.so"), std::string::npos);
}

// A new file gets 0666 less the umask, as from any editor; an existing one
// keeps its rights; and the temporary file, while it is written, is never
// readable by more users than the file it replaces.
TEST(ReplaceFile, GivesTheRightsUsersExpect) {
  struct RightsCase {
    const char* name;
    bool exists;
    mode_t before;
    mode_t mask;
    mode_t while_written;
    mode_t after;
  };
  const RightsCase cases[] = {
      {"new file, umask 022", false, 0, 022, 0644, 0644}, {"new file, umask 027", false, 0, 027, 0640, 0640},
      {"private file", true, 0600, 022, 0600, 0600},      {"shared file", true, 0644, 077, 0600, 0644},
      {"executable file", true, 0755, 022, 0600, 0755},
  };
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "quirnel-platform-rights";
  for (const RightsCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir);
    ASSERT_TRUE(std::filesystem::create_directory(dir));
    const std::string target = (dir / "file.txt").string();
    if (c.exists) {
      ASSERT_TRUE(ReplaceFileContents(target, "old", ".tmp-*").empty());
      ASSERT_EQ(::chmod(target.c_str(), c.before), 0);
    }
    const mode_t previous = ::umask(c.mask);
    mode_t seen = 0;
    const ReplaceFailure failure = ReplaceFile(target, ".tmp-*", [&](const std::string& temporary) {
      struct stat st {};
      if (::stat(temporary.c_str(), &st) == 0) seen = st.st_mode & 07777;
      std::FILE* file = std::fopen(temporary.c_str(), "wb");
      if (file == nullptr) return std::string("open failed");
      std::fputs("new", file);
      return std::fclose(file) == 0 ? std::string() : std::string("close failed");
    });
    ::umask(previous);
    EXPECT_FALSE(failure.Failed()) << failure.message;
    EXPECT_EQ(seen, c.while_written);
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.after);
  }
  std::filesystem::remove_all(dir);
}
#endif

TEST(ReplaceFileContents, NeedsAStarInTheNamePattern) {
  const std::string target = (std::filesystem::temp_directory_path() / "quirnel-platform-test.txt").string();
  const std::string failure = ReplaceFileContents(target, "text", ".quirnel-tmp");
  EXPECT_NE(failure.find("no '*' in the name pattern"), std::string::npos) << failure;
  EXPECT_FALSE(std::filesystem::exists(target));
}

#if !defined(_WIN32)
namespace fs = std::filesystem;

class ReplaceFileWithTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("quirnel-replace-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    target_ = (dir_ / "out.txt").string();
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::vector<std::string> Names() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(dir_)) found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
  }
  std::string Contents() const {
    std::string text;
    FILE* f = std::fopen(target_.c_str(), "rb");
    if (f == nullptr) return "<none>";
    char buffer[256];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, got);
    std::fclose(f);
    return text;
  }
  // Whether this directory's file system makes unnamed files (Linux's
  // O_TMPFILE on most local file systems).
  bool MakesUnnamedFiles() const {
#if defined(O_TMPFILE)
    const int fd = ::open(dir_.c_str(), O_TMPFILE | O_RDWR, 0600);
    if (fd < 0) return false;
    ::close(fd);
    return true;
#else
    return false;
#endif
  }
  void Write(const std::string& text) const {
    FILE* f = std::fopen(target_.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }

  fs::path dir_;
  std::string target_;
};

TEST_F(ReplaceFileWithTest, TheNewFileHasNoNameUntilItIsComplete) {
  Write("old");
  std::vector<std::string> seen;
  const std::string failure = ReplaceFileWith(target_, ".out.txt.*", NewFileAccess::kUsual, [&](int fd) {
    seen = Names();
    return ::write(fd, "new", 3) == 3 ? std::string() : std::string("short write");
  });
  EXPECT_EQ(failure, "");
  EXPECT_EQ(Contents(), "new");
  EXPECT_EQ(Names(), std::vector<std::string>{"out.txt"});
  if (MakesUnnamedFiles()) {
    EXPECT_EQ(seen, std::vector<std::string>{"out.txt"});
  } else {
    EXPECT_EQ(seen.size(), 2u);  // the named stand-in, removed on every failure
  }
}

TEST_F(ReplaceFileWithTest, AFailedWriterLeavesTheTargetAndNothingBeside) {
  Write("old");
  const std::string failure =
      ReplaceFileWith(target_, ".out.txt.*", NewFileAccess::kUsual, [](int fd) -> std::string {
        if (::write(fd, "partial", 7) != 7) return "short write";
        return "write out.txt: No space left on device";
      });
  EXPECT_EQ(failure, "write out.txt: No space left on device");
  EXPECT_EQ(Contents(), "old");
  EXPECT_EQ(Names(), std::vector<std::string>{"out.txt"});
}

TEST_F(ReplaceFileWithTest, RightsOfTheTargetOrOfTheAccessAsked) {
  const struct {
    bool exists;
    mode_t existing;
    NewFileAccess access;
    mode_t expected;
  } cases[] = {
      {true, 0640, NewFileAccess::kUserOnly, 0640},
      {true, 0604, NewFileAccess::kUsual, 0604},
      {false, 0, NewFileAccess::kUserOnly, 0600},
      {false, 0, NewFileAccess::kUsual, 0644},  // under the umask 022 set below
  };
  const mode_t mask = ::umask(022);
  for (const auto& c : cases) {
    fs::remove(target_);
    if (c.exists) {
      Write("old");
      ::chmod(target_.c_str(), c.existing);
    }
    EXPECT_EQ(ReplaceFileWith(target_, ".out.txt.*", c.access, [](int) { return std::string(); }), "");
    struct stat st {};
    ASSERT_EQ(::stat(target_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.expected) << c.exists << " " << c.existing;
  }
  ::umask(mask);
}

// A process killed part way through a long write (a render stopped with
// SIGKILL) leaves the old file and, where files can be unnamed, nothing else.
TEST_F(ReplaceFileWithTest, AKilledWriterLeavesNothingBehind) {
  Write("old");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ReplaceFileWith(target_, ".out.txt.*", NewFileAccess::kUsual, [](int fd) {
      [[maybe_unused]] const ssize_t wrote = ::write(fd, "partial", 7);
      ::raise(SIGKILL);
      return std::string();
    });
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(Contents(), "old");
  if (MakesUnnamedFiles()) {
    EXPECT_EQ(Names(), std::vector<std::string>{"out.txt"});
  }
}
#endif

}  // namespace
}  // namespace quirnel::platform
