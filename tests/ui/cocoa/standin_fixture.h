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
void* objc_autoreleasePoolPush();
void objc_autoreleasePoolPop(void*);
}

namespace tavrok::ui::cocoa {

namespace st = objc_standin;

inline id asId(st::id object) { return reinterpret_cast<id>(object); }
inline st::id asObject(id object) { return reinterpret_cast<st::id>(object); }

class StandinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    st::reset();
    pool_ = objc_autoreleasePoolPush();
    ASSERT_FALSE(load()) << load().Message();
    window = st::makeWindow({0, 0, 800, 600});
    st::setKeyWindow(window, true);
    parent = st::makeView({0, 0, 568, 354}, true);
    st::addSubview(st::contentView(window), parent);
    st::release(parent);  // the content view holds it
  }
  void TearDown() override {
    objc_autoreleasePoolPop(pool_);
    st::reset();
  }

  // An event at `local` of `view`.
  st::id mouse(uint64_t type, st::id view, st::point local, uint64_t modifiers = 0) {
    st::eventFields fields;
    fields.type = type;
    fields.location = st::windowPoint(view, local);
    fields.modifiers = modifiers;
    return st::makeEvent(fields);
  }
  st::id keyEvent(uint64_t type, uint16_t code, uint64_t modifiers = 0, std::string characters = {}) {
    st::eventFields fields;
    fields.type = type;
    fields.keyCode = code;
    fields.modifiers = modifiers;
    fields.characters = characters;
    fields.charactersIgnoringModifiers = characters;
    return st::makeEvent(fields);
  }

  static std::vector<std::string> logMatching(const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& line : st::drawLog())
      if (line.rfind(prefix, 0) == 0) out.push_back(line);
    return out;
  }

  st::id window = nullptr;
  st::id parent = nullptr;

 private:
  void* pool_ = nullptr;
};

}  // namespace tavrok::ui::cocoa
