/*
 * Pins the rules of the byte readers and writers, above all which error the end of data gives. An
 * end before the first byte is err_end_of_data, and an end after some bytes of a fixed request is
 * err_unexpected_end. ScriptedReader replays awkward results for ReadFull and DiscardAll, while
 * MemoryReader supplies the plain cases. Test data counts up from 0, so lost or repeated bytes
 * show in a comparison.
 */
#include "base/io.h"

#include <gtest/gtest.h>

#include <deque>
#include <numeric>
#include <vector>

namespace base {
namespace {

// Hands out scripted read results one per call, to drive the loops through
// short reads, errors that come with data and readers that stall.
class ScriptedReader final : public Reader {
 public:
  // Both fields may be set at once: a reader can deliver its last bytes together with the end.
  struct Step {
    size_t count;
    Error error;
  };
  explicit ScriptedReader(std::vector<Step> steps) : steps_(steps.begin(), steps.end()) {}

  // Each call uses up one whole step, even when the buffer is smaller than its count; the rest is
  // not kept for the next call. Once the script has run out, every call reports the end of the
  // data.
  IoResult Read(std::span<uint8_t> buffer) override {
    ++calls;
    if (steps_.empty()) return {0, err_end_of_data};
    Step s = steps_.front();
    steps_.pop_front();
    size_t n = std::min(s.count, buffer.size());
    // The numbering runs on across calls, so steps of 1, 2 and 1 bytes fill a buffer with 0, 1, 2,
    // 3, the same as Bytes(4).
    for (size_t i = 0; i < n; ++i) buffer[i] = next_++;
    return {n, s.error};
  }

  int calls = 0;

 private:
  std::deque<Step> steps_;
  uint8_t next_ = 0;
};

// Values wrap after 255, so the byte at index 299 is 43.
std::vector<uint8_t> Bytes(size_t n) {
  std::vector<uint8_t> v(n);
  std::iota(v.begin(), v.end(), uint8_t{0});
  return v;
}

TEST(ReadFullTest, Outcomes) {
  const Error failure = Error::New("device gone");
  struct ReadCase {
    const char* name;
    std::vector<ScriptedReader::Step> steps;
    size_t want;
    Error expected;
  };
  // A full buffer wins over an end that arrives with it. A read of 0 bytes without an error is
  // treated as the end, so 2 bytes and then a stall give err_unexpected_end, and a stall at the
  // start gives err_end_of_data.
  const ReadCase cases[] = {
      {"ShortReadsAddUp", {{1, {}}, {2, {}}, {1, {}}}, 4, Error()},
      {"DataWithEndIsEnough", {{4, err_end_of_data}}, 4, Error()},
      {"EndBeforeAnything", {{0, err_end_of_data}}, 4, err_end_of_data},
      {"EndPartWay", {{3, {}}, {0, err_end_of_data}}, 4, err_unexpected_end},
      {"EndWithPartialData", {{2, err_end_of_data}}, 4, err_unexpected_end},
      {"ReaderErrorPassesThrough", {{1, {}}, {0, failure}}, 4, failure},
      {"StalledReaderEndsInsteadOfLooping", {{2, {}}, {0, {}}}, 4, err_unexpected_end},
      {"StalledAtStart", {{0, {}}}, 4, err_end_of_data},
      {"NothingWantedReadsNothing", {}, 0, Error()},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedReader reader(c.steps);
    std::vector<uint8_t> buffer(c.want);
    Error err = ReadFull(reader, buffer);
    EXPECT_TRUE(err == c.expected) << err.Message();
    // After a failure the buffer may be partly filled, so its content is compared only on success.
    if (!c.expected) {
      EXPECT_EQ(buffer, Bytes(c.want));
    }
  }
}

TEST(DiscardTest, DropsAcrossScratchChunks) {
  std::vector<uint8_t> data = Bytes(250);
  data.resize(10000, 7);
  // A marker right behind the 10000 bytes to drop. Dropping one too few would read a 7 instead,
  // and one too many would leave nothing to read.
  data.push_back(99);
  MemoryReader reader(data);
  EXPECT_FALSE(Discard(reader, 10000));
  uint8_t last = 0;
  EXPECT_FALSE(ReadFull(reader, std::span<uint8_t>(&last, 1)));
  EXPECT_EQ(last, 99);
}

TEST(DiscardTest, EndOfDataErrors) {
  std::vector<uint8_t> data = Bytes(5000);
  {
    MemoryReader reader(data);
    EXPECT_TRUE(Discard(reader, 6000) == err_unexpected_end);
  }
  {
    // The end falls exactly on a chunk boundary, after some bytes were dropped.
    std::vector<uint8_t> chunk = Bytes(4096);
    MemoryReader reader(chunk);
    // The second chunk starts with no data at all, yet 4096 bytes are already gone, so the verdict
    // must rest on the whole request and not on the current chunk.
    EXPECT_TRUE(Discard(reader, 8192) == err_unexpected_end);
  }
  {
    std::vector<uint8_t> none;
    MemoryReader reader(none);
    EXPECT_TRUE(Discard(reader, 1) == err_end_of_data);
    // Dropping nothing succeeds even on an empty reader.
    EXPECT_FALSE(Discard(reader, 0));
  }
}

TEST(DiscardAllTest, ReadsToTheEndOrFails) {
  std::vector<uint8_t> data = Bytes(9000);
  MemoryReader reader(data);
  // Here the end of the data is the goal and so no error; other errors pass through, as the
  // scripted reader shows below.
  EXPECT_FALSE(DiscardAll(reader));
  EXPECT_EQ(reader.Remaining(), 0u);
  const Error failure = Error::New("bad sector");
  ScriptedReader failing({{3, {}}, {0, failure}});
  EXPECT_TRUE(DiscardAll(failing) == failure);
}

TEST(MemoryReaderTest, ReadsInPiecesThenReportsEnd) {
  std::vector<uint8_t> data = Bytes(5);
  MemoryReader reader(data);
  uint8_t buffer[3];
  IoResult r = reader.Read(buffer);
  EXPECT_EQ(r.count, 3u);
  EXPECT_FALSE(r.error);
  r = reader.Read(buffer);
  EXPECT_EQ(r.count, 2u);
  // The second read delivers the values 3 and 4 at the front of the buffer.
  EXPECT_EQ(buffer[1], 4);
  r = reader.Read(buffer);
  EXPECT_EQ(r.count, 0u);
  EXPECT_TRUE(r.error == err_end_of_data);
  // An empty request is never the end.
  r = reader.Read(std::span<uint8_t>());
  EXPECT_EQ(r.count, 0u);
  EXPECT_FALSE(r.error);
}

TEST(LimitedReaderTest, StopsAtTheLimit) {
  std::vector<uint8_t> data = Bytes(10);
  MemoryReader inner(data);
  LimitedReader limited(inner, 4);
  uint8_t buffer[8];
  IoResult r = limited.Read(buffer);
  EXPECT_EQ(r.count, 4u);
  EXPECT_EQ(limited.Remaining(), 0u);
  r = limited.Read(buffer);
  EXPECT_EQ(r.count, 0u);
  EXPECT_TRUE(r.error == err_end_of_data);
  // The limited reader takes no more than its limit from the inner one, so the other 6 bytes
  // remain for whoever reads next.
  EXPECT_EQ(inner.Remaining(), 6u);
}

TEST(LimitedReaderTest, InnerEndComesFirst) {
  std::vector<uint8_t> data = Bytes(2);
  MemoryReader inner(data);
  LimitedReader limited(inner, 100);
  std::vector<uint8_t> buffer(5);
  EXPECT_TRUE(ReadFull(limited, buffer) == err_unexpected_end);
  // The limit falls by the bytes delivered, not by those asked for: 100 - 2 = 98.
  EXPECT_EQ(limited.Remaining(), 98u);
}

TEST(MemoryWriterTest, AppendsEverything) {
  MemoryWriter writer;
  std::vector<uint8_t> a = Bytes(3);
  EXPECT_EQ(writer.Write(a).count, 3u);
  // Writing the same 3 bytes again must append, giving 6.
  EXPECT_EQ(writer.Write(a).count, 3u);
  EXPECT_EQ(writer.Bytes().size(), 6u);
  std::vector<uint8_t> taken = writer.Take();
  EXPECT_EQ(taken.size(), 6u);
}

TEST(LittleEndianTest, RoundTripsAndByteOrder) {
  uint8_t buffer[8];
  // All bytes differ, so a wrong order cannot pass: the lowest, 0x44, comes first.
  PutU32(buffer, 0x11223344u);
  EXPECT_EQ(buffer[0], 0x44);
  EXPECT_EQ(buffer[3], 0x11);
  EXPECT_EQ(GetU32(buffer), 0x11223344u);
  // The top bit is set, so sign extension while the bytes are put together would show.
  PutU64(buffer, 0x8877665544332211ull);
  EXPECT_EQ(buffer[0], 0x11);
  EXPECT_EQ(buffer[7], 0x88);
  EXPECT_EQ(GetU64(buffer), 0x8877665544332211ull);
}

}  // namespace
}  // namespace base
