// After setupProcessing, a process call must not touch the heap. This
// binary replaces the global allocation functions and counts every
// allocation made while the flag is set, which it is only around the
// plug-in's process slot.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "integration/bundle.h"

#if defined(QUIRNEL_CLAP_BUNDLE)
#include "claphost/host.h"
#include "claphost/module.h"
#endif

namespace {

std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

void* Allocate(std::size_t size) {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}

void* AllocateAligned(std::size_t size, std::align_val_t align) {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
  const std::size_t alignment = static_cast<std::size_t>(align);
  if (void* p = std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment)) return p;
  throw std::bad_alloc();
}

}  // namespace

// The replacements stay out of line, as the rest of the program calls them.
// Inlined into this file's own new- and delete-expressions, they would show
// GCC a malloc paired with operator delete, or operator new paired with a
// free, which it reports as mismatched (each pair is matched: new takes
// from malloc, delete gives back to free).
[[gnu::noinline]] void* operator new(std::size_t size) { return Allocate(size); }
[[gnu::noinline]] void* operator new[](std::size_t size) { return Allocate(size); }
[[gnu::noinline]] void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
[[gnu::noinline]] void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
[[gnu::noinline]] void* operator new(std::size_t size, std::align_val_t align) {
  return AllocateAligned(size, align);
}
[[gnu::noinline]] void* operator new[](std::size_t size, std::align_val_t align) {
  return AllocateAligned(size, align);
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace quirnel::integration {
namespace {

long AllocationsDuringProcess(abi::IAudioProcessor* p, abi::ProcessData& data, abi::tresult& result) {
  allocations = 0;
  counting = true;
  result = p->vtbl->process(p, &data);
  counting = false;
  return allocations.load();
}

// The count must see allocations made inside the plug-in's library, or a
// zero below proves nothing: loading a state allocates there (the host's
// stream only copies into the plug-in's buffer).
TEST(ProcessAllocationTest, CounterSeesThePluginsAllocations) {
  auto instance = NewInitializedInstance();
  ASSERT_TRUE(instance);
  vsthost::MemoryStream stream(vsthost::ScriptState(DefaultScript()));
  abi::IComponent* c = instance->Component();
  allocations = 0;
  counting = true;
  const abi::tresult result = c->vtbl->setState(c, stream.Stream());
  counting = false;
  EXPECT_EQ(result, abi::kResultOk);
  EXPECT_GT(allocations.load(), 0);
}

TEST(ProcessAllocationTest, BlocksAfterSetupDoNotAllocate) {
  struct Case {
    const char* name;
    std::string script;
    bool changes;
    bool bypass = false;  // the switch toggled within each block
  };
  // Automated slots of a script that reads its parameters.
  const std::string knobs =
      "parameters Gain : -24 .. 12 'dB'; Shape : (Sine, Square);\n"
      "procedure VSTProcessSample(Channel : Integer; var Data : Double);\n"
      "begin if Shape = Square then Data := Data * Gain end;";
  for (const Case& c : {Case{"pass-through", "", false}, Case{"default script", DefaultScript(), false},
                        Case{"default script, cut by changes", DefaultScript(), true},
                        Case{"parameters, automated", knobs, true},
                        Case{"bypass toggled, crossfading", DefaultScript(), false, true}}) {
    for (const int32_t sample_size : {abi::kSample32, abi::kSample64}) {
      SCOPED_TRACE(c.name);
      SCOPED_TRACE(sample_size == abi::kSample64 ? "64-bit samples" : "32-bit samples");
      auto instance = NewInitializedInstance();
      ASSERT_TRUE(instance);
      if (!c.script.empty()) {
        ASSERT_EQ(SetComponentState(*instance, vsthost::ScriptState(c.script)), abi::kResultOk);
      }
      vsthost::Processing processing(*instance, {2, 2, sample_size});
      ASSERT_FALSE(processing.Start(48000, 512));
      vsthost::ProcessBuffers& buffers = *processing.Buffers();
      for (int ch = 0; ch < 2; ++ch) {
        const std::vector<float> signal = Signal(512, ch);
        if (sample_size == abi::kSample64) {
          std::copy(signal.begin(), signal.end(), buffers.Input64(ch).begin());
        } else {
          std::copy(signal.begin(), signal.end(), buffers.Input(ch).begin());
        }
      }
      abi::IAudioProcessor* p = instance->Processor();
      for (int block = 0; block < 4; ++block) {
        processing.InputChanges().Clear();
        if (c.changes) {
          processing.InputChanges().AddChange(0, 17 * (block + 1), 0.0);
          processing.InputChanges().AddChange(0, 400, 0.0);
          processing.InputChanges().AddChange(99, 100, 0.5);  // not a parameter of the effect
          processing.InputChanges().AddChange(1, 50 * block, 0.25 * block);
          processing.InputChanges().AddChange(2, 200 + block, (block + 1) % 2);
        }
        if (c.bypass) processing.InputChanges().AddChange(33, 30 + 7 * block, block % 2 == 0 ? 1.0 : 0.0);
        abi::ProcessData& data = buffers.Prepare(512);
        data.inputParameterChanges = processing.InputChanges().Changes();
        data.inputEvents = processing.InputEvents().List();
        data.outputEvents = processing.OutputEvents().List();
        data.processContext = &processing.Context();
        abi::tresult result = abi::kInternalError;
        EXPECT_EQ(AllocationsDuringProcess(p, data, result), 0) << "block " << block;
        EXPECT_EQ(result, abi::kResultOk);
      }
      if (!c.script.empty() && sample_size == abi::kSample64) {
        EXPECT_NE(buffers.Output64(0)[100], buffers.Input64(0)[100]);
      } else if (!c.script.empty()) {
        EXPECT_NE(buffers.Output(0)[100], buffers.Input(0)[100]);
      }
    }
  }
}

#if defined(QUIRNEL_CLAP_BUNDLE)
// The same blocks through the CLAP plug-in: value and note events at their
// samples, a transport, and events the effect ignores.
TEST(ProcessAllocationTest, ClapBlocksAfterActivateDoNotAllocate) {
  namespace clap = claphost::abi;
  auto module = claphost::Module::Open(QUIRNEL_CLAP_BUNDLE);
  ASSERT_TRUE(module.Ok());
  claphost::Host host;
  {
    auto created = claphost::Instance::Create(**module, host, (*module)->Descriptors().at(0)->id);
    ASSERT_TRUE(created.Ok());
    claphost::Instance& instance = **created;
    ASSERT_TRUE(instance.Init());
    const std::string knobs =
        "parameters Gain : -24 .. 12 'dB'; Shape : (Sine, Square);\n"
        "procedure VSTProcessSample(Channel : Integer; var Data : Double);\n"
        "begin if Shape = Square then Data := Data * Gain end;";
    ASSERT_TRUE(instance.LoadState(vsthost::ScriptState(knobs)));
    instance.RunCallbacks();
    ASSERT_TRUE(instance.Activate(48000, 512));
    ASSERT_TRUE(instance.StartProcessing());
    std::vector<float> left = Signal(512, 0), right = Signal(512, 1);
    std::vector<float> out_left(512), out_right(512);
    float* ins[2] = {left.data(), right.data()};
    float* outs[2] = {out_left.data(), out_right.data()};
    clap::AudioBuffer input{ins, nullptr, 2, 0, 0};
    clap::AudioBuffer output{outs, nullptr, 2, 0, 0};
    clap::EventTransport transport{};
    transport.header = {sizeof(transport), 0, clap::kCoreEventSpaceId, clap::kEventTransport, 0};
    transport.flags = clap::kTransportHasTempo | clap::kTransportIsPlaying | clap::kTransportHasBeatsTimeline;
    transport.tempo = 120;
    claphost::OutputEventList out_events;
    for (int block = 0; block < 4; ++block) {
      claphost::InputEventList in_events;
      in_events.AddParamValue(static_cast<uint32_t>(17 * (block + 1)), 1, 0.25 * block);
      in_events.AddParamValue(100, 99, 0.5);       // not a parameter of the effect
      in_events.AddParamValue(200, 2, block % 2);  // Square in the last block
      in_events.AddNote(300, true, 0, 60, 0.5);
      clap::Process process{};
      process.steady_time = 512 * block;
      process.frames_count = 512;
      process.transport = &transport;
      process.audio_inputs = &input;
      process.audio_outputs = &output;
      process.audio_inputs_count = 1;
      process.audio_outputs_count = 1;
      process.in_events = in_events.Record();
      process.out_events = out_events.Record();
      const clap::Plugin* plugin = instance.Plugin();
      int32_t status = clap::kProcessError;
      long counted = -1;
      host.Audio().Run([&] {
        allocations = 0;
        counting = true;
        status = plugin->process(plugin, &process);
        counting = false;
        counted = allocations.load();
      });
      EXPECT_EQ(counted, 0) << "block " << block;
      EXPECT_EQ(status, clap::kProcessContinue);
    }
    EXPECT_NE(out_left[400], left[400]);
  }
  EXPECT_EQ(host.Violations(), std::vector<std::string>{});
}
#endif

}  // namespace
}  // namespace quirnel::integration
