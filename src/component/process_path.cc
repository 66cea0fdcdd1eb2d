// The processing path: one host block into one or more ProcessAudio calls,
// cut at every distinct parameter-change offset.
//
// [audio-thread] Everything here runs on the host's audio thread. It takes
// no lock and allocates nothing: the context and every list were sized by
// SetupProcessing, the errors are made once at load time, and the host's
// objects are reached through the null-tolerant accessors.
#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

#include "component/core.h"
#include "component/host_objects.h"
#include "framework/process/transport.h"
#include "vst3/abi/constants.h"

namespace tavrok::component {
namespace {

namespace abi = vst3::abi;

const base::Error& err_null_process_data = base::Sentinel("process: nil process data");
const base::Error& err_no_process_config = base::Sentinel("process: processing not set up");
const base::Error& err_sample_size = base::Sentinel("process: host requested an unsupported sample size");

// Keeps the published state alive for the length of a process call: publish
// waits for the count to drop before it frees a replaced state.
class ProcessCallScope {
 public:
  explicit ProcessCallScope(std::atomic<int32_t>& calls) : count_(calls) { count_.fetch_add(1); }
  ~ProcessCallScope() { count_.fetch_sub(1); }
  // A copy would lower the count twice for one increment, and publish could then free a state
  // still in use.
  ProcessCallScope(const ProcessCallScope&) = delete;
  ProcessCallScope& operator=(const ProcessCallScope&) = delete;

 private:
  std::atomic<int32_t>& count_;
};

// Scales 0.0..1.0 to 0..127 and clamps what lies outside: 0.5 gives 63.5 and so 64, 0.003 gives
// 0.381 and so 0, and 1.5 gives 127.
uint8_t VelocityToMidi(float velocity) {
  const double x = std::round(static_cast<double>(velocity) * 127.0);  // halves away from zero
  // The range tests must precede the cast, since converting a double that does not fit into
  // uint8_t is undefined. The negated comparison catches NaN because comparing NaN with anything
  // is false.
  if (!(x > 0)) return 0;                                              // NaN too
  if (x > 127) return 127;
  return static_cast<uint8_t>(x);
}

// The host event as a MIDI event; false for kinds other than notes.
bool ConvertEvent(const abi::Event& event, midi::Event& out) {
  // `out` is reset even when the answer is false, so callers must look at the result before using
  // it.
  out = midi::Event();
  out.offset = event.sampleOffset;
  switch (GetEventType(event)) {
    case abi::kNoteOnEvent: {
      const abi::NoteOnEvent& on = GetNoteOnEvent(event);
      out.type = midi::EventType::kNoteOn;
      out.channel = static_cast<uint8_t>(on.channel);
      out.data1 = static_cast<uint8_t>(on.pitch);
      out.data2 = VelocityToMidi(on.velocity);
      return true;
    }
    case abi::kNoteOffEvent: {
      const abi::NoteOffEvent& off = GetNoteOffEvent(event);
      out.type = midi::EventType::kNoteOff;
      out.channel = static_cast<uint8_t>(off.channel);
      out.data1 = static_cast<uint8_t>(off.pitch);
      out.data2 = VelocityToMidi(off.velocity);
      return true;
    }
    default: return false;
  }
}

// Copies the fields unchecked; `state` holds the flags that tell which of the others the host
// filled in. The spelling of `continousTimeSamples` is that of the VST3 interface.
process::HostTransport HostTransportOf(const abi::ProcessContext& c) {
  process::HostTransport t;
  t.state = c.state;
  t.project_time_samples = c.projectTimeSamples;
  t.continuous_time_samples = c.continousTimeSamples;
  t.project_time_music = c.projectTimeMusic;
  t.bar_position_music = c.barPositionMusic;
  t.cycle_start_music = c.cycleStartMusic;
  t.cycle_end_music = c.cycleEndMusic;
  t.tempo = c.tempo;
  t.time_sig_numerator = c.timeSigNumerator;
  t.time_sig_denominator = c.timeSigDenominator;
  t.samples_to_next_clock = c.samplesToNextClock;
  return t;
}

// The channels of a bus view in the sample size of `Sample`.
process::ChannelList& ChannelsOf(process::BusBuffers& view, float*) { return view.channels; }
process::ChannelList64& ChannelsOf(process::BusBuffers& view, double*) { return view.channels64; }

// The trailing pointer is a tag: its type selects the overload and its value is not read, which is
// why AppendAudioBuffers passes null.
float* const* HostChannels(const BlockIo& io, bus::Direction direction, int32_t index, int32_t& count,
                           float*) {
  return io.AudioBusChannels(direction, index, count);
}
double* const* HostChannels(const BlockIo& io, bus::Direction direction, int32_t index, int32_t& count,
                            double*) {
  return io.AudioBusChannels64(direction, index, count);
}

// The host's buses of one direction onto the bus views and the flat list.
// A bus the host switched off, one whose channel count differs from ours,
// and one with any missing channel pointer contribute no channel at all.
template <class Sample>
void AppendAudioBuffers(process::BasicChannelList<Sample>& list, std::vector<process::BusBuffers>& views,
                        const BlockIo& io, bus::Direction direction, int64_t n) {
  const int32_t host_count = io.AudioBusCount(direction);
  // A negative host count is raised to zero first, as the cast to size_t would make it huge. Views
  // past the host's last bus are not visited and stay as empty as ProcessBlock left them.
  const size_t count = std::min(views.size(), static_cast<size_t>(std::max(host_count, 0)));
  for (size_t i = 0; i < count; ++i) {
    process::BusBuffers& view = views[i];
    int32_t channel_count = 0;
    Sample* const* channels =
        HostChannels(io, direction, static_cast<int32_t>(i), channel_count, static_cast<Sample*>(nullptr));
    if (view.bus_info == nullptr || !view.bus_info->Active() ||
        view.bus_info->channel_count != channel_count) {
      continue;
    }
    // A bus of ours with zero channels passes the equality test above and is dropped here.
    if (channels == nullptr || channel_count < 1) continue;
    // Filled in place and cut back when the bus is incomplete: the lists
    // are large, and copying them cost more than the rest of the block's
    // preparation.
    const size_t before = list.size();
    process::BasicChannelList<Sample>& own = ChannelsOf(view, static_cast<Sample*>(nullptr));
    own.Clear();
    for (int32_t c = 0; c < channel_count; ++c) {
      // Skipping a null channel, or stopping when the flat list refuses one, leaves `own` shorter
      // than the bus; the size test after the loop relies on that.
      if (channels[c] == nullptr) continue;
      const std::span<Sample> samples(channels[c], static_cast<size_t>(n));
      if (!list.Append(samples)) break;
      own.Append(samples);
    }
    // The flat list thus holds whole buses, in bus order. With a stereo bus whose second pointer
    // is null, `own` has 1 channel instead of 2, so it is cleared and the list is cut back to
    // `before`.
    if (static_cast<int64_t>(own.size()) != view.bus_info->channel_count) {
      own.Clear();
      list.Truncate(before);
    }
  }
}

// A VST3 host's process data as a block.
class Vst3BlockIo final : public BlockIo {
 public:
  explicit Vst3BlockIo(const abi::ProcessData& data) : data_(data) {}

  // A count that comes without an array reads as zero, which keeps AppendAudioBuffers from
  // indexing a null pointer through Bus.
  int32_t AudioBusCount(bus::Direction direction) const override {
    const bool input = direction == bus::Direction::kInput;
    const abi::AudioBusBuffers* buses = input ? data_.inputs : data_.outputs;
    const int32_t count = input ? data_.numInputs : data_.numOutputs;
    return buses != nullptr && count > 0 ? count : 0;
  }

  float* const* AudioBusChannels(bus::Direction direction, int32_t index,
                                 int32_t& channel_count) const override {
    const abi::AudioBusBuffers& host = Bus(direction, index);
    channel_count = host.numChannels;
    return GetChannelBuffers32(host);
  }

  // Anything but kSample64 counts as 32-bit here; Process tests the requested size before it
  // builds this object.
  process::SampleSize BlockSampleSize() const override {
    return data_.symbolicSampleSize == abi::kSample64 ? process::SampleSize::k64 : process::SampleSize::k32;
  }

  double* const* AudioBusChannels64(bus::Direction direction, int32_t index,
                                    int32_t& channel_count) const override {
    const abi::AudioBusBuffers& host = Bus(direction, index);
    channel_count = host.numChannels;
    return GetChannelBuffers64(host);
  }

  // Appends without clearing: ProcessBlock empties the vector first, and clear() keeps the
  // capacity that serves as the limit here. Events that cannot be fetched or are not notes are
  // skipped.
  void ReadNotes(std::vector<midi::Event>& out) override {
    abi::IEventList* list = data_.inputEvents;
    if (list == nullptr) return;
    const int32_t count = GetEventCount(list);
    for (int32_t i = 0; i < count; ++i) {
      abi::Event event{};
      if (GetEvent(list, i, &event) != abi::kResultOk) continue;
      midi::Event converted;
      if (!ConvertEvent(event, converted)) continue;
      // The list holds as many events as the input queue; more could not be
      // delivered anyway, and growing it here would allocate.
      if (out.size() == out.capacity()) break;
      out.push_back(converted);
    }
  }

  // Points are recorded queue by queue, so they are grouped by parameter and not by time. Queues
  // with points at 0, 64 and at 32 record 0, 64, 32; ProcessBlock sorts them before the block is
  // cut.
  void ReadParameterChanges(process::Context& context) override {
    abi::IParameterChanges* changes = data_.inputParameterChanges;
    if (changes == nullptr) return;
    const int32_t queues = GetParameterChangeCount(changes);
    for (int32_t q = 0; q < queues; ++q) {
      abi::IParamValueQueue* queue = GetParameterData(changes, q);
      if (queue == nullptr) continue;
      const abi::ParamID id = GetParameterId(queue);
      const int32_t points = GetPointCount(queue);
      for (int32_t p = 0; p < points; ++p) {
        int32_t offset = 0;
        double value = 0;
        if (GetPoint(queue, p, &offset, &value) != abi::kResultOk) continue;
        context.RecordParameterChange(process::ParameterChange{id, value, offset});
      }
    }
  }

  void WriteNote(int32_t offset, uint8_t channel, uint8_t note, uint8_t velocity, bool on) override {
    if (data_.outputEvents != nullptr) AddOutputNote(data_.outputEvents, offset, channel, note, velocity, on);
  }

 private:
  // Unchecked: the index must be below AudioBusCount for the same direction.
  const abi::AudioBusBuffers& Bus(bus::Direction direction, int32_t index) const {
    return (direction == bus::Direction::kInput ? data_.inputs : data_.outputs)[static_cast<size_t>(index)];
  }

  // A reference to the host's struct, so this object must not outlive the process call.
  const abi::ProcessData& data_;
};

// The views of samples a..c of each channel that reaches past a.
template <class Sample>
void SliceChannels(const process::BasicChannelList<Sample>& from, process::BasicChannelList<Sample>& to,
                   int64_t a, int64_t c) {
  // The new views point into the same memory; no sample is copied. For a = 64 and c = 128, a
  // channel of 100 samples yields 36, and one of 64 yields no view, so `to` can end up with fewer
  // channels than `from`.
  for (const std::span<Sample> channel : from) {
    const auto length = static_cast<int64_t>(channel.size());
    if (length <= a) continue;
    const int64_t end = std::min(length, c);
    to.Append(channel.subspan(static_cast<size_t>(a), static_cast<size_t>(end - a)));
  }
}

// Cuts the per-bus views and rebuilds the flat lists from the cut ones, so both name the same
// channels in the same order. The sample size not in use has empty block views and adds nothing.
void SliceBusBuffers(std::vector<process::BusBuffers>& piece_views,
                     const std::vector<process::BusBuffers>& block_views, process::ChannelList& list,
                     process::ChannelList64& list64, int64_t a, int64_t c) {
  list.Clear();
  list64.Clear();
  const size_t count = std::min(piece_views.size(), block_views.size());
  for (size_t i = 0; i < count; ++i) {
    process::BusBuffers& piece = piece_views[i];
    piece.bus_info = block_views[i].bus_info;
    piece.channels.Clear();
    piece.channels64.Clear();
    SliceChannels(block_views[i].channels, piece.channels, a, c);
    SliceChannels(block_views[i].channels64, piece.channels64, a, c);
    for (const std::span<float> channel : piece.channels) list.Append(channel);
    for (const std::span<double> channel : piece.channels64) list64.Append(channel);
  }
}

}  // namespace

base::Error Core::Process(const abi::ProcessData* data) {
  if (data == nullptr) return err_null_process_data;
  // While processing is off the call counts as a success and leaves the host's buffers alone.
  if (!processing_.load()) return base::Error();
  Report("IAudioProcessor.process", data->numSamples, data->numInputs, data->numOutputs);
  if (!SampleSizeSupported(data->symbolicSampleSize)) return err_sample_size;
  Vst3BlockIo io(*data);
  if (data->processContext != nullptr) {
    const process::HostTransport host = HostTransportOf(*data->processContext);
    return ProcessBlock(data->numSamples, &host, io);
  }
  return ProcessBlock(data->numSamples, nullptr, io);
}

// Runs one block from a clean context: buffers, notes and parameter changes are gathered first,
// then the processor gets the whole block at once, or in pieces when there are changes.
// `transport` is null when the host sent no context.
base::Error Core::ProcessBlock(int64_t frames, const process::HostTransport* transport, BlockIo& io) {
  // The count must rise before the state pointer is loaded. In the other order, publish could see
  // zero and free the state between the load and the increment.
  const ProcessCallScope scope(process_calls_);
  ProcessState* ps = process_ctx_.load();
  if (ps == nullptr) return err_no_process_config;

  // Preparation: whatever the previous call left is reset here.
  process::Context& ctx = ps->context;
  // The rate is kept as the bit pattern of a double in an atomic integer, so the bits are
  // reinterpreted, not converted.
  ctx.sample_rate = std::bit_cast<double>(sample_rate_bits_.load());
  ctx.ResetParameterChanges();
  ctx.Events().ClearAll();
  ctx.input.Clear();
  ctx.output.Clear();
  ctx.input64.Clear();
  ctx.output64.Clear();
  ctx.sample_size = io.BlockSampleSize();
  // AppendAudioBuffers leaves the view of a skipped bus untouched, so without this a bus just
  // switched off would still show the previous block's pointers.
  if (ctx.buses) {
    for (auto* side : {&ctx.buses->input_buses, &ctx.buses->output_buses}) {
      for (process::BusBuffers& view : *side) {
        view.channels.Clear();
        view.channels64.Clear();
      }
    }
  }

  // Hosts may send an empty block just to deliver parameter changes. With n = 0 the changes are
  // still applied and no audio call is made for them; without changes the processor runs once with
  // zero samples.
  const int64_t n = frames < 1 ? 0 : frames;
  ctx.SetNumSamples(n);
  ctx.transport.Update(transport);
  // Needs the sample size and the cleared lists from above, because it picks the lists by that
  // size and appends to them.
  MapAudioBuffers(*ps, io, n);
  ps->block_events.clear();
  io.ReadNotes(ps->block_events);
  io.ReadParameterChanges(ctx);
  if (programs_ != nullptr) programs_->ApplyPending(ctx.ParameterChanges().Changes());

  if (ctx.HasParameterChanges()) {
    ctx.SortParameterChanges();
    ProcessSampleAccurate(*ps, io, n);
  } else {
    PublishInputEvents(*ps, 0, n);
    processor_->ProcessAudio(ctx);
    SendOutputNotes(*ps, io, 0);
  }
  return base::Error();
}

void Core::MapAudioBuffers(ProcessState& ps, const BlockIo& io, int64_t n) {
  process::Context& ctx = ps.context;
  if (!ctx.buses) return;
  // Fills the lists of one sample size; the other pair stays empty from the reset in ProcessBlock.
  if (ctx.sample_size == process::SampleSize::k64) {
    AppendAudioBuffers(ctx.input64, ctx.buses->input_buses, io, bus::Direction::kInput, n);
    AppendAudioBuffers(ctx.output64, ctx.buses->output_buses, io, bus::Direction::kOutput, n);
    return;
  }
  AppendAudioBuffers(ctx.input, ctx.buses->input_buses, io, bus::Direction::kInput, n);
  AppendAudioBuffers(ctx.output, ctx.buses->output_buses, io, bus::Direction::kOutput, n);
}

void Core::ProcessSampleAccurate(ProcessState& ps, BlockIo& io, int64_t n) {
  process::Context& ctx = ps.context;
  // Keeps the block's lists, since ProcessChunk puts those of its piece into the context; they are
  // put back after the loop.
  const BlockChannels block{ctx.input, ctx.output, ctx.input64, ctx.output64};
  const std::span<const process::ParameterChange> changes = ctx.ParameterChanges().Changes();
  int64_t a = 0;
  size_t j = 0;
  while (j < changes.size()) {
    const int64_t offset = changes[j].sample_offset;
    // The minimum keeps the piece inside the block. An offset at or before `a`, a negative one
    // included, makes no cut, and its changes are applied at once.
    const int64_t b = std::min(offset, n);
    if (a < b) {
      ProcessChunk(ps, io, block, a, b);
      a = b;
    }
    size_t i = j + 1;
    while (i < changes.size() && changes[i].sample_offset == offset) ++i;
    for (size_t k = j; k < i; ++k) {
      Report("IAudioProcessor.process.parameter", changes[k].param_id, changes[k].sample_offset, 0,
             changes[k].value);
    }
    // Comes after the audio before this offset and ahead of the audio from it on, so the change
    // takes effect on its own sample.
    ApplyParameterChanges(ps, changes.subspan(j, i - j));
    j = i;
  }
  if (a < n) ProcessChunk(ps, io, block, a, n);
  ctx.input = block.input;
  ctx.output = block.output;
  ctx.input64 = block.input64;
  ctx.output64 = block.output64;
}

// Applies a program change before the other changes of the group, whatever their order in it, so a
// parameter set at the same offset as a program change has the last word.
void Core::ApplyParameterChanges(ProcessState& ps, std::span<const process::ParameterChange> group) {
  if (programs_ != nullptr) {
    for (const process::ParameterChange& change : group) {
      if (change.param_id != programs_->ParameterId()) continue;
      if (const std::optional<int32_t> program = programs_->Index(change.value))
        programs_->ApplyIndex(*program);
    }
  }
  // Null when the processor does not implement the interface; the context is then still updated,
  // but nobody is notified.
  auto* automation = dynamic_cast<plugin::AutomationParameterProcessor*>(processor_.get());
  for (const process::ParameterChange& change : group) {
    // Already handled by the first loop: the program parameter reaches neither the context nor the
    // processor's automation callback.
    if (programs_ != nullptr && change.param_id == programs_->ParameterId()) continue;
    ps.context.ApplyParameterChange(change.param_id, change.value);
    // The context's table is the lock-free view of the registry.
    if (automation != nullptr && std::isfinite(change.value) &&
        ps.context.Param(change.param_id).has_value()) {
      // The finite test is needed as well as the clamp, because std::clamp passes NaN through. The
      // context received the raw value, while the processor gets 1.2 as 1.0.
      automation->AutomationParameterChanged(change.param_id, std::clamp(change.value, 0.0, 1.0));
    }
  }
}

// Makes the context look like a block of c - a samples for one audio call. The sample count,
// transport and bus views are restored before returning; the flat lists are not, and
// ProcessSampleAccurate does that once after its last piece.
void Core::ProcessChunk(ProcessState& ps, BlockIo& io, const BlockChannels& block, int64_t a, int64_t c) {
  process::Context& ctx = ps.context;
  const int64_t block_samples = ctx.NumSamples();
  ctx.SetNumSamples(c - a);

  ps.chunk_input.Clear();
  ps.chunk_output.Clear();
  ps.chunk_input64.Clear();
  ps.chunk_output64.Clear();
  if (ctx.buses) {
    // Slicing must come before the swap, while the context still holds the block's views. During
    // the audio call those views sit in the chunk members.
    SliceBusBuffers(ps.chunk_input_buses, ctx.buses->input_buses, ps.chunk_input, ps.chunk_input64, a, c);
    SliceBusBuffers(ps.chunk_output_buses, ctx.buses->output_buses, ps.chunk_output, ps.chunk_output64, a, c);
    // Swapping vectors moves no element and allocates nothing.
    std::swap(ctx.buses->input_buses, ps.chunk_input_buses);
    std::swap(ctx.buses->output_buses, ps.chunk_output_buses);
  } else {
    // Cut from `block` and not from the context, whose lists may still be those of the previous
    // piece.
    SliceChannels(block.input, ps.chunk_input, a, c);
    SliceChannels(block.output, ps.chunk_output, a, c);
    SliceChannels(block.input64, ps.chunk_input64, a, c);
    SliceChannels(block.output64, ps.chunk_output64, a, c);
  }
  ctx.input = ps.chunk_input;
  ctx.output = ps.chunk_output;
  ctx.input64 = ps.chunk_input64;
  ctx.output64 = ps.chunk_output64;
  PublishInputEvents(ps, a, c);

  // The piece starts `a` samples into the block: a playing transport has
  // moved on by that much.
  const process::TransportInfo block_transport = ctx.transport;
  process::TransportInfo& t = ctx.transport;
  if (a > 0 && t.is_playing) {
    t.project_time_samples += a;
    if (t.has_continuous_time) t.continuous_time_samples += a;
    // At 120 beats per minute and 48000 Hz a beat lasts 60 / 120 * 48000 = 24000 samples, so a
    // piece starting at 12000 moves the musical time on by 0.5. Without a positive tempo the
    // result is 0, which leaves the musical time alone and avoids a division by zero.
    const double samples_per_beat = t.has_tempo && t.tempo > 0 ? 60.0 / t.tempo * ctx.sample_rate : 0.0;
    if (t.has_musical_time && samples_per_beat > 0)
      t.project_time_music += static_cast<double>(a) / samples_per_beat;
  }

  processor_->ProcessAudio(ctx);
  // Must run before the sample count is restored, as it checks the offsets against the length of
  // this piece.
  SendOutputNotes(ps, io, a);

  ctx.transport = block_transport;
  if (ctx.buses) {
    // Undoes the first swap, so the next piece is again cut from the views of the whole block.
    std::swap(ctx.buses->input_buses, ps.chunk_input_buses);
    std::swap(ctx.buses->output_buses, ps.chunk_output_buses);
  }
  ctx.SetNumSamples(block_samples);
}

// Gives the processor the notes in a..c, counted from the start of the piece: offset 100 in piece
// 64..128 becomes 36. The end is exclusive, so a note at 128 goes to the next piece and is not
// delivered twice. Notes outside the block fall into no piece and are dropped.
void Core::PublishInputEvents(ProcessState& ps, int64_t a, int64_t c) {
  midi::EventQueue& queue = ps.context.Events().Input();
  queue.Clear();
  for (const midi::Event& event : ps.block_events) {
    if (event.offset < a || event.offset >= c) continue;
    midi::Event moved = event;
    moved.offset = static_cast<int32_t>(event.offset - a);
    queue.Add(moved);
  }
}

void Core::SendOutputNotes(ProcessState& ps, BlockIo& io, int64_t a) {
  if (ps.note_output_bus == nullptr || !ps.note_output_bus->Active()) return;
  midi::EventQueue& queue = ps.context.Events().Output();
  ps.output_events.clear();
  queue.AppendAllEvents(ps.output_events);
  const int64_t samples = ps.context.NumSamples();
  for (const midi::Event& event : ps.output_events) {
    const bool note = event.type == midi::EventType::kNoteOn || event.type == midi::EventType::kNoteOff;
    // Offsets are still relative to the piece here. Other event kinds and values beyond MIDI's
    // ranges, 0..127 for note and velocity and 0..15 for channel, are left out.
    if (!note || event.offset < 0 || event.offset >= samples || event.Note() > 127 ||
        event.Velocity() > 127 || event.channel > 15) {
      continue;
    }
    // The host counts from the start of its block, so offset 10 in a piece starting at 64 is sent
    // as 74.
    io.WriteNote(static_cast<int32_t>(a + event.offset), event.channel, event.Note(), event.Velocity(),
                 event.type == midi::EventType::kNoteOn);
  }
  ps.output_events.clear();
  // Emptied so that the notes of this piece are not sent again with the next one.
  queue.Clear();
}

}  // namespace tavrok::component
