// State transfer through host streams, the editor-state hook, latency
// notification after a load, and the in-memory stream.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "base/io.h"
#include "host/fakes.h"
#include "host/host_component.h"
#include "vsthost/memory_stream.h"

namespace hosttest {
namespace {

// Keeps a text as its custom state; its latency follows parameter A.
class StatefulProcessor : public RecordingProcessor,
                          public plugin::StatefulProcessor,
                          public plugin::LatencyChangeProcessor {
 public:
  // Collects 16 bytes at a time until a read brings nothing or reports an error, and only then
  // replaces the text.
  base::Error LoadCustomState(base::Reader& reader) override {
    std::vector<uint8_t> all;
    uint8_t buffer[16];
    while (true) {
      const base::IoResult r = reader.Read(buffer);
      // Appended before the error is looked at, so bytes that arrive together with the final error
      // are kept.
      all.insert(all.end(), buffer, buffer + r.count);
      if (r.error || r.count == 0) break;
    }
    text.assign(all.begin(), all.end());
    return base::Error();
  }
  // No length is written, so LoadCustomState depends on its reader ending where this text ends.
  base::Error SaveCustomState(base::Writer& writer) override {
    return writer.Write({reinterpret_cast<const uint8_t*>(text.data()), text.size()}).error;
  }
  // Kept so that a test can call it as a processor would.
  void SetLatencyChangeNotifier(std::function<void()> notify) override { notifier = std::move(notify); }
  // Worked out from parameter A at each call: above 0.5 it is 64 samples, otherwise 0, also when A
  // cannot be read. Loading a state that moves A therefore changes the latency.
  int32_t GetLatencySamples() override { return registry.GetNormalized(kParamA).value_or(0) > 0.5 ? 64 : 0; }

  std::string text = "initial script";
  std::function<void()> notifier;
};

std::vector<uint8_t> bytesOf(const vsthost::MemoryStream* s) { return s->bytes(); }

// The fixture owns every stream a test asks for and hands out raw pointers. The vector holds
// unique_ptrs, so its growth moves the pointers and not the streams, and earlier ones stay valid
// until the test ends.
class StateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    component = std::make_unique<HostComponent>([this] {
      auto p = std::make_unique<StatefulProcessor>();
      proc = p.get();
      return p;
    });
    h = component->object;
  }
  vsthost::MemoryStream* stream() { return streamWith({}); }
  // A stream made this way is read from its first byte, so tests copy saved bytes into a new one
  // instead of rewinding the one just written.
  vsthost::MemoryStream* streamWith(const std::vector<uint8_t>& bytes) {
    streams.push_back(std::make_unique<vsthost::MemoryStream>(bytes));
    return streams.back().get();
  }

  StatefulProcessor* proc = nullptr;
  std::unique_ptr<HostComponent> component;
  tavrok::host::ComponentObject* h = nullptr;
  std::vector<std::unique_ptr<vsthost::MemoryStream>> streams;
};

// Saves parameter B at 0.25 with one text, changes both, then loads. Both must return, which shows
// that the image carries the parameters as well as the custom state.
TEST_F(StateTest, RoundTrip) {
  ASSERT_EQ(call::editControllerSetParamNormalized(h, kParamB, 0.25), abi::kResultOk);
  proc->text = "saved script";
  vsthost::MemoryStream* saved = stream();
  ASSERT_EQ(call::componentGetState(h, saved->stream()), abi::kResultOk);

  ASSERT_EQ(call::editControllerSetParamNormalized(h, kParamB, 0.75), abi::kResultOk);
  proc->text = "changed";
  vsthost::MemoryStream* restore = streamWith(bytesOf(saved));
  ASSERT_EQ(call::componentSetState(h, restore->stream()), abi::kResultOk);
  EXPECT_EQ(call::editControllerGetParamNormalized(h, kParamB), 0.25);
  EXPECT_EQ(proc->text, "saved script");

  // Without an editor state the controller's state is the same image.
  vsthost::MemoryStream* controller = stream();
  ASSERT_EQ(call::editControllerGetState(h, controller->stream()), abi::kResultOk);
  EXPECT_EQ(bytesOf(controller), bytesOf(saved));
  proc->text = "changed again";
  vsthost::MemoryStream* again = streamWith(bytesOf(saved));
  // Only the text was changed since the last load, so its return shows that the controller's load
  // takes the component's image.
  ASSERT_EQ(call::editControllerSetState(h, again->stream()), abi::kResultOk);
  EXPECT_EQ(proc->text, "saved script");
}

TEST_F(StateTest, ReadsFromTheStreamPosition) {
  vsthost::MemoryStream* saved = stream();
  proc->text = "positioned";
  ASSERT_EQ(call::componentGetState(h, saved->stream()), abi::kResultOk);
  std::vector<uint8_t> withPrefix = {'j', 'u', 'n', 'k'};
  const std::vector<uint8_t> image = bytesOf(saved);
  withPrefix.insert(withPrefix.end(), image.begin(), image.end());
  vsthost::MemoryStream* s = streamWith(withPrefix);
  // Skips the four bytes of the prefix. Loading must start here; reading from the beginning would
  // meet the prefix instead of an image.
  s->SetPosition(4);
  // Emptied so that the check below cannot succeed on the old text.
  proc->text = "";
  ASSERT_EQ(call::componentSetState(h, s->stream()), abi::kResultOk);
  EXPECT_EQ(proc->text, "positioned");
}

// A host stream that hands out at most three bytes per read and takes at
// most three per write.
struct TrickleStream {
  // Must stay the first member: the callbacks receive the address of this base and cast it
  // straight to TrickleStream.
  abi::IBStream base{&table()};
  std::vector<uint8_t> bytes;
  size_t position = 0;
  static const abi::IBStreamVtbl& table() {
    // The order of the entries is the interface's slot order. The first three are null, so saving
    // and loading must get by without calling them; the rest are read, write, seek and tell.
    static const abi::IBStreamVtbl t = {
        nullptr,
        nullptr,
        nullptr,
        +[](void* self, void* buffer, int32_t n, int32_t* read) -> abi::tresult {
          auto* s = static_cast<TrickleStream*>(self);
          // The smallest of the request, three and what is left. Ten bytes come out as 3, 3, 3, 1
          // and then 0, so the end shows as a successful read of nothing. The subtraction is
          // unsigned, so position must not lie beyond the end.
          const size_t count = std::min({static_cast<size_t>(n), size_t{3}, s->bytes.size() - s->position});
          std::memcpy(buffer, s->bytes.data() + s->position, count);
          s->position += count;
          if (read != nullptr) *read = static_cast<int32_t>(count);
          return abi::kResultOk;
        },
        +[](void* self, void* buffer, int32_t n, int32_t* written) -> abi::tresult {
          auto* s = static_cast<TrickleStream*>(self);
          // Takes three bytes at most and still reports success, so the caller can notice the
          // shortfall only from the written count.
          const int32_t count = std::min(n, 3);
          s->bytes.insert(s->bytes.end(), static_cast<uint8_t*>(buffer),
                          static_cast<uint8_t*>(buffer) + count);
          if (written != nullptr) *written = count;
          return abi::kResultOk;
        },
        +[](void* self, int64_t pos, int32_t mode, int64_t* result) -> abi::tresult {
          auto* s = static_cast<TrickleStream*>(self);
          // Mode 0 counts from the start, 1 from the current position, and any other value from
          // the end.
          const int64_t from = mode == 0   ? 0
                               : mode == 1 ? static_cast<int64_t>(s->position)
                                           : static_cast<int64_t>(s->bytes.size());
          s->position = static_cast<size_t>(from + pos);
          if (result != nullptr) *result = from + pos;
          return abi::kResultOk;
        },
        +[](void* self, int64_t* pos) -> abi::tresult {
          *pos = static_cast<int64_t>(static_cast<TrickleStream*>(self)->position);
          return abi::kResultOk;
        },
    };
    return t;
  }
};

// Short reads and short writes are treated differently. Loading keeps reading until it has the
// whole image, while saving fails as soon as the host takes less than it was offered.
TEST_F(StateTest, ChunkedHostStreams) {
  proc->text = "trickled through a narrow stream";
  vsthost::MemoryStream* reference = stream();
  ASSERT_EQ(call::componentGetState(h, reference->stream()), abi::kResultOk);
  TrickleStream out;
  const abi::tresult written = call::componentGetState(h, &out.base);
  TrickleStream in;
  // Filled from the ordinary stream, because the narrow one does not hold a complete image.
  in.bytes = bytesOf(reference);
  proc->text = "";
  ASSERT_EQ(call::componentSetState(h, &in.base), abi::kResultOk);
  EXPECT_EQ(proc->text, "trickled through a narrow stream");
  // A host that writes less than asked is a short write, not success.
  EXPECT_EQ(written, abi::kResultFalse);
}

TEST_F(StateTest, BadStreamsAndImages) {
  EXPECT_EQ(call::componentSetState(h, nullptr), abi::kResultFalse);
  EXPECT_EQ(call::componentGetState(h, nullptr), abi::kResultFalse);
  EXPECT_EQ(call::editControllerSetState(h, nullptr), abi::kResultFalse);
  // A table with every slot null: the bridge has to look at a slot before calling it.
  abi::IBStreamVtbl empty{};
  abi::IBStream noSlots{&empty};
  EXPECT_EQ(call::componentSetState(h, &noSlots), abi::kResultFalse);
  EXPECT_EQ(call::componentGetState(h, &noSlots), abi::kResultFalse);

  // Neither unrelated bytes nor an empty stream is an acceptable image. An empty one does not mean
  // "use the defaults".
  vsthost::MemoryStream* garbage = streamWith({'n', 'o', 't', ' ', 's', 't', 'a', 't', 'e'});
  EXPECT_EQ(call::componentSetState(h, garbage->stream()), abi::kResultFalse);
  vsthost::MemoryStream* nothing = stream();
  EXPECT_EQ(call::componentSetState(h, nothing->stream()), abi::kResultFalse);
  EXPECT_EQ(proc->text, "initial script") << "a refused image changes nothing";
}

TEST_F(StateTest, ALoadThatChangesTheLatencyNotifiesTheHostOnce) {
  // A local that dies before the fixture's component, so the component has to let go of it at the
  // end of this test.
  FakeHandler handler;
  ASSERT_EQ(call::editControllerSetComponentHandler(h, handler.get()), abi::kResultOk);
  // At 1.0 the latency is 64. The image is saved there and A goes back to 0, so the first load
  // moves the latency from 0 to 64.
  ASSERT_EQ(call::editControllerSetParamNormalized(h, kParamA, 1.0), abi::kResultOk);
  vsthost::MemoryStream* high = stream();
  ASSERT_EQ(call::componentGetState(h, high->stream()), abi::kResultOk);
  ASSERT_EQ(call::editControllerSetParamNormalized(h, kParamA, 0.0), abi::kResultOk);

  vsthost::MemoryStream* s = streamWith(bytesOf(high));
  ASSERT_EQ(call::componentSetState(h, s->stream()), abi::kResultOk);
  // A single restart request, from the load; the parameter changes made before it sent none. The
  // second load goes from 64 to 64 and adds nothing.
  EXPECT_THAT(handler.restarts, ::testing::ElementsAre(8));
  vsthost::MemoryStream* same = streamWith(bytesOf(high));
  ASSERT_EQ(call::componentSetState(h, same->stream()), abi::kResultOk);
  EXPECT_THAT(handler.restarts, ::testing::ElementsAre(8)) << "unchanged latency: no notification";

  // The notifier handed to the processor at creation reaches the host too.
  ASSERT_TRUE(proc->notifier);
  // Called directly, the notifier reports to the host without a comparison of old and new latency,
  // hence the second 8.
  proc->notifier();
  EXPECT_THAT(handler.restarts, ::testing::ElementsAre(8, 8));
  component->release();  // before the handler goes
}

class EditorStateProcessor : public RecordingProcessor, public plugin::EditorStateProvider {
 public:
  // One read with room for four bytes while SaveEditorState writes three, so an extra byte behind
  // them would show up in loaded. The bytes are recorded even when the load is told to fail.
  base::Error LoadEditorState(base::Reader& reader) override {
    uint8_t b[4] = {};
    const base::IoResult r = reader.Read(b);
    loaded.assign(b, b + r.count);
    return fail ? base::Error::New("bad editor state") : base::Error();
  }
  base::Error SaveEditorState(base::Writer& writer) override {
    const uint8_t b[3] = {'e', 'd', 't'};
    return writer.Write(b).error;
  }
  std::vector<uint8_t> loaded;
  bool fail = false;
};

// With an editor-state provider the controller's state is exactly the provider's three bytes, with
// nothing added around them, and not the component's image.
TEST(EditorStateTest, TheControllerStateGoesToTheProvider) {
  EditorStateProcessor* proc = nullptr;
  HostComponent c([&] {
    auto p = std::make_unique<EditorStateProcessor>();
    proc = p.get();
    return p;
  });
  vsthost::MemoryStream outStream;
  vsthost::MemoryStream* out = &outStream;
  ASSERT_EQ(call::editControllerGetState(c.object, out->stream()), abi::kResultOk);
  EXPECT_EQ(bytesOf(out), (std::vector<uint8_t>{'e', 'd', 't'}));
  out->SetPosition(0);
  ASSERT_EQ(call::editControllerSetState(c.object, out->stream()), abi::kResultOk);
  EXPECT_EQ(proc->loaded, (std::vector<uint8_t>{'e', 'd', 't'}));
  proc->fail = true;
  // Rewound so that the failure comes from the provider and not from a stream already at its end.
  out->SetPosition(0);
  EXPECT_EQ(call::editControllerSetState(c.object, out->stream()), abi::kResultFalse);
  EXPECT_EQ(call::editControllerGetState(c.object, nullptr), abi::kResultFalse);
  EXPECT_EQ(call::editControllerSetState(c.object, nullptr), abi::kResultFalse);
}

}  // namespace
}  // namespace hosttest
