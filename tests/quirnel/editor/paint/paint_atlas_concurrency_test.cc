// The atlas is decoded on first use from whichever thread asks first; racing
// first callers must all see one complete decoding. Its own executable, so
// that no earlier test has decoded the atlas already.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "quirnel/editor/paint/glyph_atlas.h"

namespace quirnel::editor {
namespace {

TEST(GlyphAtlasConcurrencyTest, RacingFirstCallsShareOneDecodedAtlas) {
  constexpr int kThreads = 8;
  std::atomic<int> ready{0};
  std::vector<std::string_view> seen(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      ready.fetch_add(1);
      while (ready.load() < kThreads) std::this_thread::yield();
      seen[static_cast<size_t>(i)] = CodeGlyphs();
    });
  }
  for (std::thread& t : threads) t.join();
  for (std::string_view atlas : seen) {
    EXPECT_EQ(atlas.data(), seen[0].data());
    EXPECT_EQ(atlas.size(), kCodeGlyphsSize);
  }
}

}  // namespace
}  // namespace quirnel::editor
