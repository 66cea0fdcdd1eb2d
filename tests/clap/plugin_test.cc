// The built Quirnel.clap through the project's CLAP test host: the entry and
// the factory, the audio ports, parameters with events at their samples,
// states (also states the VST3 bundle saved), latency, tail and render, each
// called from the thread its contract names.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "claphost/host.h"
#include "claphost/module.h"
#include "integration/bundle.h"
#include "project_version.h"

namespace claphost {
namespace {

constexpr char kPluginId[] = "com.orvane.quirnel.effect";

// A script with one knob whose value shows in the output at once (no
// smoothing reaches a multiplication by a constant block value).
constexpr char kGainScript[] =
    "parameters\n  Gain : 0 .. 2 = 1 'x';\n"
    "procedure VSTProcessSample(Channel : Integer; var Data : Double);\n"
    "begin\n  Data := Data * Gain;\nend;";

// The module, opened once per test program and kept, as hosts keep it.
Module& Clap() {
  static Module* module = [] {
    auto opened = Module::Open(QUIRNEL_CLAP_BUNDLE);
    EXPECT_TRUE(opened.Ok()) << (opened.Ok() ? "" : opened.error().Message());
    return opened.Ok() ? opened.value().release() : nullptr;
  }();
  return *module;
}

struct Fixture {
  Host host;
  std::unique_ptr<Instance> instance;

  Fixture() {
    auto created = Instance::Create(Clap(), host, kPluginId);
    EXPECT_TRUE(created.Ok());
    if (created.Ok()) instance = std::move(created.value());
    EXPECT_TRUE(instance && instance->Init());
  }
  ~Fixture() {
    instance.reset();
    EXPECT_EQ(host.Violations(), std::vector<std::string>{});
    EXPECT_EQ(host.LogLines(), std::vector<std::string>{});
  }
  void Start(uint32_t max_frames = 512) {
    ASSERT_TRUE(instance->Activate(48000, max_frames));
    ASSERT_TRUE(instance->StartProcessing());
  }
};

TEST(ClapEntry, ExportsOnlyTheEntryRecord) {
#if defined(QUIRNEL_NM)
  const std::string command = std::string(QUIRNEL_NM) + " -D --defined-only '" + QUIRNEL_CLAP_BUNDLE + "'";
  std::set<std::string> names;
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char line[1024];
  while (std::fgets(line, sizeof(line), pipe) != nullptr) {
    std::istringstream fields(line);
    std::string address, type, name;
    if (fields >> address >> type >> name) names.insert(name);
  }
  pclose(pipe);
  EXPECT_EQ(names, std::set<std::string>{"clap_entry"});
#else
  GTEST_SKIP() << "reads an ELF symbol table";
#endif
}

TEST(ClapEntry, DescribesOnePluginWithTheProjectVersion) {
  const abi::PluginEntry& entry = Clap().Entry();
  EXPECT_EQ(entry.clap_version.major, 1u);
  EXPECT_EQ(entry.get_factory("clap.no-such-factory"), nullptr);
  const std::vector<const abi::PluginDescriptor*> descriptors = Clap().Descriptors();
  ASSERT_EQ(descriptors.size(), 1u);
  const abi::PluginDescriptor& d = *descriptors[0];
  EXPECT_TRUE(abi::VersionIsCompatible(d.clap_version));
  EXPECT_STREQ(d.id, kPluginId);
  EXPECT_STRNE(d.name, "");
  EXPECT_STREQ(d.vendor, "Orvane");
  EXPECT_EQ(std::string(d.version), std::string(quirnel::kProjectVersion));
  std::vector<std::string> features;
  for (const char* const* f = d.features; *f != nullptr; ++f) features.emplace_back(*f);
  EXPECT_EQ(features, (std::vector<std::string>{"audio-effect", "stereo"}));
  // Another init and deinit pair only counts: the factory stays usable.
  ASSERT_TRUE(entry.init(QUIRNEL_CLAP_BUNDLE));
  entry.deinit();
  EXPECT_EQ(Clap().Descriptors().size(), 1u);
  Host host;
  EXPECT_FALSE(Instance::Create(Clap(), host, "com.orvane.nothing").Ok());
}

TEST(ClapPlugin, OffersOneStereoPortEachWayAndItsExtensions) {
  Fixture f;
  const auto* ports = f.instance->Extension<abi::PluginAudioPorts>(abi::kExtAudioPorts);
  ASSERT_NE(ports, nullptr);
  for (const bool is_input : {true, false}) {
    ASSERT_EQ(ports->count(f.instance->Plugin(), is_input), 1u);
    abi::AudioPortInfo info{};
    ASSERT_TRUE(ports->get(f.instance->Plugin(), 0, is_input, &info));
    EXPECT_EQ(info.channel_count, 2u);
    EXPECT_EQ(info.flags & abi::kAudioPortIsMain, abi::kAudioPortIsMain);
    EXPECT_STREQ(info.port_type, abi::kPortStereo);
    EXPECT_FALSE(ports->get(f.instance->Plugin(), 1, is_input, &info));
  }
  for (const char* id : {abi::kExtParams, abi::kExtState, abi::kExtLatency, abi::kExtTail, abi::kExtRender}) {
    EXPECT_NE(f.instance->Extension<void>(id), nullptr) << id;
  }
  EXPECT_EQ(f.instance->Extension<void>("clap.no-such-extension"), nullptr);
  const auto* latency = f.instance->Extension<abi::PluginLatency>(abi::kExtLatency);
  const auto* tail = f.instance->Extension<abi::PluginTail>(abi::kExtTail);
  const auto* render = f.instance->Extension<abi::PluginRender>(abi::kExtRender);
  EXPECT_FALSE(render->has_hard_realtime_requirement(f.instance->Plugin()));
  EXPECT_TRUE(render->set(f.instance->Plugin(), abi::kRenderOffline));
  EXPECT_FALSE(render->set(f.instance->Plugin(), 7));
  f.Start();
  EXPECT_EQ(latency->get(f.instance->Plugin()), 0u);
  uint32_t tail_samples = 1;
  f.host.Audio().Run([&] { tail_samples = tail->get(f.instance->Plugin()); });
  EXPECT_LT(tail_samples, static_cast<uint32_t>(INT32_MAX) + 1);
}

// Without a script the audio passes unchanged; with the default one each
// channel is filtered on its own, the filter carried across odd blocks.
TEST(ClapPlugin, RunsTheDefaultScriptLikeTheVst3Bundle) {
  Fixture f;
  f.Start(256);
  const std::vector<float> silence_in = quirnel::integration::Signal(100, 1);
  std::vector<float> left = silence_in, right = silence_in;
  ASSERT_NE(f.instance->Process(left, right), abi::kProcessError);
  EXPECT_EQ(left, silence_in);
  EXPECT_EQ(right, silence_in);

  ASSERT_TRUE(f.instance->LoadState(vsthost::ScriptState(quirnel::integration::DefaultScript())));
  f.instance->RunCallbacks();
  const std::vector<float> input_left = quirnel::integration::Signal(1000, 3);
  const std::vector<float> input_right = quirnel::integration::Signal(1000, 4);
  double previous_left = 0, previous_right = 0;
  const std::vector<float> expected_left = quirnel::integration::ExpectedLowpass(input_left, previous_left);
  const std::vector<float> expected_right =
      quirnel::integration::ExpectedLowpass(input_right, previous_right);
  std::vector<float> left_out, right_out;
  for (size_t at = 0; at < input_left.size(); at += 77) {
    const auto from = static_cast<std::ptrdiff_t>(at);
    const auto to = static_cast<std::ptrdiff_t>(std::min<size_t>(at + 77, input_left.size()));
    std::vector<float> l(input_left.begin() + from, input_left.begin() + to);
    std::vector<float> r(input_right.begin() + from, input_right.begin() + to);
    ASSERT_EQ(f.instance->Process(l, r), abi::kProcessContinue);
    left_out.insert(left_out.end(), l.begin(), l.end());
    right_out.insert(right_out.end(), r.begin(), r.end());
  }
  ASSERT_EQ(left_out.size(), expected_left.size());
  for (size_t i = 0; i < left_out.size(); ++i) {
    ASSERT_NEAR(left_out[i], expected_left[i], 1e-6) << i;
    ASSERT_NEAR(right_out[i], expected_right[i], 1e-6) << i;
  }
}

// The knob slots as VST3 shows them: ids 1.., 0..1, the script's names and
// texts with units once a state brings a script that declares them.
TEST(ClapPlugin, ParametersFollowTheScriptWithRescan) {
  Fixture f;
  const uint32_t count = f.instance->ParamCount();
  ASSERT_GE(count, 33u);  // the knob slots and the program
  std::set<abi::Id> ids;
  for (uint32_t i = 0; i < count; ++i) {
    const auto info = f.instance->ParamInfo(i);
    ASSERT_TRUE(info.Ok());
    ids.insert(info->id);
    EXPECT_EQ(info->min_value, 0.0);
    EXPECT_EQ(info->max_value, 1.0);
    EXPECT_GE(info->default_value, 0.0);
    EXPECT_LE(info->default_value, 1.0);
    // Normalised values are not integers; only the bypass switch, whose two
    // values 0 and 1 are, is stepped.
    if ((info->flags & abi::kParamIsBypass) == 0) {
      EXPECT_EQ(info->flags & abi::kParamIsStepped, 0u) << "normalised values are not integers";
    }
  }
  for (abi::Id id = 1; id <= 32; ++id) EXPECT_EQ(ids.count(id), 1u) << id;
  EXPECT_FALSE(f.instance->ParamInfo(count).Ok());
  EXPECT_FALSE(f.instance->ParamValue(9999).Ok());
  f.host.TakeCalls();

  ASSERT_TRUE(f.instance->LoadState(vsthost::ScriptState(kGainScript)));
  f.instance->RunCallbacks();
  const Host::Calls calls = f.host.TakeCalls();
  EXPECT_GE(calls.params_rescan, 1);
  EXPECT_EQ(calls.params_rescan_flags & abi::kParamRescanAll, 0u) << "the set of ids never changes";
  EXPECT_NE(calls.params_rescan_flags & abi::kParamRescanInfo, 0u);
  EXPECT_NE(calls.params_rescan_flags & abi::kParamRescanValues, 0u);

  std::string name;
  for (uint32_t i = 0; i < count; ++i) {
    const auto info = f.instance->ParamInfo(i);
    if (info.Ok() && info->id == 1) name = info->name;
  }
  EXPECT_EQ(name, "Gain");
  EXPECT_DOUBLE_EQ(*f.instance->ParamValue(1), 0.5);
  const auto text = f.instance->ValueText(1, 0.75);
  ASSERT_TRUE(text.Ok());
  EXPECT_EQ(*text, "1.50 x");
  const auto back = f.instance->TextValue(1, *text);
  ASSERT_TRUE(back.Ok());
  EXPECT_DOUBLE_EQ(*back, 0.75);
  EXPECT_FALSE(f.instance->TextValue(1, "loud").Ok());
  EXPECT_FALSE(f.instance->ValueText(9999, 0.5).Ok());
}

// A value event at sample k changes the output from sample k on; flush
// outside processing sets values without audio, inactive and active.
TEST(ClapPlugin, ParameterEventsTakeEffectAtTheirSample) {
  Fixture f;
  ASSERT_TRUE(f.instance->LoadState(vsthost::ScriptState(kGainScript)));  // Gain 1 (0.5)
  f.instance->RunCallbacks();
  InputEventList flush_in;
  flush_in.AddParamValue(0, 1, 0.25);  // Gain 0.5, while inactive
  f.instance->Flush(flush_in);
  EXPECT_DOUBLE_EQ(*f.instance->ParamValue(1), 0.25);
  f.Start(64);

  struct Case {
    uint32_t offset;
    double value;  // normalised: gain is twice this
  };
  const Case cases[] = {{0, 0.5}, {17, 1.0}, {63, 0.0}, {40, 0.5}};
  double gain_before = 0.5;
  for (const Case& c : cases) {
    std::vector<float> left(64, 0.5f), right(64, -0.25f);
    InputEventList in;
    in.AddParamValue(c.offset, 1, c.value);
    ASSERT_EQ(f.instance->Process(left, right, &in), abi::kProcessContinue);
    for (uint32_t i = 0; i < 64; ++i) {
      const double gain = i < c.offset ? gain_before : 2 * c.value;
      ASSERT_FLOAT_EQ(left[i], static_cast<float>(0.5 * gain)) << "offset " << c.offset << " sample " << i;
      ASSERT_FLOAT_EQ(right[i], static_cast<float>(-0.25 * gain)) << "offset " << c.offset << " sample " << i;
    }
    gain_before = 2 * c.value;
    EXPECT_DOUBLE_EQ(*f.instance->ParamValue(1), c.value);
  }
  // Active but not processing: flush runs on the audio thread.
  f.instance->StopProcessing();
  InputEventList later;
  later.AddParamValue(0, 1, 0.125);
  f.instance->Flush(later);
  EXPECT_DOUBLE_EQ(*f.instance->ParamValue(1), 0.125);
}

// One TAVROK stream for both formats: what one saves the other loads, and
// saves again byte for byte.
TEST(ClapState, MovesBetweenTheFormats) {
  auto vst3 = quirnel::integration::NewInitializedInstance();
  ASSERT_TRUE(vst3);
  ASSERT_EQ(quirnel::integration::SetComponentState(*vst3, vsthost::ScriptState(kGainScript)),
            tavrok::vst3::abi::kResultOk);
  const std::vector<uint8_t> from_vst3 = quirnel::integration::GetComponentState(*vst3);
  ASSERT_FALSE(from_vst3.empty());

  Fixture f;
  ASSERT_TRUE(f.instance->LoadState(from_vst3));
  f.instance->RunCallbacks();
  const auto saved = f.instance->SaveState();
  ASSERT_TRUE(saved.Ok());
  EXPECT_EQ(*saved, from_vst3);

  // A value moved in CLAP reaches VST3 as the same normalised value.
  InputEventList in;
  in.AddParamValue(0, 1, 0.875);
  f.instance->Flush(in);
  const auto moved = f.instance->SaveState();
  ASSERT_TRUE(moved.Ok());
  ASSERT_EQ(quirnel::integration::SetComponentState(*vst3, *moved), tavrok::vst3::abi::kResultOk);
  EXPECT_EQ(quirnel::integration::GetComponentState(*vst3), *moved);

  Fixture other;
  ASSERT_TRUE(other.instance->LoadState(*moved));
  other.instance->RunCallbacks();
  EXPECT_DOUBLE_EQ(*other.instance->ParamValue(1), 0.875);
  EXPECT_FALSE(other.instance->LoadState({'n', 'o', 'p', 'e'}));
}

// The thread rules hold across a whole session, and the instance goes
// cleanly however far it got.
TEST(ClapPlugin, LifecycleInEveryOrderAHostUses) {
  {
    Fixture f;  // created and initialised only
  }
  {
    Fixture f;
    ASSERT_TRUE(f.instance->Activate(44100, 128));  // destroyed while active: the wrapper deactivates
  }
  {
    Fixture f;
    f.Start(128);
    f.instance->Reset();
    std::vector<float> left(128, 0.25f), right(128, 0.25f);
    EXPECT_NE(f.instance->Process(left, right), abi::kProcessError);
    f.instance->StopProcessing();
    f.instance->Deactivate();
    ASSERT_TRUE(f.instance->Activate(96000, 1024));  // again, at another rate
    ASSERT_TRUE(f.instance->StartProcessing());
    std::vector<float> more(1024, 0.0f), again(1024, 0.0f);
    EXPECT_NE(f.instance->Process(more, again), abi::kProcessError);
  }
}

// Debug builds name a call from the wrong thread in the host's log; release
// builds check nothing.
TEST(ClapPlugin, NamesACallFromTheWrongThreadInDebugBuilds) {
  Host host;
  auto created = Instance::Create(Clap(), host, kPluginId);
  ASSERT_TRUE(created.Ok());
  Instance& instance = **created;
  ASSERT_TRUE(instance.Init());
  const auto* params = instance.Extension<abi::PluginParams>(abi::kExtParams);
  host.Audio().Run([&] { (void)params->count(instance.Plugin()); });
#if defined(NDEBUG)
  EXPECT_EQ(host.LogLines(), std::vector<std::string>{});
#else
  EXPECT_EQ(host.LogLines(),
            std::vector<std::string>{"5: clap_plugin_params.count called off the main thread"});
#endif
}

}  // namespace
}  // namespace claphost
