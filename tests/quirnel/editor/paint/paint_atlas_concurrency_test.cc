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
      // Each scale's atlas has its own first call; threads race on all three.
      seen[static_cast<size_t>(i)] = CodeGlyphs(1 + i % 3);
    });
  }
  for (std::thread& t : threads) t.join();
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].data(), seen[i % 3].data());
    EXPECT_EQ(seen[i].size(), CodeGlyphsSize(1 + static_cast<int>(i % 3)));
  }
}

}  // namespace
}  // namespace quirnel::editor
