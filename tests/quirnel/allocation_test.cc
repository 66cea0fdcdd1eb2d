// Processing a block must not touch the heap: this binary counts every
// allocation made while a counting window is open.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <sys/resource.h>
#endif

#include "processor_fixture.h"

namespace {

std::atomic<bool> counting{false};
std::atomic<size_t> allocations{0};

void* Allocate(size_t size) {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}

}  // namespace

// The replacements stay out of line, as the rest of the program calls them.
// Inlined into this file's own new- and delete-expressions, they would show
// GCC a malloc paired with operator delete, or operator new paired with a
// free, which it reports as mismatched (each pair is matched: new takes
// from malloc, delete gives back to free).
[[gnu::noinline]] void* operator new(size_t size) { return Allocate(size); }
[[gnu::noinline]] void* operator new[](size_t size) { return Allocate(size); }
// The standard library's temporary buffers come from the nothrow forms: they
// are counted too, and freed by the delete below like every other block.
[[gnu::noinline]] void* operator new(size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
[[gnu::noinline]] void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace quirnel {
namespace {

size_t AllocationsDuring(const std::function<void()>& work) {
  allocations = 0;
  counting = true;
  work();
  counting = false;
  return allocations.load();
}

TEST(ProcessingAllocationTest, ProcessAudioNeverAllocates) {
  const std::string scripts[] = {
      "",  // pass-through
      testing::kDefaultScript,
      testing::ScriptWithBody("if Channel = 0 then Data := T[1] / 0 else T[1] := Data * 2",
                              "var T : Array [0..1] of Single;\n"),
      // Called functions and host values that move per frame.
      testing::ScriptWithBody("Data := Sin(BeatPosition) * Tanh(Data) + Power(2, Min(Data, 1)) + SampleRate"),
  };
  for (const std::string& text : scripts) {
    SCOPED_TRACE(text);
    ScriptProcessor p;
    if (!text.empty()) {
      ASSERT_FALSE(p.SetScript(text));
    }
    testing::StereoHarness h(512);
    h.Context().transport.is_playing = true;
    h.Context().transport.has_tempo = true;
    h.Context().transport.tempo = 140;
    for (size_t i = 0; i < 512; ++i) h.In()[0][i] = h.In()[1][i] = static_cast<float>(i % 7) - 3.0f;
    h.Process(p);  // warm up
    EXPECT_EQ(AllocationsDuring([&] {
                for (int block = 0; block < 8; ++block) h.Process(p);
              }),
              0u);
    // The same blocks in 64-bit samples, in pieces of odd sizes.
    std::array<std::vector<double>, 2> in64, out64;
    for (size_t c = 0; c < 2; ++c) {
      in64[c].assign(h.In()[c].begin(), h.In()[c].end());
      out64[c].assign(512, 0.0);
    }
    tavrok::process::Context& context = h.Context();
    context.sample_size = tavrok::process::SampleSize::k64;
    EXPECT_EQ(AllocationsDuring([&] {
                for (const size_t frames : {size_t{512}, size_t{1}, size_t{333}}) {
                  context.input64.Clear();
                  context.output64.Clear();
                  for (size_t c = 0; c < 2; ++c) {
                    context.input64.Append(std::span(in64[c]).first(frames));
                    context.output64.Append(std::span(out64[c]).first(frames));
                  }
                  context.SetNumSamples(static_cast<int64_t>(frames));
                  p.ProcessAudio(context);
                }
              }),
              0u);
  }
}

// The page faults the calling thread took while `work` ran; 0 where the
// system does not count them per thread.
long PageFaultsDuring(const std::function<void()>& work) {
#if defined(__linux__)
  rusage before{};
  rusage after{};
  getrusage(RUSAGE_THREAD, &before);
  work();
  getrusage(RUSAGE_THREAD, &after);
  return (after.ru_minflt - before.ru_minflt) + (after.ru_majflt - before.ru_majflt);
#else
  work();
  return 0;
#endif
}

// A delay line over every cell a script may have, read and written a page
// apart: its memory is taken and made present when the script is installed,
// so processing neither allocates nor faults in a page it reaches for the
// first time.
TEST(ProcessingAllocationTest, TheLargestScriptNeitherAllocatesNorFaultsPages) {
  const std::string text = testing::ScriptWithBody(
      "Line[Pos] := Data;\nPos := Pos + 1024;\nif Pos >= 8388605 then Pos := Pos - 8388605;\n"
      "Data := Line[Pos]",
      "var Line : Array [0..8388604] of Double;\n  Pos : Integer;\n");
  ScriptProcessor p;
  ASSERT_FALSE(p.SetScript(text));
  ASSERT_EQ(p.Active()->cells.size(), static_cast<size_t>(kMaxCells));
  testing::StereoHarness h(512);
  for (size_t i = 0; i < 512; ++i) h.In()[0][i] = h.In()[1][i] = static_cast<float>(i % 5);
  h.Process(p);  // warm up: the code and the buffers
  long faults = 0;
  // 16 blocks of 1024 samples, 1024 cells apart: every other page of the line.
  EXPECT_EQ(AllocationsDuring([&] {
              faults = PageFaultsDuring([&] {
                for (int block = 0; block < 16; ++block) h.Process(p);
              });
            }),
            0u);
  // Without the pages made present the line takes one fault for each of
  // the 8192 pages it reaches; an emulator running the tests may add a few
  // of its own.
  EXPECT_LT(faults, 64);
}

TEST(ProcessingAllocationTest, TheCounterSeesAllocations) {
  // Through a volatile pointer: a new-expression whose result goes nowhere
  // may be left out by the compiler, and then nothing is counted.
  EXPECT_GT(AllocationsDuring([] {
              int* volatile block = new int(1);
              delete block;
            }),
            0u);
}

}  // namespace
}  // namespace quirnel
