// The one fault guard of every entry from a host or a window system: a
// fault becomes one log line naming who caught it and where, and the
// caller's neutral answer.
#include "base/fault_guard.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "base/error.h"

namespace base {
namespace {

TEST(FaultGuard, TurnsEveryKindOfFaultIntoTheNeutralAnswerAndOneLine) {
  struct Case {
    const char* name;
    void (*raise)();
    const char* line;
  };
  const Case cases[] = {
      {"standard", [] { throw std::runtime_error("boom"); }, "quirnel: panic in surface callback: boom\n"},
      {"error value", [] { throw Error::New("bad value"); },
       "quirnel: panic in surface callback: bad value\n"},
      {"other", [] { throw 42; }, "quirnel: panic in surface callback: non-standard exception\n"},
  };
  for (const Case& c : cases) {
    ::testing::internal::CaptureStderr();
    const int answer = GuardEntry("quirnel", "surface callback", -1, [&]() -> int {
      c.raise();
      return 1;
    });
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(answer, -1) << c.name;
    EXPECT_EQ(log.rfind(c.line, 0), 0u) << c.name << ": " << log;
  }
}

TEST(FaultGuard, PassesTheAnswerThroughWithoutAFault) {
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(GuardEntry("x11", "timer", 0, [] { return 7; }), 7);
  int ran = 0;
  GuardEntry("x11", "timer", [&] { ++ran; });
  EXPECT_EQ(ran, 1);
  GuardEntry("x11", "timer", [] { throw std::runtime_error("late"); });
  EXPECT_EQ(::testing::internal::GetCapturedStderr().rfind("x11: panic in timer: late\n", 0), 0u);
}

}  // namespace
}  // namespace base
