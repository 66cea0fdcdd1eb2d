// Loading, instance creation and processing against the fake module, whose
// behaviour is known: it doubles its input (gain = 4 x parameter 7), echoes
// each note-on as a note-off and stores its gain as its state.
#include "vsthost/module.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/dynamic_library.h"
#include "vst3/abi/constants.h"
#include "vst3/abi/iids.h"
#include "vsthost/errors.h"
#include "vsthost/instance.h"
#include "vsthost/memory_stream.h"
#include "vsthost/processing.h"

namespace vsthost {
namespace {

using Counter = int (*)();

// Calls a counter the library exports under this name. A symbol that is not found gives -1000,
// which fails the comparison in the test instead of calling through null.
int Read(const Module& module, const char* name) {
  auto counter = reinterpret_cast<Counter>(module.FindSymbol(name));
  return counter ? counter() : -1000;
}

// Answers null after recording a failure, so callers assert the pointer before they use it. EXPECT
// is needed because the ASSERT macros work only in functions that return void.
std::unique_ptr<Module> OpenFake() {
  auto module = Module::Open(VSTHOST_FAKE_BUNDLE);
  EXPECT_TRUE(module) << module.error().Message();
  return module ? std::move(module).value() : nullptr;
}

TEST(ModuleTest, BundlePathResolvesTheLibrary) {
#if defined(_WIN32)
  const std::string library = "/x/Quirnel.vst3/Contents/" QUIRNEL_BUNDLE_ARCH_DIR "/Quirnel.vst3";
#else
  const std::string library = "/x/Quirnel.vst3/Contents/" QUIRNEL_BUNDLE_ARCH_DIR "/Quirnel.so";
#endif
  // The library takes its base name from the bundle, and a trailing slash on the bundle path must
  // not change the answer.
  EXPECT_EQ(BundleLibraryPath("/x/Quirnel.vst3"), library);
  EXPECT_EQ(BundleLibraryPath("/x/Quirnel.vst3/"), library);
}

TEST(ModuleTest, OpensTheBundleAndReadsTheFactory) {
  // Our own handle keeps the counters across Modules (another test may
  // have left the library mapped).
  const std::string library = BundleLibraryPath(VSTHOST_FAKE_BUNDLE);
  void* handle = quirnel::platform::OpenLibrary(library, false);
  ASSERT_NE(handle, nullptr);
  // Only the difference to this value counts, since earlier opens in the same process may have
  // raised the counter already.
  const int entries_before =
      reinterpret_cast<Counter>(quirnel::platform::FindSymbol(handle, "FakeModuleEntryCalls"))();
  auto module = OpenFake();
  // The module has its own hold on the library by now. Closing before the assertion keeps a failed
  // open from leaking this handle.
  quirnel::platform::CloseLibrary(handle);
  ASSERT_TRUE(module);
  EXPECT_EQ(Read(*module, "FakeModuleEntryCalls"), entries_before + 1);
  EXPECT_EQ(module->LibraryPath(), BundleLibraryPath(VSTHOST_FAKE_BUNDLE));
  auto info = module->ReadInfo();
  ASSERT_TRUE(info) << info.error().Message();
  EXPECT_EQ(info->vendor, "Fake Vendor");
  EXPECT_EQ(info->url, "https://fake.invalid");
  EXPECT_EQ(info->email, "");
  EXPECT_EQ(info->flags, abi::kUnicode);
  auto classes = module->Classes();
  ASSERT_TRUE(classes) << classes.error().Message();
  ASSERT_EQ(classes->size(), 1u);
  EXPECT_EQ((*classes)[0].name, "Fake Gain");
  EXPECT_EQ((*classes)[0].category, "Audio Module Class");
  EXPECT_EQ((*classes)[0].cardinality, abi::kManyInstances);
  // The answer points into the vector passed in, so it is valid only while that vector lives
  // unchanged.
  EXPECT_EQ(FindClass(*classes, "Fake Gain"), &(*classes)[0]);
  EXPECT_EQ(FindClass(*classes, "Other"), nullptr);
}

TEST(ModuleTest, ClosingReleasesTheFactoryAndCallsExit) {
  // Our own handle keeps the library mapped, so its counters survive.
  const std::string library = BundleLibraryPath(VSTHOST_FAKE_BUNDLE);
  void* handle = quirnel::platform::OpenLibrary(library, false);
  ASSERT_NE(handle, nullptr);
  // These function pointers are called again after the module is gone, so the handle is closed
  // only at the very end.
  auto exits = reinterpret_cast<Counter>(quirnel::platform::FindSymbol(handle, "FakeModuleExitCalls"));
  auto refs =
      reinterpret_cast<unsigned (*)()>(quirnel::platform::FindSymbol(handle, "FakeModuleFactoryRefs"));
  const int exits_before = exits();
  const unsigned refs_before = refs();
  {
    auto module = OpenFake();
    ASSERT_TRUE(module);
    // An open module holds one factory reference. Leaving the scope destroys it, after which the
    // references are back at the old count and the exit counter is one higher.
    EXPECT_EQ(refs(), refs_before + 1);
  }
  EXPECT_EQ(exits(), exits_before + 1);
  EXPECT_EQ(refs(), refs_before);
  quirnel::platform::CloseLibrary(handle);
}

// The opened module is a temporary that dies with its statement, so the check runs when this test
// no longer holds a Module. Because the library then stays mapped, other tests compare counters by
// difference.
TEST(ModuleTest, KeepLoadedLeavesTheCodeMapped) {
  const std::string library = BundleLibraryPath(VSTHOST_FAKE_BUNDLE);
  { ASSERT_TRUE(Module::Open(VSTHOST_FAKE_BUNDLE, {.keep_loaded = true})); }
  EXPECT_TRUE(quirnel::platform::IsLibraryLoaded(library));
}

TEST(ModuleTest, OpenFailuresNameTheirCause) {
  struct Case {
    std::string path;
    const base::Error& sentinel;
  };
  // A path that does not exist and a bundle without a usable library share one sentinel. Failing
  // to load the file and failing to find its entry points have sentinels of their own.
  const Case cases[] = {
      {"/nonexistent/Nothing.vst3", kErrModuleNotFound},
      {VSTHOST_EMPTY_BUNDLE, kErrModuleNotFound},
      {VSTHOST_FAKE_NO_ENTRY_LIBRARY, kErrMissingEntryPoint},
      {VSTHOST_NOT_A_LIBRARY, kErrModuleLoad},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto module = Module::Open(c.path);
    ASSERT_FALSE(module);
    EXPECT_TRUE(module.error().Is(c.sentinel)) << module.error().Message();
  }
  auto no_entry = Module::Open(VSTHOST_FAKE_NO_ENTRY_LIBRARY);
  ASSERT_FALSE(no_entry);
#if defined(_WIN32)
  constexpr char kMissing[] = "does not export InitDll, ExitDll";
#else
  constexpr char kMissing[] = "does not export ModuleEntry, ModuleExit";
#endif
  // Both absent names must appear in the text, and they differ by platform; find answers npos when
  // the text is not there.
  EXPECT_NE(no_entry.error().Message().find(kMissing), std::string::npos) << no_entry.error().Message();
}

class FakeInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The module comes first, because the instance is created from its factory and runs code from
    // its library.
    module_ = OpenFake();
    ASSERT_TRUE(module_);
    auto instance = Instance::Create(*module_);
    ASSERT_TRUE(instance) << instance.error().Message();
    instance_ = std::move(instance).value();
  }
  void TearDown() override {
    // The instance must go while the library is still open, and the live count can only be read
    // through the open module. TearDown also runs after a failed SetUp, hence the test for null.
    instance_.reset();
    if (module_) {
      EXPECT_EQ(Read(*module_, "FakeModuleLiveComponents"), 0);
    }
  }

  // Declared before the instance: members are destroyed in reverse order, so the instance goes
  // first in any case.
  std::unique_ptr<Module> module_;
  std::unique_ptr<Instance> instance_;
};

// Interfaces the fake lacks come back as null and do not make Create fail, so users of these
// getters have to test them.
TEST_F(FakeInstanceTest, QueriesWhatTheComponentOffers) {
  EXPECT_NE(instance_->Component(), nullptr);
  EXPECT_NE(instance_->Processor(), nullptr);
  EXPECT_EQ(instance_->Controller(), nullptr);
  EXPECT_EQ(instance_->UnitInfo(), nullptr);
  EXPECT_EQ(instance_->MidiMapping(), nullptr);
  EXPECT_EQ(Read(*module_, "FakeModuleLiveComponents"), 1);
}

TEST_F(FakeInstanceTest, UnknownClassIsACallFailure) {
  auto other = Instance::Create(module_->Factory(), abi::TUID{});
  ASSERT_FALSE(other);
  EXPECT_TRUE(other.error().Is(kErrCallFailed));
  // The message names the step, the call and its raw result code, while the sentinel only gives
  // the kind of failure.
  EXPECT_EQ(other.error().Message(),
            "create instance: createInstance answered " + std::to_string(abi::kNoInterface));
  // The overload with an index: the module lists one class, at index 0, so 1 is just past the end.
  EXPECT_FALSE(Instance::Create(*module_, 1));
}

TEST_F(FakeInstanceTest, ProcessesBlocksWithChangesAndEvents) {
  // ASSERT_FALSE stands for success here: these calls answer an error that converts to false when
  // there is none.
  ASSERT_FALSE(instance_->Initialize());
  Processing processing(*instance_);
  ASSERT_FALSE(processing.Start(48000, 64));
  std::vector<float> left{1, 2, 3}, right{-1, -2, -3};
  std::vector<float> out_left(3), out_right(3);
  // The spans view the vectors, so results show up in out_left and out_right; resizing a vector
  // would leave its span dangling.
  const std::array<std::span<const float>, 2> in{left, right};
  const std::array<std::span<float>, 2> out{out_left, out_right};

  // Offset 2 is the last frame of the 3-frame block, and the echoed note-off must carry the same
  // offset.
  processing.InputEvents().Add(NoteOn(2, 0, 64, 1.0f, 5));
  ASSERT_FALSE(processing.Process(3, in, out));
  EXPECT_EQ(out_left, (std::vector<float>{2, 4, 6}));
  EXPECT_EQ(out_right, (std::vector<float>{-2, -4, -6}));
  ASSERT_EQ(processing.OutputEvents().size(), 1u);
  EXPECT_EQ(processing.OutputEvents().Events()[0].type, abi::kNoteOffEvent);
  EXPECT_EQ(processing.OutputEvents().Events()[0].sampleOffset, 2);
  EXPECT_EQ(processing.InputEvents().size(), 0u);  // one block only
  EXPECT_EQ(processing.Context().projectTimeSamples, 3);

  // 4 x 0.25 = 1, so the output must equal the input, where the first block was doubled. The note
  // of the first block must not be echoed again.
  processing.InputChanges().AddChange(7, 0, 0.25);  // gain 1
  ASSERT_FALSE(processing.Process(3, in, out));
  EXPECT_EQ(out_left, left);
  EXPECT_EQ(processing.OutputEvents().size(), 0u);
  EXPECT_EQ(processing.InputChanges().size(), 0u);
  ASSERT_FALSE(processing.Stop());
}

TEST_F(FakeInstanceTest, ProcessRefusesMisuseBeforeReachingThePlugin) {
  Processing processing(*instance_);
  std::vector<float> samples(8);
  const std::array<std::span<const float>, 1> in{samples};
  const std::array<std::span<float>, 1> out{samples};
  EXPECT_TRUE(processing.Process(4, in, out).Is(kErrMisuse));            // not set up
  EXPECT_TRUE(processing.SetupProcessing(48000, 4).Is(kErrCallFailed));  // fake wants initialize first
  ASSERT_FALSE(instance_->Initialize());
  ASSERT_FALSE(processing.SetupProcessing(48000, 4));
  // The buffers hold 8 samples, but the block may not exceed the 4 frames agreed in
  // SetupProcessing.
  EXPECT_TRUE(processing.Process(5, in, out).Is(kErrMisuse));
  // Now the frame count fits, but the input span holds only 2 of the 4 samples needed.
  const std::array<std::span<const float>, 1> short_in{std::span<const float>(samples).first(2)};
  EXPECT_TRUE(processing.Process(4, short_in, out).Is(kErrMisuse));
}

TEST_F(FakeInstanceTest, SixtyFourBitBlocksAreRefusedByThePlugin) {
  ASSERT_FALSE(instance_->Initialize());
  // Uses the buffers and the processor directly, without Processing, so the refusal checked is the
  // plug-in's own.
  ProcessBuffers buffers(16, {2, 2, abi::kSample64});
  buffers.FillOutputs(7.0);
  abi::ProcessData& data = buffers.Prepare(16);
  EXPECT_EQ(data.symbolicSampleSize, abi::kSample64);
  abi::IAudioProcessor* p = instance_->Processor();
  EXPECT_EQ(p->vtbl->process(p, &data), abi::kResultFalse);
  // The fill value in the last frame survives, which shows that the refused block did not write
  // there.
  EXPECT_EQ(buffers.Output64(1)[15], 7.0);
}

TEST_F(FakeInstanceTest, StateTravelsThroughChunkedStreams) {
  abi::IComponent* c = instance_->Component();
  MemoryStream saved;
  ASSERT_EQ(c->vtbl->getState(c, saved.Stream()), abi::kResultOk);
  ASSERT_EQ(saved.Bytes().size(), 4u);

  MemoryStreamOptions chunked;
  // Reads now give one byte at a time, so the 4-byte state arrives only if the plug-in keeps
  // reading: four calls.
  chunked.max_read_chunk = 1;
  MemoryStream restore(saved.Bytes(), chunked);
  ASSERT_EQ(c->vtbl->setState(c, restore.Stream()), abi::kResultOk);
  EXPECT_EQ(restore.CallCounts().reads, 4);

  MemoryStreamOptions short_writes;
  short_writes.max_write_chunk = 1;
  MemoryStream refusing({}, short_writes);
  // The first write takes one byte of four, and the fake answers such a short write with
  // kResultFalse.
  EXPECT_EQ(c->vtbl->getState(c, refusing.Stream()), abi::kResultFalse);
  // Only the stream's own reference is left, so getState kept none.
  EXPECT_EQ(saved.Refs().Count(), 1);
}

}  // namespace
}  // namespace vsthost
