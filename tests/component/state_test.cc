// State transfer through host streams, the editor-state hook, latency
// notification after a load, and the in-memory stream.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "base/io.h"
#include "component/fakes.h"
#include "component/host_component.h"
#include "vsthost/memory_stream.h"

namespace componenttest {
namespace {

// Keeps a text as its custom state; its latency follows parameter A.
class StatefulProcessor : public RecordingProcessor,
                          public plugin::StatefulProcessor,
                          public plugin::LatencyChangeProcessor {
 public:
  // Collects the custom state in pieces of at most 16 bytes, so a longer text needs several reads.
  // The text is replaced only after the loop has ended.
  base::Error LoadCustomState(base::Reader& reader) override {
    std::vector<uint8_t> all;
    uint8_t buffer[16];
    while (true) {
      const base::IoResult r = reader.Read(buffer);
      // Appended before the error is looked at, so bytes delivered together with an error are
      // kept.
      all.insert(all.end(), buffer, buffer + r.count);
      // Either an error or an empty read ends the loop, and the method itself still returns
      // success.
      if (r.error || r.count == 0) break;
    }
    text.assign(all.begin(), all.end());
    return base::Error();
  }
  base::Error SaveCustomState(base::Writer& writer) override {
    return writer.Write({reinterpret_cast<const uint8_t*>(text.data()), text.size()}).error;
  }
  // Kept so that a test can call it later, in place of a processor announcing a latency change by
  // itself.
  void SetLatencyChangeNotifier(std::function<void()> notify) override { notifier = std::move(notify); }
  // Latency is 64 samples only when A lies above 0.5; exactly 0.5 or a missing parameter gives 0.
  // Setting A to 1.0 or 0.0 is thus enough to switch it.
  int32_t GetLatencySamples() override { return registry.GetNormalized(kParamA).value_or(0) > 0.5 ? 64 : 0; }

  std::string text = "initial script";
  std::function<void()> notifier;
};

// Copies the whole content whatever the stream position, so a saved image can be put into a new
// stream that starts at its beginning.
std::vector<uint8_t> BytesOf(const vsthost::MemoryStream* s) { return s->Bytes(); }

class StateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    component_ = std::make_unique<HostComponent>([this] {
      auto p = std::make_unique<StatefulProcessor>();
      // Borrowed: the component owns the processor once the lambda has returned it.
      proc_ = p.get();
      return p;
    });
    h_ = component_->object;
  }
  vsthost::MemoryStream* Stream() { return StreamWith({}); }
  // The fixture owns the stream. Since the vector holds pointers, streams returned earlier stay
  // valid when more are added.
  vsthost::MemoryStream* StreamWith(const std::vector<uint8_t>& bytes) {
    streams_.push_back(std::make_unique<vsthost::MemoryStream>(bytes));
    return streams_.back().get();
  }

  StatefulProcessor* proc_ = nullptr;
  std::unique_ptr<HostComponent> component_;
  tavrok::component::ComponentObject* h_ = nullptr;
  std::vector<std::unique_ptr<vsthost::MemoryStream>> streams_;
};

TEST_F(StateTest, RoundTrip) {
  // 0.25 and 0.75 are exact in binary, so the restored value can be compared without a tolerance.
  ASSERT_EQ(call::EditControllerSetParamNormalized(h_, kParamB, 0.25), abi::kResultOk);
  proc_->text = "saved script";
  vsthost::MemoryStream* saved = Stream();
  ASSERT_EQ(call::ComponentGetState(h_, saved->Stream()), abi::kResultOk);

  // Both the parameter and the text are changed after saving, so neither check can pass unless the
  // load restores it.
  ASSERT_EQ(call::EditControllerSetParamNormalized(h_, kParamB, 0.75), abi::kResultOk);
  proc_->text = "changed";
  // The saved stream stands at its end after writing, hence a fresh one with the same bytes.
  vsthost::MemoryStream* restore = StreamWith(BytesOf(saved));
  ASSERT_EQ(call::ComponentSetState(h_, restore->Stream()), abi::kResultOk);
  EXPECT_EQ(call::EditControllerGetParamNormalized(h_, kParamB), 0.25);
  EXPECT_EQ(proc_->text, "saved script");

  // Without an editor state the controller's state is the same image.
  vsthost::MemoryStream* controller = Stream();
  ASSERT_EQ(call::EditControllerGetState(h_, controller->Stream()), abi::kResultOk);
  EXPECT_EQ(BytesOf(controller), BytesOf(saved));
  proc_->text = "changed again";
  vsthost::MemoryStream* again = StreamWith(BytesOf(saved));
  ASSERT_EQ(call::EditControllerSetState(h_, again->Stream()), abi::kResultOk);
  EXPECT_EQ(proc_->text, "saved script");
}

TEST_F(StateTest, ReadsFromTheStreamPosition) {
  vsthost::MemoryStream* saved = Stream();
  proc_->text = "positioned";
  ASSERT_EQ(call::ComponentGetState(h_, saved->Stream()), abi::kResultOk);
  std::vector<uint8_t> with_prefix = {'j', 'u', 'n', 'k'};
  const std::vector<uint8_t> image = BytesOf(saved);
  // Four bytes that are not part of the state come first, so the image starts at offset 4. A load
  // that rewound the stream would meet them and fail.
  with_prefix.insert(with_prefix.end(), image.begin(), image.end());
  vsthost::MemoryStream* s = StreamWith(with_prefix);
  s->SetPosition(4);
  // Cleared so that the expected text can only come from the load.
  proc_->text = "";
  ASSERT_EQ(call::ComponentSetState(h_, s->Stream()), abi::kResultOk);
  EXPECT_EQ(proc_->text, "positioned");
}

// A host stream that hands out at most three bytes per read and takes at
// most three per write.
struct TrickleStream {
  // Has to stay the first member: the component gets a pointer to it, and the callbacks cast that
  // same address back to the whole TrickleStream.
  abi::IBStream base{&Table()};
  std::vector<uint8_t> bytes;
  size_t position = 0;
  static const abi::IBStreamVtbl& Table() {
    // The three empty slots are those for interface queries and reference counting, so the
    // component must use this stream without calling them.
    static const abi::IBStreamVtbl kT = {
        nullptr,
        nullptr,
        nullptr,
        +[](void* self, void* buffer, int32_t n, int32_t* read) -> abi::tresult {
          auto* s = static_cast<TrickleStream*>(self);
          // Takes the smallest of the request, 3 and what is left. Ten bytes come out as 3, 3, 3
          // and 1, and after that the call still succeeds with a count of 0, which is how the end
          // is signalled.
          const size_t count = std::min({static_cast<size_t>(n), size_t{3}, s->bytes.size() - s->position});
          std::memcpy(buffer, s->bytes.data() + s->position, count);
          s->position += count;
          if (read != nullptr) *read = static_cast<int32_t>(count);
          return abi::kResultOk;
        },
        +[](void* self, void* buffer, int32_t n, int32_t* written) -> abi::tresult {
          auto* s = static_cast<TrickleStream*>(self);
          // Accepts up to three bytes, appends them at the end and reports the true count with a
          // success code, so a caller notices the shortfall only by comparing counts.
          const int32_t count = std::min(n, 3);
          s->bytes.insert(s->bytes.end(), static_cast<uint8_t*>(buffer),
                          static_cast<uint8_t*>(buffer) + count);
          if (written != nullptr) *written = count;
          return abi::kResultOk;
        },
        +[](void* self, int64_t pos, int32_t mode, int64_t* result) -> abi::tresult {
          auto* s = static_cast<TrickleStream*>(self);
          // Mode 0 counts from the start, 1 from the current position and anything else from the
          // end.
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
    return kT;
  }
};

TEST_F(StateTest, ChunkedHostStreams) {
  proc_->text = "trickled through a narrow stream";
  vsthost::MemoryStream* reference = Stream();
  ASSERT_EQ(call::ComponentGetState(h_, reference->Stream()), abi::kResultOk);
  TrickleStream out;
  // The result is kept and checked at the end. Short reads are repeated until the image is
  // complete, whereas a short write makes the save fail.
  const abi::tresult written = call::ComponentGetState(h_, &out.base);
  TrickleStream in;
  // Loads the image from the ordinary stream, because the one written through the narrow stream
  // was reported as failed.
  in.bytes = BytesOf(reference);
  proc_->text = "";
  ASSERT_EQ(call::ComponentSetState(h_, &in.base), abi::kResultOk);
  EXPECT_EQ(proc_->text, "trickled through a narrow stream");
  // A host that writes less than asked is a short write, not success.
  EXPECT_EQ(written, abi::kResultFalse);
}

TEST_F(StateTest, BadStreamsAndImages) {
  EXPECT_EQ(call::ComponentSetState(h_, nullptr), abi::kResultFalse);
  EXPECT_EQ(call::ComponentGetState(h_, nullptr), abi::kResultFalse);
  EXPECT_EQ(call::EditControllerSetState(h_, nullptr), abi::kResultFalse);
  // A table whose slots are all null. The component has to refuse such a stream without calling
  // through it.
  abi::IBStreamVtbl empty{};
  abi::IBStream no_slots{&empty};
  EXPECT_EQ(call::ComponentSetState(h_, &no_slots), abi::kResultFalse);
  EXPECT_EQ(call::ComponentGetState(h_, &no_slots), abi::kResultFalse);

  vsthost::MemoryStream* garbage = StreamWith({'n', 'o', 't', ' ', 's', 't', 'a', 't', 'e'});
  EXPECT_EQ(call::ComponentSetState(h_, garbage->Stream()), abi::kResultFalse);
  vsthost::MemoryStream* nothing = Stream();
  EXPECT_EQ(call::ComponentSetState(h_, nothing->Stream()), abi::kResultFalse);
  EXPECT_EQ(proc_->text, "initial script") << "a refused image changes nothing";
}

TEST_F(StateTest, ALoadThatChangesTheLatencyNotifiesTheHostOnce) {
  FakeHandler handler;
  ASSERT_EQ(call::EditControllerSetComponentHandler(h_, handler.Get()), abi::kResultOk);
  // Puts the latency at 64 for the saved image; setting A back to 0.0 below returns it to 0, so
  // loading that image is a real change.
  ASSERT_EQ(call::EditControllerSetParamNormalized(h_, kParamA, 1.0), abi::kResultOk);
  vsthost::MemoryStream* high = Stream();
  ASSERT_EQ(call::ComponentGetState(h_, high->Stream()), abi::kResultOk);
  ASSERT_EQ(call::EditControllerSetParamNormalized(h_, kParamA, 0.0), abi::kResultOk);

  vsthost::MemoryStream* s = StreamWith(BytesOf(high));
  ASSERT_EQ(call::ComponentSetState(h_, s->Stream()), abi::kResultOk);
  // One entry in total: the two parameter edits above sent nothing, and the load sent the latency
  // flag 8 once.
  EXPECT_THAT(handler.restarts, ::testing::ElementsAre(8));
  vsthost::MemoryStream* same = StreamWith(BytesOf(high));
  ASSERT_EQ(call::ComponentSetState(h_, same->Stream()), abi::kResultOk);
  EXPECT_THAT(handler.restarts, ::testing::ElementsAre(8)) << "unchanged latency: no notification";

  // The notifier handed to the processor at creation reaches the host too.
  ASSERT_TRUE(proc_->notifier);
  // A direct call reaches the host although the latency is still 64, so this path does not compare
  // values as a load does.
  proc_->notifier();
  EXPECT_THAT(handler.restarts, ::testing::ElementsAre(8, 8));
  // The handler is local to this test, while component_ belongs to the fixture and would otherwise
  // outlive it.
  component_->Release();  // before the handler goes
}

class EditorStateProcessor : public RecordingProcessor, public plugin::EditorStateProvider {
 public:
  base::Error LoadEditorState(base::Reader& reader) override {
    // One byte larger than the three that are saved, so an extra byte in front of or behind them
    // would show up in the result.
    uint8_t b[4] = {};
    const base::IoResult r = reader.Read(b);
    // The bytes are recorded even when the method goes on to report a failure.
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

TEST(EditorStateTest, TheControllerStateGoesToTheProvider) {
  EditorStateProcessor* proc = nullptr;
  HostComponent c([&] {
    auto p = std::make_unique<EditorStateProcessor>();
    proc = p.get();
    return p;
  });
  vsthost::MemoryStream out_stream;
  vsthost::MemoryStream* out = &out_stream;
  ASSERT_EQ(call::EditControllerGetState(c.object, out->Stream()), abi::kResultOk);
  // The stream holds the provider's three bytes and nothing else, unlike the full image written
  // when there is no provider.
  EXPECT_EQ(BytesOf(out), (std::vector<uint8_t>{'e', 'd', 't'}));
  out->SetPosition(0);
  ASSERT_EQ(call::EditControllerSetState(c.object, out->Stream()), abi::kResultOk);
  EXPECT_EQ(proc->loaded, (std::vector<uint8_t>{'e', 'd', 't'}));
  proc->fail = true;
  // The earlier load moved the position, so the stream is rewound and the failure can only come
  // from the provider's own error.
  out->SetPosition(0);
  EXPECT_EQ(call::EditControllerSetState(c.object, out->Stream()), abi::kResultFalse);
  EXPECT_EQ(call::EditControllerGetState(c.object, nullptr), abi::kResultFalse);
  EXPECT_EQ(call::EditControllerSetState(c.object, nullptr), abi::kResultFalse);
}

}  // namespace
}  // namespace componenttest
