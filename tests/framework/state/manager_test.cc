/*
 * Pins the byte format and the failure rules of the state Manager. A stream holds a magic, a
 * version, a count, that many id and value records, a marker and, if the marker is 1, custom data,
 * which version 2 precedes with its length. Save writes these one after another; Load reads and
 * checks the stream, then runs the custom loader, then applies the values. A load that fails on
 * the way leaves the parameters untouched, except that custom data without a loader is reported
 * after the values are applied.
 */
#include "framework/state/manager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "base/format.h"
#include "base/io.h"
#include "framework/param/builder.h"
#include "framework/state/errors.h"

namespace tavrok::state {
namespace {

using Bytes = std::vector<uint8_t>;

std::shared_ptr<param::Parameter> MakeParam(uint32_t id, double normalized) {
  std::shared_ptr<param::Parameter> p = param::New(id, base::Sprintf("p%d", id)).TryBuild().param;
  p->SetNormalized(normalized);
  return p;
}

// Little-endian stream assembly for hand-made inputs.
struct StreamBuilder {
  // Each method appends to this and returns the builder for chaining. The builder is usually a
  // temporary, so the bytes must be copied or compared within the same expression.
  Bytes bytes;
  StreamBuilder& Raw(std::string_view text) {
    bytes.insert(bytes.end(), text.begin(), text.end());
    return *this;
  }
  StreamBuilder& U32(uint32_t v) {
    uint8_t b[4];
    base::PutU32(b, v);
    bytes.insert(bytes.end(), b, b + 4);
    return *this;
  }
  StreamBuilder& U64(uint64_t v) {
    uint8_t b[8];
    base::PutU64(b, v);
    bytes.insert(bytes.end(), b, b + 8);
    return *this;
  }
  // Passes on the exact bit pattern, so NaN, infinities and values such as 0.1 reach the stream
  // unchanged.
  StreamBuilder& F64(double v) { return U64(std::bit_cast<uint64_t>(v)); }
  StreamBuilder& Record(uint32_t id, double v) { return U32(id).F64(v); }
  // 6 + 4 + 4 = 14 bytes. The count is not tied to the records that follow, which lets a test
  // build streams that contradict themselves.
  StreamBuilder& Header(uint32_t version, uint32_t count) { return Raw("TAVROK").U32(version).U32(count); }
};

// Fails its `fail_at`-th write (counting from 1), passing the others through.
class FailingWriter final : public base::Writer {
 public:
  explicit FailingWriter(int fail_at, bool silent_short = false)
      : fail_at_(fail_at), silent_short_(silent_short) {}
  base::IoResult Write(std::span<const uint8_t> buffer) override {
    if (++calls == fail_at_) {
      // Reports half the bytes as taken and no error: for the 6-byte magic that is 3. The caller
      // can notice this from the count alone.
      if (silent_short_) return {buffer.size() / 2, base::Error()};
      return {0, kBroken};
    }
    bytes.insert(bytes.end(), buffer.begin(), buffer.end());
    return {buffer.size(), base::Error()};
  }
  // Shared by all writers, so a test can look for this very error inside the wrapped one that Save
  // returns.
  static inline const base::Error kBroken = base::Error::New("disk full");
  Bytes bytes;
  int calls = 0;

 private:
  int fail_at_;
  bool silent_short_;
};

// Produces `prefix`, then `zeros` zero bytes, without holding them.
class ZeroTailReader final : public base::Reader {
 public:
  ZeroTailReader(Bytes prefix, uint64_t zeros) : prefix_(std::move(prefix)), zeros_(zeros) {}
  base::IoResult Read(std::span<uint8_t> buffer) override {
    // Comes before the end check, so a read of no bytes succeeds even when nothing is left.
    if (buffer.empty()) return {};
    if (at_ < prefix_.size()) {
      // A read stops at the end of the prefix and may return less than was asked for; the zeros
      // begin with the next call.
      size_t n = std::min(buffer.size(), prefix_.size() - at_);
      std::memcpy(buffer.data(), prefix_.data() + at_, n);
      at_ += n;
      return {n, base::Error()};
    }
    if (zeros_ == 0) return {0, base::err_end_of_data};
    // The minimum is taken in 64 bits and narrowed afterwards, so a large remainder is not cut off
    // first.
    size_t n = static_cast<size_t>(std::min<uint64_t>(buffer.size(), zeros_));
    std::memset(buffer.data(), 0, n);
    zeros_ -= n;
    return {n, base::Error()};
  }

 private:
  Bytes prefix_;
  size_t at_ = 0;
  uint64_t zeros_;
};

TEST(ManagerSaveTest, EmptyRegistryWithoutCustomSaveIs18Bytes) {
  param::Registry registry;
  base::MemoryWriter out;
  ASSERT_FALSE(Manager(&registry).Save(out));
  // Magic 6, version 4, count 4 and marker 4 make 18. Without a custom saver the marker is 0 and
  // no length follows.
  EXPECT_EQ(out.Bytes(), StreamBuilder().Header(2, 0).U32(0).bytes);
  EXPECT_EQ(out.Bytes().size(), 18u);
}

TEST(ManagerSaveTest, OneParameterAndAnEightByteChunkIs46Bytes) {
  param::Registry registry;
  ASSERT_FALSE(registry.Add({MakeParam(7, 0.25)}));
  Manager m(&registry, [](base::Writer& w) {
    const uint8_t chunk[] = {'Q', 'N', 'L', '1', 0, 0, 0, 0};
    return w.Write(chunk).error;
  });
  base::MemoryWriter out;
  ASSERT_FALSE(m.Save(out));
  // 14 bytes of header, 12 for the record, 4 for the marker, 8 for the length and 8 of custom data
  // make 46. Numbers are little-endian, so 0.25, which is 0x3FD0000000000000, ends in D0 3F.
  const Bytes want = {
      'T',  'A',  'V',  'R',  'O',  'K',               // magic
      0x02, 0x00, 0x00, 0x00,                          // version
      0x01, 0x00, 0x00, 0x00,                          // count
      0x07, 0x00, 0x00, 0x00,                          // id
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xD0, 0x3F,  // 0.25
      0x01, 0x00, 0x00, 0x00,                          // marker
      0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // length
      'Q',  'N',  'L',  '1',  0x00, 0x00, 0x00, 0x00,  // custom data
  };
  EXPECT_EQ(out.Bytes(), want);
  EXPECT_EQ(want.size(), 46u);
}

TEST(ManagerSaveTest, RecordsFollowRegistrationOrderWithExactValueBits) {
  param::Registry registry;
  // Id 30 is registered before 10 and must stay first, so records are not sorted by id. 0.1 has no
  // exact binary form, so comparing bytes would reveal any conversion on the way.
  ASSERT_FALSE(registry.Add({MakeParam(30, 1.0), MakeParam(10, 0.1)}));
  base::MemoryWriter out;
  ASSERT_FALSE(Manager(&registry).Save(out));
  EXPECT_EQ(out.Bytes(), StreamBuilder().Header(2, 2).Record(30, 1.0).Record(10, 0.1).U32(0).bytes);
}

TEST(ManagerSaveTest, EveryWriteNamesItsStep) {
  struct Case {
    int fail_at;
    const char* want;
  };
  // With one parameter and custom data, Save makes eight writes, and the position of the failing
  // one decides the message. The error text names the parameter id where one is involved.
  const Case cases[] = {
      {1, "write state header: disk full"},        {2, "write state version: disk full"},
      {3, "write parameter count: disk full"},     {4, "write parameter 7 id: disk full"},
      {5, "write parameter 7 value: disk full"},   {6, "write custom state marker: disk full"},
      {7, "write custom state length: disk full"}, {8, "write custom state: disk full"},
  };
  param::Registry registry;
  ASSERT_FALSE(registry.Add({MakeParam(7, 0.5)}));
  Manager m(&registry, [](base::Writer& w) {
    const uint8_t chunk[] = {1, 2, 3};
    return w.Write(chunk).error;
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fail_at);
    // A new writer restarts the count at 1 for each case, while the manager is reused.
    FailingWriter w(c.fail_at);
    base::Error err = m.Save(w);
    EXPECT_EQ(err.Message(), c.want);
    // The step name is wrapped around the cause, and Is still finds the original error beneath it.
    EXPECT_TRUE(err.Is(FailingWriter::kBroken));
  }
}

TEST(ManagerSaveTest, AWriterThatSilentlyTakesLessFailsTheSave) {
  param::Registry registry;
  // Half of the 6-byte magic is taken without an error, so Save has to compare the count itself
  // and supply the short-write error.
  FailingWriter w(1, /*silent_short=*/true);
  base::Error err = Manager(&registry).Save(w);
  EXPECT_EQ(err.Message(), "write state header: short write");
  EXPECT_TRUE(err.Is(base::err_short_write));
}

TEST(ManagerSaveTest, CustomSaveErrorStopsBeforeTheMarker) {
  param::Registry registry;
  ASSERT_FALSE(registry.Add({MakeParam(7, 0.5)}));
  const base::Error boom = base::Error::New("boom");
  Manager m(&registry, [&](base::Writer& w) {
    // These two bytes must not show up in the output: the custom saver writes to a buffer of its
    // own, whose length has to be known before the data can follow it.
    const uint8_t partial[] = {9, 9};
    (void)w.Write(partial);
    return boom;
  });
  // Far more writes than Save makes here, so the writer does not fail and serves as a record of
  // what was written.
  FailingWriter w(100);
  base::Error err = m.Save(w);
  EXPECT_EQ(err.Message(), "save custom state: boom");
  EXPECT_TRUE(err.Is(boom));
  // The stream ends after the record. The custom saver runs before the marker is written, so its
  // failure leaves no marker that promises data.
  EXPECT_EQ(w.bytes, StreamBuilder().Header(2, 1).Record(7, 0.5).bytes);
}

TEST(ManagerTest, NoRegistry) {
  Manager m(nullptr);
  base::MemoryWriter out;
  // Refused before the first write, as the empty output below shows.
  EXPECT_EQ(m.Save(out), err_null_registry);
  EXPECT_TRUE(out.Bytes().empty());
  // A well-formed stream, so the missing registry is the one thing left to complain about.
  const Bytes stream = StreamBuilder().Header(2, 0).U32(0).bytes;
  base::MemoryReader in(stream);
  EXPECT_EQ(m.Load(in), err_null_registry);
  EXPECT_EQ(err_null_registry.Message(), "state manager requires a parameter registry");
}

// Two registered parameters at 0.5; streams set them to other values so that
// any premature apply shows.
class ManagerLoadTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(registry_.Add({a_, b_})); }

  base::Error Load(const Bytes& stream, bool with_loader = true) {
    // A new manager for each call over the shared registry, so a loader set by one call does not
    // carry over to the next.
    Manager m(&registry_);
    if (with_loader) {
      m.SetCustomLoad([this](base::Reader& r, std::span<StateValue>) {
        // Counted before reading, so a loader that is called and then fails is still noticed.
        ++loader_calls_;
        uint8_t buf[4];
        // Fills all four bytes or fails: EOF if none were there, unexpected EOF if the data ended
        // partway.
        if (base::Error err = base::ReadFull(r, buf)) return base::Errorf("chunk: %w", err);
        loaded_.assign(buf, buf + 4);
        return base::Error();
      });
    }
    base::MemoryReader in(stream);
    return m.Load(in);
  }

  void ExpectUntouched() {
    EXPECT_EQ(a_->GetNormalized(), 0.5);
    EXPECT_EQ(b_->GetNormalized(), 0.5);
  }

  std::shared_ptr<param::Parameter> a_ = MakeParam(1, 0.5);
  std::shared_ptr<param::Parameter> b_ = MakeParam(2, 0.5);
  param::Registry registry_;
  int loader_calls_ = 0;
  Bytes loaded_;
};

// header(14) record 1 (12) record 2 (12) marker(4) length(8) data(4) = 54 bytes.
Bytes ValidStream() {
  return StreamBuilder().Header(2, 2).Record(1, 0.25).Record(2, 0.75).U32(1).U64(4).Raw("abcd").bytes;
}

TEST_F(ManagerLoadTest, AppliesEverythingAfterAFullRead) {
  ASSERT_FALSE(Load(ValidStream()));
  EXPECT_EQ(a_->GetNormalized(), 0.25);
  EXPECT_EQ(b_->GetNormalized(), 0.75);
  EXPECT_EQ(loaded_, (Bytes{'a', 'b', 'c', 'd'}));
}

TEST_F(ManagerLoadTest, TruncationsNameTheStepAndApplyNothing) {
  struct Case {
    size_t keep;
    bool with_loader;
    const char* want;
    const base::Error* cause;
  };
  // A cut on a field's edge gives EOF, a cut inside a field unexpected EOF. Keeping 14 bytes
  // leaves the header whole, so the first id is missing; at 18 the id has been read and the
  // message can name parameter 1. The marker starts at 38, the length at 42 and the data at 50.
  // Without a loader the last step is called skip instead of read.
  const Case cases[] = {
      {0, true, "read state header: EOF", &base::err_end_of_data},
      {3, true, "read state header: unexpected EOF", &base::err_unexpected_end},
      {6, true, "read state version: EOF", &base::err_end_of_data},
      {8, true, "read state version: unexpected EOF", &base::err_unexpected_end},
      {10, true, "read parameter count: EOF", &base::err_end_of_data},
      {13, true, "read parameter count: unexpected EOF", &base::err_unexpected_end},
      {14, true, "read parameter id: EOF", &base::err_end_of_data},
      {16, true, "read parameter id: unexpected EOF", &base::err_unexpected_end},
      {18, true, "read parameter 1 value: EOF", &base::err_end_of_data},
      {25, true, "read parameter 1 value: unexpected EOF", &base::err_unexpected_end},
      {26, true, "read parameter id: EOF", &base::err_end_of_data},
      {34, true, "read parameter 2 value: unexpected EOF", &base::err_unexpected_end},
      {38, true, "read custom state marker: EOF", &base::err_end_of_data},
      {40, true, "read custom state marker: unexpected EOF", &base::err_unexpected_end},
      {42, true, "read custom state length: EOF", &base::err_end_of_data},
      {49, true, "read custom state length: unexpected EOF", &base::err_unexpected_end},
      {50, true, "read custom state: EOF", &base::err_end_of_data},
      {53, true, "read custom state: unexpected EOF", &base::err_unexpected_end},
      {50, false, "skip custom state: EOF", &base::err_end_of_data},
      {52, false, "skip custom state: unexpected EOF", &base::err_unexpected_end},
  };
  const Bytes full = ValidStream();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    base::Error err = Load(Bytes(full.begin(), full.begin() + static_cast<ptrdiff_t>(c.keep)), c.with_loader);
    EXPECT_EQ(err.Message(), c.want);
    // The cause matters as well as the text, because callers can tell the two kinds of end apart
    // by it.
    EXPECT_TRUE(err.Is(*c.cause));
    ExpectUntouched();
  }
  // The custom data is read whole before the loader sees it: a truncated
  // block never reaches it.
  EXPECT_EQ(loader_calls_, 0);
}

TEST_F(ManagerLoadTest, BadFieldsNameTheFaultAndApplyNothing) {
  struct Case {
    Bytes stream;
    const char* want;
    const base::Error* sentinel;
  };
  const base::Error* format = &err_invalid_format;
  const base::Error* version = &err_unsupported_version;
  // The count is read as signed 32 bits, so 0xFFFFFFFF is reported as -1, while the version is
  // unsigned and prints as 4294967295. The length limit is 64 MiB, 67108864 bytes. It is checked
  // before any data is read: these streams stop right after the length and still get the limit
  // error, not EOF.
  const Case cases[] = {
      {StreamBuilder().Raw("TAVROX").U32(2).U32(0).U32(0).bytes, "invalid state format: bad magic header",
       format},
      {StreamBuilder().Raw("tavrok").U32(2).U32(0).U32(0).bytes, "invalid state format: bad magic header",
       format},
      {StreamBuilder().Header(0, 0).U32(0).bytes, "unsupported state version: 0 (supported: 1..2)", version},
      {StreamBuilder().Header(3, 0).U32(0).bytes, "unsupported state version: 3 (supported: 1..2)", version},
      {StreamBuilder().Header(0xFFFFFFFF, 0).bytes, "unsupported state version: 4294967295 (supported: 1..2)",
       version},
      {StreamBuilder().Header(2, 0xFFFFFFFF).bytes, "invalid state format: negative parameter count -1",
       format},
      {StreamBuilder().Header(2, 0x80000000).bytes,
       "invalid state format: negative parameter count -2147483648", format},
      {StreamBuilder().Header(2, 1).Record(1, 0.25).U32(1).U64(67108865).bytes,
       "invalid state format: custom state length 67108865 exceeds limit 67108864", format},
      {StreamBuilder().Header(2, 1).Record(1, 0.25).U32(1).U64(~uint64_t{0}).bytes,
       "invalid state format: custom state length 18446744073709551615 exceeds limit 67108864", format},
  };
  // The header, count and length rules must not depend on whether a loader is registered.
  for (bool with_loader : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.want);
      base::Error err = Load(c.stream, with_loader);
      EXPECT_EQ(err.Message(), c.want);
      EXPECT_TRUE(err.Is(*c.sentinel));
      ExpectUntouched();
    }
  }
  EXPECT_EQ(loader_calls_, 0);
}

TEST_F(ManagerLoadTest, LoaderErrorIsWrappedAndAppliesNothing) {
  // Version 2 with a 2-byte block: the loader wants 4 and runs short inside it.
  base::Error err = Load(StreamBuilder().Header(2, 1).Record(1, 0.25).U32(1).U64(2).Raw("ab").bytes);
  // Load puts its own step in front of the loader's message and keeps the cause reachable. The
  // value 0.25 had already been read, yet it is not applied.
  EXPECT_EQ(err.Message(), "load custom state: chunk: unexpected EOF");
  EXPECT_TRUE(err.Is(base::err_unexpected_end));
  ExpectUntouched();
  // Version 1: the loader reads the rest of the stream.
  err = Load(StreamBuilder().Header(1, 1).Record(1, 0.25).U32(1).bytes);
  // Nothing is left after the marker, so the loader's read finds no byte at all and reports EOF
  // where the short block gave unexpected EOF.
  EXPECT_EQ(err.Message(), "load custom state: chunk: EOF");
  ExpectUntouched();
}

TEST_F(ManagerLoadTest, ATruncatedBlockNeverReachesTheLoaderEvenWhenItsRecordIsWhole) {
  // The loader needs 4 bytes and they are there, but the block claims 10. Had
  // the loader run, it would have taken its record and the load would still
  // fail, with the processor changed behind a failed load.
  base::Error err = Load(StreamBuilder().Header(2, 1).Record(1, 0.25).U32(1).U64(10).Raw("abcd").bytes);
  EXPECT_EQ(err.Message(), "read custom state: unexpected EOF");
  EXPECT_EQ(loader_calls_, 0);
  ExpectUntouched();
}

TEST_F(ManagerLoadTest, UnknownIdsAreSkipped) {
  ASSERT_FALSE(
      Load(StreamBuilder().Header(2, 3).Record(99, 0.1).Record(2, 0.75).Record(7, 0.9).U32(0).bytes));
  // Parameter 1 has no record in this stream and keeps its value; a load does not reset what the
  // stream leaves out.
  EXPECT_EQ(a_->GetNormalized(), 0.5);
  EXPECT_EQ(b_->GetNormalized(), 0.75);
}

TEST_F(ManagerLoadTest, ValuesApplyInStreamOrder) {
  // The records run against the registration order and are matched by id. Their values, 0.0 and
  // 1.0, are the two ends of the accepted range and both pass.
  ASSERT_FALSE(Load(StreamBuilder().Header(2, 2).Record(2, 0.0).Record(1, 1.0).U32(0).bytes));
  EXPECT_EQ(a_->GetNormalized(), 1.0);
  EXPECT_EQ(b_->GetNormalized(), 0.0);
}

// No saver writes these; each one means that the stream was not read as it
// was written (a count or a length off by some bytes), so applying what it
// seems to say would install a misread state.
TEST_F(ManagerLoadTest, AStreamThatIsNotWholeIsRefusedAndAppliesNothing) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    Bytes stream;
    const char* want;
  };
  // Duplicates and bad values are refused for unknown ids too, since either shows a misread
  // stream. The marker has to be 0 or 1. In the last case the stray record's id 0 is taken as
  // marker 0, so the state ends there and the 24 bytes behind it count as surplus.
  const Case cases[] = {
      {StreamBuilder().Header(2, 3).Record(1, 0.1).Record(2, 0.2).Record(1, 0.3).U32(0).bytes,
       "invalid state format: parameter 1 appears twice"},
      // An unknown id is skipped, but not twice either.
      {StreamBuilder().Header(2, 2).Record(9, 0.1).Record(9, 0.2).U32(0).bytes,
       "invalid state format: parameter 9 appears twice"},
      {StreamBuilder().Header(2, 1).Record(1, 7.0).U32(0).bytes,
       "invalid state format: parameter 1 value 7 is outside 0..1"},
      {StreamBuilder().Header(2, 1).Record(2, -0.25).U32(0).bytes,
       "invalid state format: parameter 2 value -0.25 is outside 0..1"},
      {StreamBuilder().Header(2, 1).Record(1, nan).U32(0).bytes,
       "invalid state format: parameter 1 value NaN is outside 0..1"},
      {StreamBuilder().Header(2, 1).Record(9, inf).U32(0).bytes,
       "invalid state format: parameter 9 value +Inf is outside 0..1"},
      {StreamBuilder().Header(2, 0).U32(7).U64(4).Raw("abcd").bytes,
       "invalid state format: custom state marker 7"},
      {StreamBuilder().Header(2, 1).Record(1, 0.25).U32(0).Raw("x").bytes,
       "invalid state format: data after the end of the state"},
      {StreamBuilder().Header(1, 1).Record(1, 0.25).U32(0).U32(0).bytes,
       "invalid state format: data after the end of the state"},
      {StreamBuilder().Header(2, 0).U32(1).U64(3).Raw("xyzTRAILING").bytes,
       "invalid state format: data after the end of the state"},
      // The parameter count one short: the last record's id is read as the
      // marker (1), its value as the length (0) of an empty custom block.
      {StreamBuilder().Header(2, 1).Record(1, 0.25).Record(1, 0.0).U32(1).U64(4).Raw("abcd").bytes,
       "invalid state format: data after the end of the state"},
      {StreamBuilder().Header(2, 1).Record(1, 0.25).Record(0, 0.0).U32(1).U64(4).Raw("abcd").bytes,
       "invalid state format: data after the end of the state"},
  };
  for (bool with_loader : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.want);
      base::Error err = Load(c.stream, with_loader);
      EXPECT_EQ(err.Message(), c.want);
      EXPECT_TRUE(err.Is(err_invalid_format));
      ExpectUntouched();
    }
  }
  // Surplus data is found before the loader runs, so even a block that looks complete, such as
  // "xyz", is not handed over.
  EXPECT_EQ(loader_calls_, 0);
}

TEST_F(ManagerLoadTest, TheLoaderTakesTheValuesItAppliesItself) {
  Manager m(&registry_, {}, [&](base::Reader& r, std::span<StateValue> values) {
    // Three records but two values: id 7 is not registered and is left out of what the loader
    // sees.
    EXPECT_EQ(values.size(), 2u);
    for (StateValue& v : values) {
      if (v.id != 2) continue;
      // Applied with the custom data, say, to a value of another scale.
      b_->SetNormalized(v.normalized / 2);
      // Load applies the values after the loader returns and passes over those marked taken.
      // Without the mark, 0.75 would overwrite the 0.375 set here.
      v.taken = true;
    }
    return base::DiscardAll(r);
  });
  const Bytes stream = StreamBuilder()
                           .Header(2, 3)
                           .Record(1, 0.25)
                           .Record(7, 0.5)
                           .Record(2, 0.75)
                           .U32(1)
                           .U64(2)
                           .Raw("ab")
                           .bytes;
  base::MemoryReader in(stream);
  ASSERT_FALSE(m.Load(in));
  EXPECT_EQ(a_->GetNormalized(), 0.25);
  EXPECT_EQ(b_->GetNormalized(), 0.375);
}

TEST_F(ManagerLoadTest, PartOfTheCustomBlockLeftUnreadIsSkipped) {
  ASSERT_FALSE(Load(StreamBuilder().Header(2, 1).Record(1, 0.25).U32(1).U64(10).Raw("abcdEFGHIJ").bytes));
  // The block holds ten bytes and the loader takes four. The other six belong to the block, so
  // they are passed over and not reported as data after the end.
  EXPECT_EQ(loaded_, (Bytes{'a', 'b', 'c', 'd'}));
  EXPECT_EQ(a_->GetNormalized(), 0.25);
}

TEST_F(ManagerLoadTest, LoaderSeesOnlyItsBlock) {
  Bytes seen;
  Manager m(&registry_, {}, [&](base::Reader& r, std::span<StateValue>) {
    uint8_t buf[16];
    for (;;) {
      base::IoResult res = r.Read(buf);
      // The bytes are kept before the error is looked at, so a read that delivers data together
      // with the end loses nothing.
      seen.insert(seen.end(), buf, buf + res.count);
      // Running into the end of the block is the normal way out of this loop, so it is not
      // returned as a failure.
      if (res.error || res.count == 0) return base::Error();
    }
  });
  const Bytes stream = StreamBuilder().Header(2, 0).U32(1).U64(3).Raw("xyz").bytes;
  base::MemoryReader in(stream);
  ASSERT_FALSE(m.Load(in));
  EXPECT_EQ(seen, (Bytes{'x', 'y', 'z'}));
}

TEST_F(ManagerLoadTest, CustomDataWithoutLoaderStillAppliesValues) {
  for (uint32_t version : {1u, 2u}) {
    SCOPED_TRACE(version);
    // The first pass leaves 0.25 behind; without this reset the second would pass even if it
    // applied nothing.
    a_->SetNormalized(0.5);
    StreamBuilder s;
    s.Header(version, 1).Record(1, 0.25).U32(1);
    // Version 1 has no length field, and its custom data follows the marker directly.
    if (version == 2) s.U64(4);
    s.Raw("abcd");
    base::Error err = Load(s.bytes, /*with_loader=*/false);
    // Compared directly, not through Is: the error comes back unwrapped. Unlike the other load
    // errors it does not mean that nothing was applied, so a caller can treat the parameters as
    // restored.
    EXPECT_EQ(err, err_no_custom_loader);
    EXPECT_EQ(err.Message(), "state contains custom data but no custom load function is registered");
    EXPECT_EQ(a_->GetNormalized(), 0.25);
  }
}

TEST_F(ManagerLoadTest, Version1CustomDataRunsToTheEnd) {
  ASSERT_FALSE(Load(StreamBuilder().Header(1, 2).Record(2, 0.75).Record(1, 0.25).U32(1).Raw("wxyz").bytes));
  // Without a length in the stream, the loader is given what remains after the marker.
  EXPECT_EQ(loaded_, (Bytes{'w', 'x', 'y', 'z'}));
  EXPECT_EQ(a_->GetNormalized(), 0.25);
  EXPECT_EQ(b_->GetNormalized(), 0.75);
}

TEST_F(ManagerLoadTest, MarkerZeroEndsTheStreamInBothVersions) {
  for (uint32_t version : {1u, 2u}) {
    // No length follows marker 0 in version 2 either; a parser that expected one would fail here
    // with EOF.
    ASSERT_FALSE(Load(StreamBuilder().Header(version, 1).Record(2, 0.125).U32(0).bytes));
    EXPECT_EQ(b_->GetNormalized(), 0.125);
  }
  EXPECT_EQ(loader_calls_, 0);
}

TEST(ManagerLimitTest, ACustomBlockOfExactlyTheLimitIsAccepted) {
  param::Registry registry;
  // The limit itself is allowed, and one byte more is refused in the test of bad fields above. The
  // reader makes up the 64 MiB as it goes, so the stream need not be held in memory.
  ZeroTailReader in(StreamBuilder().Header(2, 0).U32(1).U64(kMaxCustomLength).bytes, kMaxCustomLength);
  // This error is the expected outcome: it shows that the length was accepted and the block passed
  // over, and that only the loader was missing.
  EXPECT_EQ(Manager(&registry).Load(in), err_no_custom_loader);
}

TEST(ManagerRoundTripTest, SaveThenLoadRestoresValuesAndCustomData) {
  param::Registry source;
  ASSERT_FALSE(source.Add({MakeParam(3, 0.3), MakeParam(4, 0.4)}));
  const Bytes blob = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  Manager saver(&source, [&](base::Writer& w) { return w.Write(blob).error; });
  base::MemoryWriter out;
  ASSERT_FALSE(saver.Save(out));

  param::Registry target;
  auto p3 = MakeParam(3, 0.0);
  auto p4 = MakeParam(4, 0.0);
  // Registered in the opposite order to the source, so a load that matched by position would swap
  // the two values.
  ASSERT_FALSE(target.Add({p4, p3}));
  Bytes got;
  Manager loader(&target, {}, [&](base::Reader& r, std::span<StateValue>) {
    // ReadFull fills exactly the space it is given, so the buffer needs its final size beforehand.
    got.resize(blob.size());
    return base::ReadFull(r, got);
  });
  base::MemoryReader in(out.Bytes());
  ASSERT_FALSE(loader.Load(in));
  // Exact comparison is right here, because the stream carries the bits of the double and not a
  // rounded text form.
  EXPECT_EQ(p3->GetNormalized(), 0.3);
  EXPECT_EQ(p4->GetNormalized(), 0.4);
  EXPECT_EQ(got, blob);
}

}  // namespace
}  // namespace tavrok::state
