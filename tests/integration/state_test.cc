// State through host streams: what getState writes, what setState restores
// in a fresh instance, and the streams and images it must refuse.
#include <gtest/gtest.h>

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
  // The 32 unused script slots at 0, the program at 0, an empty chunk.
  vsthost::StateImage expected;
  for (uint32_t id = 1; id <= 32; ++id) expected.parameters.push_back({id, 0.0});
  expected.parameters.push_back({0, 0.0});
  expected.custom = vsthost::ScriptChunk("");
  EXPECT_EQ(state, vsthost::EncodeStateImage(expected));
  EXPECT_EQ(state.size(), 14u + 33u * 12u + 12u + 8u);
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

}  // namespace
}  // namespace quirnel::integration
