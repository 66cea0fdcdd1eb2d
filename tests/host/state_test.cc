// State transfer through host streams, the editor-state hook, latency
// notification after a load, and the in-memory stream.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "base/io.h"
#include "host/fakes.h"
#include "host/host_component.h"
#include "host/memory_stream.h"

namespace hosttest {
namespace {

using tavrok::host::memStream;
using tavrok::host::memStreamNew;
using tavrok::host::memStreamRead;
using tavrok::host::memStreamRelease;
using tavrok::host::memStreamSeek;
using tavrok::host::memStreamTell;
using tavrok::host::memStreamWrite;

// Keeps a text as its custom state; its latency follows parameter A.
class StatefulProcessor : public RecordingProcessor,
                          public plugin::StatefulProcessor,
                          public plugin::LatencyChangeProcessor {
 public:
  base::Error LoadCustomState(base::Reader& reader) override {
    std::vector<uint8_t> all;
    uint8_t buffer[16];
    while (true) {
      const base::IoResult r = reader.Read(buffer);
      all.insert(all.end(), buffer, buffer + r.count);
      if (r.error || r.count == 0) break;
    }
    text.assign(all.begin(), all.end());
    return base::Error();
  }
  base::Error SaveCustomState(base::Writer& writer) override {
    return writer.Write({reinterpret_cast<const uint8_t*>(text.data()), text.size()}).error;
  }
  void SetLatencyChangeNotifier(std::function<void()> notify) override { notifier = std::move(notify); }
  int32_t GetLatencySamples() override { return registry.GetNormalized(kParamA).value_or(0) > 0.5 ? 64 : 0; }

  std::string text = "initial script";
  std::function<void()> notifier;
};

std::vector<uint8_t> bytesOf(const memStream* s) { return {s->data, s->data + s->size}; }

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
  void TearDown() override {
    for (memStream* s : streams) memStreamRelease(s);
  }
  memStream* stream(bool seekable = true) {
    streams.push_back(memStreamNew(seekable));
    return streams.back();
  }
  memStream* streamWith(const std::vector<uint8_t>& bytes) {
    memStream* s = stream();
    std::vector<uint8_t> copy = bytes;
    memStreamWrite(s, copy.data(), static_cast<int32_t>(copy.size()), nullptr);
    memStreamSeek(s, 0, 0, nullptr);
    return s;
  }

  StatefulProcessor* proc = nullptr;
  std::unique_ptr<HostComponent> component;
  tavrok::host::ComponentObject* h = nullptr;
  std::vector<memStream*> streams;
};

TEST_F(StateTest, RoundTrip) {
  ASSERT_EQ(call::editControllerSetParamNormalized(h, kParamB, 0.25), abi::kResultOk);
  proc->text = "saved script";
  memStream* saved = stream();
  ASSERT_EQ(call::componentGetState(h, &saved->base), abi::kResultOk);

  ASSERT_EQ(call::editControllerSetParamNormalized(h, kParamB, 0.75), abi::kResultOk);
  proc->text = "changed";
  memStream* restore = streamWith(bytesOf(saved));
  ASSERT_EQ(call::componentSetState(h, &restore->base), abi::kResultOk);
  EXPECT_EQ(call::editControllerGetParamNormalized(h, kParamB), 0.25);
  EXPECT_EQ(proc->text, "saved script");

  // Without an editor state the controller's state is the same image.
  memStream* controller = stream();
  ASSERT_EQ(call::editControllerGetState(h, &controller->base), abi::kResultOk);
  EXPECT_EQ(bytesOf(controller), bytesOf(saved));
  proc->text = "changed again";
  memStream* again = streamWith(bytesOf(saved));
  ASSERT_EQ(call::editControllerSetState(h, &again->base), abi::kResultOk);
  EXPECT_EQ(proc->text, "saved script");
}

TEST_F(StateTest, ReadsFromTheStreamPosition) {
  memStream* saved = stream();
  proc->text = "positioned";
  ASSERT_EQ(call::componentGetState(h, &saved->base), abi::kResultOk);
  std::vector<uint8_t> withPrefix = {'j', 'u', 'n', 'k'};
  const std::vector<uint8_t> image = bytesOf(saved);
  withPrefix.insert(withPrefix.end(), image.begin(), image.end());
  memStream* s = streamWith(withPrefix);
  memStreamSeek(s, 4, 0, nullptr);
  proc->text = "";
  ASSERT_EQ(call::componentSetState(h, &s->base), abi::kResultOk);
  EXPECT_EQ(proc->text, "positioned");
}

// A host stream that hands out at most three bytes per read and takes at
// most three per write.
struct TrickleStream {
  abi::IBStream base{&table()};
  std::vector<uint8_t> bytes;
  size_t position = 0;
  static const abi::IBStreamVtbl& table() {
    static const abi::IBStreamVtbl t = {
        nullptr,
        nullptr,
        nullptr,
        +[](void* self, void* buffer, int32_t n, int32_t* read) -> abi::tresult {
          auto* s = static_cast<TrickleStream*>(self);
          const size_t count = std::min({static_cast<size_t>(n), size_t{3}, s->bytes.size() - s->position});
          std::memcpy(buffer, s->bytes.data() + s->position, count);
          s->position += count;
          if (read != nullptr) *read = static_cast<int32_t>(count);
          return abi::kResultOk;
        },
        +[](void* self, void* buffer, int32_t n, int32_t* written) -> abi::tresult {
          auto* s = static_cast<TrickleStream*>(self);
          const int32_t count = std::min(n, 3);
          s->bytes.insert(s->bytes.end(), static_cast<uint8_t*>(buffer),
                          static_cast<uint8_t*>(buffer) + count);
          if (written != nullptr) *written = count;
          return abi::kResultOk;
        },
        +[](void* self, int64_t pos, int32_t mode, int64_t* result) -> abi::tresult {
          auto* s = static_cast<TrickleStream*>(self);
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

TEST_F(StateTest, ChunkedHostStreams) {
  proc->text = "trickled through a narrow stream";
  memStream* reference = stream();
  ASSERT_EQ(call::componentGetState(h, &reference->base), abi::kResultOk);
  TrickleStream out;
  const abi::tresult written = call::componentGetState(h, &out.base);
  TrickleStream in;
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
  abi::IBStreamVtbl empty{};
  abi::IBStream noSlots{&empty};
  EXPECT_EQ(call::componentSetState(h, &noSlots), abi::kResultFalse);
  EXPECT_EQ(call::componentGetState(h, &noSlots), abi::kResultFalse);

  memStream* garbage = streamWith({'n', 'o', 't', ' ', 's', 't', 'a', 't', 'e'});
  EXPECT_EQ(call::componentSetState(h, &garbage->base), abi::kResultFalse);
  memStream* nothing = stream();
  EXPECT_EQ(call::componentSetState(h, &nothing->base), abi::kResultFalse);
  EXPECT_EQ(proc->text, "initial script") << "a refused image changes nothing";
}

TEST_F(StateTest, ALoadThatChangesTheLatencyNotifiesTheHostOnce) {
  FakeHandler handler;
  ASSERT_EQ(call::editControllerSetComponentHandler(h, handler.get()), abi::kResultOk);
  ASSERT_EQ(call::editControllerSetParamNormalized(h, kParamA, 1.0), abi::kResultOk);
  memStream* high = stream();
  ASSERT_EQ(call::componentGetState(h, &high->base), abi::kResultOk);
  ASSERT_EQ(call::editControllerSetParamNormalized(h, kParamA, 0.0), abi::kResultOk);

  memStream* s = streamWith(bytesOf(high));
  ASSERT_EQ(call::componentSetState(h, &s->base), abi::kResultOk);
  EXPECT_THAT(handler.restarts, ::testing::ElementsAre(8));
  memStream* same = streamWith(bytesOf(high));
  ASSERT_EQ(call::componentSetState(h, &same->base), abi::kResultOk);
  EXPECT_THAT(handler.restarts, ::testing::ElementsAre(8)) << "unchanged latency: no notification";

  // The notifier handed to the processor at creation reaches the host too.
  ASSERT_TRUE(proc->notifier);
  proc->notifier();
  EXPECT_THAT(handler.restarts, ::testing::ElementsAre(8, 8));
  component->release();  // before the handler goes
}

class EditorStateProcessor : public RecordingProcessor, public plugin::EditorStateProvider {
 public:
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

TEST(EditorStateTest, TheControllerStateGoesToTheProvider) {
  EditorStateProcessor* proc = nullptr;
  HostComponent c([&] {
    auto p = std::make_unique<EditorStateProcessor>();
    proc = p.get();
    return p;
  });
  memStream* out = memStreamNew(true);
  ASSERT_EQ(call::editControllerGetState(c.object, &out->base), abi::kResultOk);
  EXPECT_EQ(bytesOf(out), (std::vector<uint8_t>{'e', 'd', 't'}));
  memStreamSeek(out, 0, 0, nullptr);
  ASSERT_EQ(call::editControllerSetState(c.object, &out->base), abi::kResultOk);
  EXPECT_EQ(proc->loaded, (std::vector<uint8_t>{'e', 'd', 't'}));
  proc->fail = true;
  memStreamSeek(out, 0, 0, nullptr);
  EXPECT_EQ(call::editControllerSetState(c.object, &out->base), abi::kResultFalse);
  EXPECT_EQ(call::editControllerGetState(c.object, nullptr), abi::kResultFalse);
  EXPECT_EQ(call::editControllerSetState(c.object, nullptr), abi::kResultFalse);
  memStreamRelease(out);
}

TEST(MemoryStreamTest, GrowsSeeksAndTells) {
  memStream* s = memStreamNew(true);
  std::vector<uint8_t> hundred(100, 7);
  int32_t written = 0;
  ASSERT_EQ(memStreamWrite(s, hundred.data(), 100, &written), abi::kResultOk);
  EXPECT_EQ(written, 100);
  EXPECT_EQ(s->capacity, 128);
  EXPECT_EQ(s->size, 100);
  int64_t position = 0;
  ASSERT_EQ(memStreamSeek(s, -10, 2, &position), abi::kResultOk);
  EXPECT_EQ(position, 90);
  uint8_t buffer[64];
  int32_t read = 0;
  ASSERT_EQ(memStreamRead(s, buffer, 64, &read), abi::kResultOk);
  EXPECT_EQ(read, 10);
  ASSERT_EQ(memStreamRead(s, buffer, 64, &read), abi::kResultOk);
  EXPECT_EQ(read, 0);

  // A write past the end leaves zeros in the gap.
  ASSERT_EQ(memStreamSeek(s, 200, 0, nullptr), abi::kResultOk);
  uint8_t one = 1;
  ASSERT_EQ(memStreamWrite(s, &one, 1, nullptr), abi::kResultOk);
  EXPECT_EQ(s->size, 201);
  EXPECT_EQ(s->capacity, 256);
  EXPECT_EQ(s->data[150], 0);
  ASSERT_EQ(memStreamTell(s, &position), abi::kResultOk);
  EXPECT_EQ(position, 201);

  struct Case {
    const char* what;
    abi::tresult answer;
    abi::tresult expected;
  };
  const Case cases[] = {
      {"negative read size", memStreamRead(s, buffer, -1, nullptr), abi::kInvalidArgument},
      {"null read buffer", memStreamRead(s, nullptr, 4, nullptr), abi::kInvalidArgument},
      {"null write buffer", memStreamWrite(s, nullptr, 4, nullptr), abi::kInvalidArgument},
      {"null stream", memStreamRead(nullptr, buffer, 4, nullptr), abi::kInvalidArgument},
      {"unknown seek mode", memStreamSeek(s, 0, 3, nullptr), abi::kInvalidArgument},
      {"seek before start", memStreamSeek(s, -1, 0, nullptr), abi::kInvalidArgument},
      {"seek overflow", memStreamSeek(s, std::numeric_limits<int64_t>::max(), 2, nullptr),
       abi::kInvalidArgument},
      {"tell into null", memStreamTell(s, nullptr), abi::kInvalidArgument},
      {"empty write", memStreamWrite(s, nullptr, 0, nullptr), abi::kResultOk},
  };
  for (const Case& c : cases) EXPECT_EQ(c.answer, c.expected) << c.what;

  // An absurd position cannot make the stream grow without bound.
  ASSERT_EQ(memStreamSeek(s, int64_t{1} << 50, 0, nullptr), abi::kResultOk);
  EXPECT_EQ(memStreamWrite(s, &one, 1, nullptr), abi::kOutOfMemory);
  memStreamRelease(s);

  memStream* plain = memStreamNew(false);
  EXPECT_EQ(memStreamTell(plain, &position), abi::kNotImplemented);
  EXPECT_EQ(memStreamSeek(plain, 0, 0, nullptr), abi::kNotImplemented);
  EXPECT_EQ(tavrok::host::memStreamAddRef(plain), 2u);
  EXPECT_EQ(memStreamRelease(plain), 1u);
  EXPECT_EQ(memStreamRelease(plain), 0u);
}

TEST(MemoryStreamTest, QueryInterface) {
  memStream* s = memStreamNew(true);
  void* obj = &obj;
  EXPECT_EQ(tavrok::host::memStreamQueryInterface(s, abi::iid::IBStream.data(), &obj), abi::kResultOk);
  EXPECT_EQ(obj, s);
  EXPECT_EQ(s->refCount, 2);
  EXPECT_EQ(tavrok::host::memStreamQueryInterface(s, abi::iid::IComponent.data(), &obj), abi::kNoInterface);
  EXPECT_EQ(obj, nullptr);
  EXPECT_EQ(tavrok::host::memStreamQueryInterface(s, abi::iid::IBStream.data(), nullptr),
            abi::kInvalidArgument);
  memStreamRelease(s);
  memStreamRelease(s);
}

}  // namespace
}  // namespace hosttest
