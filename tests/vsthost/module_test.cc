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

int Read(const Module& module, const char* name) {
  auto counter = reinterpret_cast<Counter>(module.FindSymbol(name));
  return counter ? counter() : -1000;
}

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
  EXPECT_EQ(BundleLibraryPath("/x/Quirnel.vst3"), library);
  EXPECT_EQ(BundleLibraryPath("/x/Quirnel.vst3/"), library);
}

TEST(ModuleTest, OpensTheBundleAndReadsTheFactory) {
  // Our own handle keeps the counters across Modules (another test may
  // have left the library mapped).
  const std::string library = BundleLibraryPath(VSTHOST_FAKE_BUNDLE);
  void* handle = quirnel::platform::OpenLibrary(library, false);
  ASSERT_NE(handle, nullptr);
  const int entriesBefore =
      reinterpret_cast<Counter>(quirnel::platform::FindSymbol(handle, "FakeModuleEntryCalls"))();
  auto module = OpenFake();
  quirnel::platform::CloseLibrary(handle);
  ASSERT_TRUE(module);
  EXPECT_EQ(Read(*module, "FakeModuleEntryCalls"), entriesBefore + 1);
  EXPECT_EQ(module->libraryPath(), BundleLibraryPath(VSTHOST_FAKE_BUNDLE));
  auto info = module->factoryInfo();
  ASSERT_TRUE(info) << info.error().Message();
  EXPECT_EQ(info->vendor, "Fake Vendor");
  EXPECT_EQ(info->url, "https://fake.invalid");
  EXPECT_EQ(info->email, "");
  EXPECT_EQ(info->flags, abi::kUnicode);
  auto classes = module->classes();
  ASSERT_TRUE(classes) << classes.error().Message();
  ASSERT_EQ(classes->size(), 1u);
  EXPECT_EQ((*classes)[0].name, "Fake Gain");
  EXPECT_EQ((*classes)[0].category, "Audio Module Class");
  EXPECT_EQ((*classes)[0].cardinality, abi::kManyInstances);
  EXPECT_EQ(FindClass(*classes, "Fake Gain"), &(*classes)[0]);
  EXPECT_EQ(FindClass(*classes, "Other"), nullptr);
}

TEST(ModuleTest, ClosingReleasesTheFactoryAndCallsExit) {
  // Our own handle keeps the library mapped, so its counters survive.
  const std::string library = BundleLibraryPath(VSTHOST_FAKE_BUNDLE);
  void* handle = quirnel::platform::OpenLibrary(library, false);
  ASSERT_NE(handle, nullptr);
  auto exits = reinterpret_cast<Counter>(quirnel::platform::FindSymbol(handle, "FakeModuleExitCalls"));
  auto refs =
      reinterpret_cast<unsigned (*)()>(quirnel::platform::FindSymbol(handle, "FakeModuleFactoryRefs"));
  const int exitsBefore = exits();
  const unsigned refsBefore = refs();
  {
    auto module = OpenFake();
    ASSERT_TRUE(module);
    EXPECT_EQ(refs(), refsBefore + 1);
  }
  EXPECT_EQ(exits(), exitsBefore + 1);
  EXPECT_EQ(refs(), refsBefore);
  quirnel::platform::CloseLibrary(handle);
}

TEST(ModuleTest, KeepLoadedLeavesTheCodeMapped) {
  const std::string library = BundleLibraryPath(VSTHOST_FAKE_BUNDLE);
  { ASSERT_TRUE(Module::Open(VSTHOST_FAKE_BUNDLE, {.keepLoaded = true})); }
  EXPECT_TRUE(quirnel::platform::IsLibraryLoaded(library));
}

TEST(ModuleTest, OpenFailuresNameTheirCause) {
  struct Case {
    std::string path;
    const base::Error& sentinel;
  };
  const Case cases[] = {
      {"/nonexistent/Nothing.vst3", ErrModuleNotFound},
      {VSTHOST_EMPTY_BUNDLE, ErrModuleNotFound},
      {VSTHOST_FAKE_NO_ENTRY_LIBRARY, ErrMissingEntryPoint},
      {VSTHOST_NOT_A_LIBRARY, ErrModuleLoad},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto module = Module::Open(c.path);
    ASSERT_FALSE(module);
    EXPECT_TRUE(module.error().Is(c.sentinel)) << module.error().Message();
  }
  auto noEntry = Module::Open(VSTHOST_FAKE_NO_ENTRY_LIBRARY);
  ASSERT_FALSE(noEntry);
#if defined(_WIN32)
  constexpr char kMissing[] = "does not export InitDll, ExitDll";
#else
  constexpr char kMissing[] = "does not export ModuleEntry, ModuleExit";
#endif
  EXPECT_NE(noEntry.error().Message().find(kMissing), std::string::npos) << noEntry.error().Message();
}

class FakeInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = OpenFake();
    ASSERT_TRUE(module_);
    auto instance = Instance::Create(*module_);
    ASSERT_TRUE(instance) << instance.error().Message();
    instance_ = std::move(instance).value();
  }
  void TearDown() override {
    instance_.reset();
    if (module_) {
      EXPECT_EQ(Read(*module_, "FakeModuleLiveComponents"), 0);
    }
  }

  std::unique_ptr<Module> module_;
  std::unique_ptr<Instance> instance_;
};

TEST_F(FakeInstanceTest, QueriesWhatTheComponentOffers) {
  EXPECT_NE(instance_->component(), nullptr);
  EXPECT_NE(instance_->processor(), nullptr);
  EXPECT_EQ(instance_->controller(), nullptr);
  EXPECT_EQ(instance_->unitInfo(), nullptr);
  EXPECT_EQ(instance_->midiMapping(), nullptr);
  EXPECT_EQ(Read(*module_, "FakeModuleLiveComponents"), 1);
}

TEST_F(FakeInstanceTest, UnknownClassIsACallFailure) {
  auto other = Instance::Create(module_->factory(), abi::TUID{});
  ASSERT_FALSE(other);
  EXPECT_TRUE(other.error().Is(ErrCallFailed));
  EXPECT_EQ(other.error().Message(),
            "create instance: createInstance answered " + std::to_string(abi::kNoInterface));
  EXPECT_FALSE(Instance::Create(*module_, 1));
}

TEST_F(FakeInstanceTest, ProcessesBlocksWithChangesAndEvents) {
  ASSERT_FALSE(instance_->Initialize());
  Processing processing(*instance_);
  ASSERT_FALSE(processing.Start(48000, 64));
  std::vector<float> left{1, 2, 3}, right{-1, -2, -3};
  std::vector<float> outLeft(3), outRight(3);
  const std::array<std::span<const float>, 2> in{left, right};
  const std::array<std::span<float>, 2> out{outLeft, outRight};

  processing.inputEvents().Add(NoteOn(2, 0, 64, 1.0f, 5));
  ASSERT_FALSE(processing.Process(3, in, out));
  EXPECT_EQ(outLeft, (std::vector<float>{2, 4, 6}));
  EXPECT_EQ(outRight, (std::vector<float>{-2, -4, -6}));
  ASSERT_EQ(processing.outputEvents().size(), 1u);
  EXPECT_EQ(processing.outputEvents().events()[0].type, abi::kNoteOffEvent);
  EXPECT_EQ(processing.outputEvents().events()[0].sampleOffset, 2);
  EXPECT_EQ(processing.inputEvents().size(), 0u);  // one block only
  EXPECT_EQ(processing.context().projectTimeSamples, 3);

  processing.inputChanges().AddChange(7, 0, 0.25);  // gain 1
  ASSERT_FALSE(processing.Process(3, in, out));
  EXPECT_EQ(outLeft, left);
  EXPECT_EQ(processing.outputEvents().size(), 0u);
  EXPECT_EQ(processing.inputChanges().size(), 0u);
  ASSERT_FALSE(processing.Stop());
}

TEST_F(FakeInstanceTest, ProcessRefusesMisuseBeforeReachingThePlugin) {
  Processing processing(*instance_);
  std::vector<float> samples(8);
  const std::array<std::span<const float>, 1> in{samples};
  const std::array<std::span<float>, 1> out{samples};
  EXPECT_TRUE(processing.Process(4, in, out).Is(ErrMisuse));            // not set up
  EXPECT_TRUE(processing.SetupProcessing(48000, 4).Is(ErrCallFailed));  // fake wants initialize first
  ASSERT_FALSE(instance_->Initialize());
  ASSERT_FALSE(processing.SetupProcessing(48000, 4));
  EXPECT_TRUE(processing.Process(5, in, out).Is(ErrMisuse));
  const std::array<std::span<const float>, 1> shortIn{std::span<const float>(samples).first(2)};
  EXPECT_TRUE(processing.Process(4, shortIn, out).Is(ErrMisuse));
}

TEST_F(FakeInstanceTest, SixtyFourBitBlocksAreRefusedByThePlugin) {
  ASSERT_FALSE(instance_->Initialize());
  ProcessBuffers buffers(16, {2, 2, abi::kSample64});
  buffers.FillOutputs(7.0);
  abi::ProcessData& data = buffers.Prepare(16);
  EXPECT_EQ(data.symbolicSampleSize, abi::kSample64);
  abi::IAudioProcessor* p = instance_->processor();
  EXPECT_EQ(p->vtbl->process(p, &data), abi::kResultFalse);
  EXPECT_EQ(buffers.output64(1)[15], 7.0);
}

TEST_F(FakeInstanceTest, StateTravelsThroughChunkedStreams) {
  abi::IComponent* c = instance_->component();
  MemoryStream saved;
  ASSERT_EQ(c->vtbl->getState(c, saved.stream()), abi::kResultOk);
  ASSERT_EQ(saved.bytes().size(), 4u);

  MemoryStreamOptions chunked;
  chunked.maxReadChunk = 1;
  MemoryStream restore(saved.bytes(), chunked);
  ASSERT_EQ(c->vtbl->setState(c, restore.stream()), abi::kResultOk);
  EXPECT_EQ(restore.calls().reads, 4);

  MemoryStreamOptions shortWrites;
  shortWrites.maxWriteChunk = 1;
  MemoryStream refusing({}, shortWrites);
  EXPECT_EQ(c->vtbl->getState(c, refusing.stream()), abi::kResultFalse);
  EXPECT_EQ(saved.refs().count(), 1);
}

}  // namespace
}  // namespace vsthost
