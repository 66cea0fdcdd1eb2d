// State through host streams: what getState writes, what setState restores
// in a fresh instance, and the streams and images it must refuse.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <set>

#include "base/io.h"
#include "integration/bundle.h"
#include "vsthost/state_image.h"

namespace quirnel::integration {
namespace {

std::string ScriptIn(const std::vector<uint8_t>& state) {
  auto image = vsthost::DecodeStateImage(state);
  if (!image) return "<" + image.error().Message() + ">";
  if (!image->custom) return "<no custom data>";
  auto source = vsthost::DecodeScriptChunk(*image->custom);
  return source ? *source : "<" + source.error().Message() + ">";
}

TEST(StateTest, FreshInstanceSavesItsProgramAndNoScript) {
  auto instance = NewInitializedInstance();
  ASSERT_TRUE(instance);
  const std::vector<uint8_t> state = GetComponentState(*instance);
  // The 32 unused script slots at 0, bypass off, the program at 0, an
  // empty chunk.
  vsthost::StateImage expected;
  for (uint32_t id = 1; id <= 33; ++id) expected.parameters.push_back({id, 0.0});
  expected.parameters.push_back({0, 0.0});
  expected.custom = vsthost::ScriptChunk("");
  EXPECT_EQ(state, vsthost::EncodeStateImage(expected));
  EXPECT_EQ(state.size(), 14u + 34u * 12u + 12u + 8u);
}

TEST(StateTest, SavedScriptRestoresInAFreshInstanceWithTheSameOutput) {
  const Stereo input{Signal(1200, 11), Signal(1200, 12)};
  auto first = NewInitializedInstance();
  ASSERT_TRUE(first);
  ASSERT_EQ(SetComponentState(*first, vsthost::ScriptState(DefaultScript())), abi::kResultOk);
  const std::vector<uint8_t> saved = GetComponentState(*first);
  EXPECT_EQ(ScriptIn(saved), DefaultScript());
  Stereo first_output;
  {
    vsthost::Processing processing(*first);
    ASSERT_FALSE(processing.Start(48000, 256));
    first_output = RunBlocks(processing, input, 256);
  }

  auto second = NewInitializedInstance();
  ASSERT_TRUE(second);
  ASSERT_EQ(SetComponentState(*second, saved), abi::kResultOk);
  EXPECT_EQ(GetComponentState(*second), saved);
  vsthost::Processing processing(*second);
  ASSERT_FALSE(processing.Start(48000, 256));
  const Stereo second_output = RunBlocks(processing, input, 256);
  EXPECT_EQ(second_output.left, first_output.left);
  EXPECT_EQ(second_output.right, first_output.right);
  EXPECT_NE(second_output.left, input.left);  // the script ran
}

TEST(StateTest, ControllerStateIsACopyOfTheComponentState) {
  auto instance = NewInitializedInstance();
  ASSERT_TRUE(instance);
  ASSERT_EQ(SetComponentState(*instance, vsthost::ScriptState(DefaultScript())), abi::kResultOk);
  abi::IEditController* e = instance->Controller();
  vsthost::MemoryStream controller_state;
  ASSERT_EQ(e->vtbl->getState(e, controller_state.Stream()), abi::kResultOk);
  EXPECT_EQ(controller_state.Bytes(), GetComponentState(*instance));

  // A host restoring a project applies the same image three ways.
  auto restored = NewInitializedInstance();
  ASSERT_TRUE(restored);
  abi::IEditController* re = restored->Controller();
  vsthost::MemoryStream component_copy(controller_state.Bytes());
  EXPECT_EQ(re->vtbl->setComponentState(re, component_copy.Stream()), abi::kResultOk);
  vsthost::MemoryStream controller_copy(controller_state.Bytes());
  EXPECT_EQ(re->vtbl->setState(re, controller_copy.Stream()), abi::kResultOk);
  EXPECT_EQ(ScriptIn(GetComponentState(*restored)), DefaultScript());
}

TEST(StateTest, OddButValidHostStreamsAreRead) {
  const std::vector<uint8_t> image = vsthost::ScriptState(DefaultScript());
  struct Case {
    const char* name;
    vsthost::MemoryStreamOptions options;
  };
  vsthost::MemoryStreamOptions chunked;
  chunked.max_read_chunk = 7;
  vsthost::MemoryStreamOptions unseekable;
  unseekable.fail_seeks = unseekable.fail_tells = true;
  // (A stream that can neither seek nor tell and also delivers short reads
  // is read only up to its first short read, so it is left out here.)
  for (const Case& c : {Case{"reads in 7-byte pieces", chunked}, Case{"cannot seek or tell", unseekable}}) {
    SCOPED_TRACE(c.name);
    auto instance = NewInitializedInstance();
    ASSERT_TRUE(instance);
    vsthost::MemoryStream stream(image, c.options);
    abi::IComponent* component = instance->Component();
    EXPECT_EQ(component->vtbl->setState(component, stream.Stream()), abi::kResultOk);
    EXPECT_EQ(ScriptIn(GetComponentState(*instance)), DefaultScript());
    EXPECT_EQ(stream.Refs().Count(), 1);
  }
}

TEST(StateTest, StateStartsAtTheStreamsPosition) {
  std::vector<uint8_t> bytes(10, 0xAB);  // a host's own header before the image
  const std::vector<uint8_t> image = vsthost::ScriptState(DefaultScript());
  bytes.insert(bytes.end(), image.begin(), image.end());
  vsthost::MemoryStreamOptions options;
  options.start_position = 10;
  vsthost::MemoryStream stream(bytes, options);
  auto instance = NewInitializedInstance();
  ASSERT_TRUE(instance);
  abi::IComponent* component = instance->Component();
  EXPECT_EQ(component->vtbl->setState(component, stream.Stream()), abi::kResultOk);
  EXPECT_EQ(ScriptIn(GetComponentState(*instance)), DefaultScript());
}

TEST(StateTest, BadStreamsAndImagesAreRefusedAndKeepTheScript) {
  auto instance = NewInitializedInstance();
  ASSERT_TRUE(instance);
  ASSERT_EQ(SetComponentState(*instance, vsthost::ScriptState(DefaultScript())), abi::kResultOk);
  abi::IComponent* component = instance->Component();

  std::vector<uint8_t> bad_magic = vsthost::ScriptState("");
  bad_magic.front() = 'X';
  vsthost::StateImage version3;
  version3.version = 3;
  std::vector<uint8_t> truncated = vsthost::ScriptState(DefaultScript());
  truncated.resize(truncated.size() - 20);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  const Case images[] = {
      {"empty", {}},
      {"bad magic", bad_magic},
      {"version 3", vsthost::EncodeStateImage(version3)},
      {"truncated source", truncated},
      {"script that does not compile", vsthost::ScriptState("procedure VSTProcessSample(")},
      {"chunk magic",
       [] {
         vsthost::StateImage image;
         image.custom = std::vector<uint8_t>{'Q', 'N', 'L', '2', 0, 0, 0, 0};
         return vsthost::EncodeStateImage(image);
       }()},
  };
  for (const Case& c : images) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SetComponentState(*instance, c.bytes), abi::kResultFalse);
    EXPECT_EQ(ScriptIn(GetComponentState(*instance)), DefaultScript());
  }

  EXPECT_EQ(component->vtbl->setState(component, nullptr), abi::kResultFalse);
  EXPECT_EQ(component->vtbl->getState(component, nullptr), abi::kResultFalse);
  abi::IEditController* e = instance->Controller();
  EXPECT_EQ(e->vtbl->setState(e, nullptr), abi::kResultFalse);
  EXPECT_EQ(e->vtbl->getState(e, nullptr), abi::kResultFalse);
  EXPECT_EQ(e->vtbl->setComponentState(e, nullptr), abi::kResultFalse);

  vsthost::MemoryStreamOptions failing;
  failing.fail_reads = failing.fail_writes = true;
  vsthost::MemoryStream broken(vsthost::ScriptState(""), failing);
  EXPECT_EQ(component->vtbl->setState(component, broken.Stream()), abi::kResultFalse);
  EXPECT_EQ(component->vtbl->getState(component, broken.Stream()), abi::kResultFalse);
  vsthost::MemoryStreamOptions short_writes;
  short_writes.max_write_chunk = 5;
  vsthost::MemoryStream partial({}, short_writes);
  EXPECT_EQ(component->vtbl->getState(component, partial.Stream()), abi::kResultFalse);
  EXPECT_EQ(ScriptIn(GetComponentState(*instance)), DefaultScript());
}

TEST(StateTest, AnEmptyChunkSwitchesBackToPassThrough) {
  auto instance = NewInitializedInstance();
  ASSERT_TRUE(instance);
  ASSERT_EQ(SetComponentState(*instance, vsthost::ScriptState(DefaultScript())), abi::kResultOk);
  ASSERT_EQ(SetComponentState(*instance, vsthost::ScriptState("")), abi::kResultOk);
  vsthost::Processing processing(*instance);
  ASSERT_FALSE(processing.Start(48000, 128));
  const Stereo input{Signal(128, 13), Signal(128, 14)};
  const Stereo output = RunBlocks(processing, input, 128);
  EXPECT_EQ(output.left, input.left);
  EXPECT_EQ(output.right, input.right);
}

// Every single-byte change, insertion and deletion of a saved state with
// parameters, loaded over another state: a refused one leaves the instance as
// it was, and an accepted one means what the original means, but for the
// one field whose content the byte is: a parameter's value, a byte of the
// script that still compiles, or an id that names no parameter of this
// plug-in (a later version's, whose record is skipped). No format without a
// checksum tells those from a state saved so; what must never happen is a
// change that makes the loader read one field as another.
TEST(StateTest, DamagedStatesAreRefusedOrMeanWhatTheirBytesSay) {
  const std::string script =
      "parameters\n  Gain : -24 .. 12 = 0 'dB';\n  Steps : 1 .. 8 = 2 integer;\n"
      "  Shape : (Soft, Hard, Fold) = Hard;\n"
      "procedure VSTProcessSample(Channel : Integer; var Data : Double);\n"
      "begin\n  if Shape = 0 then Data := Data * Gain / Steps else Data := -Data * Gain;\nend;";
  auto state_with = [](const std::string& source, std::vector<double> knobs) {
    vsthost::StateImage image;
    for (uint32_t id = 1; id <= 32; ++id) {
      image.parameters.push_back({id, id <= knobs.size() ? knobs[id - 1] : 0.0});
    }
    image.parameters.push_back({0, 0.0});
    image.custom = vsthost::ScriptChunk(source);
    return vsthost::EncodeStateImage(image);
  };
  auto instance = NewInitializedInstance();
  ASSERT_TRUE(instance);
  // Both as the plug-in itself saves them.
  ASSERT_EQ(SetComponentState(*instance, state_with(script, {0.75, 0.5, 0.25})), abi::kResultOk);
  const std::vector<uint8_t> original = GetComponentState(*instance);
  ASSERT_EQ(SetComponentState(*instance, state_with(DefaultScript(), {0.125})), abi::kResultOk);
  const std::vector<uint8_t> before = GetComponentState(*instance);
  ASSERT_NE(original, before);

  // The layout of the original: 34 records (program, slots, bypass) from
  // byte 14, then the marker, the length, the chunk header and the script.
  constexpr size_t kRecords = 14;
  constexpr size_t kRecordCount = 34;
  const size_t source_at = kRecords + kRecordCount * 12 + 4 + 8 + 8;
  ASSERT_EQ(original.size(), source_at + script.size());

  enum Kind { kChange, kInsertion, kDeletion };
  struct Counts {
    int tried = 0, accepted = 0, same = 0, value = 0, text = 0, unknown_id = 0;
  };
  std::array<Counts, 3> counts{};
  auto differs_only_in = [&](const std::vector<uint8_t>& got, size_t from, size_t length) {
    if (got.size() != original.size()) return false;
    for (size_t i = 0; i < got.size(); ++i) {
      if ((i < from || i >= from + length) && got[i] != original[i]) return false;
    }
    return true;
  };
  auto check = [&](Kind kind, size_t at, const std::vector<uint8_t>& mutated) {
    Counts& c = counts[kind];
    ++c.tried;
    const abi::tresult result = SetComponentState(*instance, mutated);
    const std::vector<uint8_t> now = GetComponentState(*instance);
    if (result != abi::kResultOk) {
      ASSERT_EQ(now, before) << "refused, but changed the instance: kind " << kind << " at " << at;
      return;
    }
    ++c.accepted;
    const bool in_records = at >= kRecords && at < kRecords + kRecordCount * 12;
    const size_t record_at = in_records ? kRecords + (at - kRecords) / 12 * 12 : 0;
    if (now == original) {
      // Among them ids that name no parameter here, of records holding the
      // value the instance had anyway.
      ++c.same;
    } else if (kind == kChange && in_records && at >= record_at + 4 &&
               differs_only_in(now, record_at + 4, 8)) {
      ++c.value;
    } else if (kind == kChange && at >= source_at && now == mutated) {
      ++c.text;
    } else if (kind == kChange && in_records && at < record_at + 4 &&
               base::GetU32(&mutated[record_at]) > 32 && differs_only_in(now, record_at + 4, 8)) {
      ++c.unknown_id;
    } else {
      ADD_FAILURE() << "accepted with another meaning: kind " << kind << " at " << at;
    }
    ASSERT_EQ(SetComponentState(*instance, before), abi::kResultOk);
  };
  for (size_t at = 0; at < original.size(); ++at) {
    std::set<uint8_t> values{0x00, 0xFF};
    for (int bit = 0; bit < 8; ++bit) values.insert(static_cast<uint8_t>(original[at] ^ (1 << bit)));
    values.erase(original[at]);
    for (uint8_t v : values) {
      std::vector<uint8_t> mutated = original;
      mutated[at] = v;
      check(kChange, at, mutated);
    }
    std::vector<uint8_t> shorter = original;
    shorter.erase(shorter.begin() + static_cast<ptrdiff_t>(at));
    check(kDeletion, at, shorter);
  }
  for (size_t at = 0; at <= original.size(); ++at) {
    for (uint8_t v : {uint8_t{0x00}, uint8_t{0x01}, uint8_t{' '}}) {
      std::vector<uint8_t> longer = original;
      longer.insert(longer.begin() + static_cast<ptrdiff_t>(at), v);
      check(kInsertion, at, longer);
    }
  }
  const char* names[] = {"changes", "insertions", "deletions"};
  for (int kind = 0; kind < 3; ++kind) {
    const Counts& c = counts[static_cast<size_t>(kind)];
    std::printf("%s: %d tried, %d accepted (%d same, %d a value, %d the script's text, %d an unknown id)\n",
                names[kind], c.tried, c.accepted, c.same, c.value, c.text, c.unknown_id);
  }
  // An inserted or deleted byte shifts every field after it: never whole.
  EXPECT_EQ(counts[kInsertion].accepted, 0);
  EXPECT_EQ(counts[kDeletion].accepted, 0);
}

}  // namespace
}  // namespace quirnel::integration
