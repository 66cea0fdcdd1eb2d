// A test fixture over the stand-in frameworks: a fresh world, an autorelease
// pool around each test, one window with a flipped editor-sized parent view,
// and helpers that make events at points of a view.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "standin.h"
#include "ui/cocoa/runtime.h"

extern "C" {
// NOLINTBEGIN(readability-identifier-naming)
void* objc_autoreleasePoolPush();
void objc_autoreleasePoolPop(void*);
// NOLINTEND(readability-identifier-naming)
}

namespace tavrok::ui::cocoa {

namespace st = objc_standin;

inline Id AsId(st::Id object) { return reinterpret_cast<Id>(object); }
inline st::Id AsObject(Id object) { return reinterpret_cast<st::Id>(object); }

class StandinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    st::Reset();
    pool_ = objc_autoreleasePoolPush();
    ASSERT_FALSE(Load()) << Load().Message();
    window_ = st::MakeWindow({0, 0, 800, 600});
    st::SetKeyWindow(window_, true);
    parent_ = st::MakeView({0, 0, 568, 354}, true);
    st::AddSubview(st::ContentView(window_), parent_);
    st::Release(parent_);  // the content view holds it
  }
  void TearDown() override {
    objc_autoreleasePoolPop(pool_);
    st::Reset();
  }

  // An event at `local` of `view`.
  st::Id Mouse(uint64_t type, st::Id view, st::Point local, uint64_t modifiers = 0) {
    st::EventFields fields;
    fields.type = type;
    fields.location = st::WindowPoint(view, local);
    fields.modifiers = modifiers;
    return st::MakeEvent(fields);
  }
  st::Id KeyEvent(uint64_t type, uint16_t code, uint64_t modifiers = 0, std::string characters = {}) {
    st::EventFields fields;
    fields.type = type;
    fields.key_code = code;
    fields.modifiers = modifiers;
    fields.characters = characters;
    fields.characters_ignoring_modifiers = characters;
    return st::MakeEvent(fields);
  }

  static std::vector<std::string> LogMatching(const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& line : st::DrawLog())
      if (line.rfind(prefix, 0) == 0) out.push_back(line);
    return out;
  }

  st::Id window_ = nullptr;
  st::Id parent_ = nullptr;

 private:
  void* pool_ = nullptr;
};

}  // namespace tavrok::ui::cocoa
