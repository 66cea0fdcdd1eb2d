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

#include "framework/process/transport.h"
#include "host/component_impl.h"
#include "host/host_objects.h"
#include "vst3/abi/constants.h"

namespace tavrok::host {
namespace {

namespace abi = vst3::abi;

const base::Error& ErrNullProcessData = base::Sentinel("process: nil process data");
const base::Error& ErrNoProcessConfig = base::Sentinel("process: processing not set up");
const base::Error& ErrSampleSize = base::Sentinel("process: host requested an unsupported sample size");

// Keeps the published state alive for the length of a process call: publish
// waits for the count to drop before it frees a replaced state.
class processCallScope {
 public:
  explicit processCallScope(std::atomic<int32_t>& calls) : count(calls) { count.fetch_add(1); }
  ~processCallScope() { count.fetch_sub(1); }
  // A copy would lower the count a second time for a single increment.
  processCallScope(const processCallScope&) = delete;
  processCallScope& operator=(const processCallScope&) = delete;

 private:
  std::atomic<int32_t>& count;
};

// Scales 0..1 to 0..127 and clamps what falls outside: 0.5 gives 63.5 and so 64, while 1.2 gives
// 152 and so 127.
uint8_t velocityToMIDI(float velocity) {
  const double x = std::round(static_cast<double>(velocity) * 127.0);  // halves away from zero
  if (!(x > 0)) return 0;                                              // NaN too
  if (x > 127) return 127;
  return static_cast<uint8_t>(x);
}

// The host event as a MIDI event; false for kinds other than notes.
bool convertEvent(const abi::Event& event, midi::Event& out) {
  out = midi::Event();
  // The offset stays relative to the block and is not checked here; publishInputEvents drops
  // events outside the range it delivers.
  out.Offset = event.sampleOffset;
  switch (getEventType(event)) {
    case abi::kNoteOnEvent: {
      const abi::NoteOnEvent& on = getNoteOnEvent(event);
      out.Type = midi::EventType::NoteOn;
      out.Channel = static_cast<uint8_t>(on.channel);
      out.Data1 = static_cast<uint8_t>(on.pitch);
      out.Data2 = velocityToMIDI(on.velocity);
      return true;
    }
    case abi::kNoteOffEvent: {
      const abi::NoteOffEvent& off = getNoteOffEvent(event);
      out.Type = midi::EventType::NoteOff;
      out.Channel = static_cast<uint8_t>(off.channel);
      out.Data1 = static_cast<uint8_t>(off.pitch);
      out.Data2 = velocityToMIDI(off.velocity);
      return true;
    }
    default: return false;
  }
}

// Copies the fields whatever `state` says about them, so their validity is left for
// Transport.Update to judge.
process::HostTransport hostTransportOf(const abi::ProcessContext& c) {
  process::HostTransport t;
  t.state = c.state;
  t.projectTimeSamples = c.projectTimeSamples;
  t.continuousTimeSamples = c.continousTimeSamples;
  t.projectTimeMusic = c.projectTimeMusic;
  t.barPositionMusic = c.barPositionMusic;
  t.cycleStartMusic = c.cycleStartMusic;
  t.cycleEndMusic = c.cycleEndMusic;
  t.tempo = c.tempo;
  t.timeSigNumerator = c.timeSigNumerator;
  t.timeSigDenominator = c.timeSigDenominator;
  t.samplesToNextClock = c.samplesToNextClock;
  return t;
}

// The host's buses of one direction onto the bus views and the flat list.
// A bus the host switched off, one whose channel count differs from ours,
// and one with any missing channel pointer contribute no channel at all.
void appendAudioBuffers(process::ChannelList& list, std::vector<process::BusBuffers>& views,
                        const abi::AudioBusBuffers* hostBuses, int32_t hostCount, int64_t n) {
  // Buses pair up by index and the surplus on either side is ignored. Callers pass a positive
  // `hostCount`, since a negative one would turn into a huge unsigned number.
  const size_t count = std::min(views.size(), static_cast<size_t>(hostCount));
  for (size_t i = 0; i < count; ++i) {
    process::BusBuffers& view = views[i];
    const abi::AudioBusBuffers& host = hostBuses[i];
    if (view.BusInfo == nullptr || !view.BusInfo->Active() ||
        view.BusInfo->ChannelCount != host.numChannels) {
      continue;
    }
    float** channels = getChannelBuffers32(host);
    if (channels == nullptr || host.numChannels < 1) continue;
    // Channels join the flat list as they are found, so a bus that proves incomplete must be
    // undone as a whole. For a stereo bus with a null second pointer, `own` ends with one channel
    // instead of two, the list returns to this copy, and the view stays empty as Process left it.
    const process::ChannelList before = list;
    process::ChannelList own;
    for (int32_t c = 0; c < host.numChannels; ++c) {
      if (channels[c] == nullptr) continue;
      const std::span<float> samples(channels[c], static_cast<size_t>(n));
      // A refused append ends the bus early, which leaves `own` short and triggers the same
      // rollback.
      if (!list.Append(samples)) break;
      own.Append(samples);
    }
    if (static_cast<int64_t>(own.size()) == view.BusInfo->ChannelCount) {
      view.Channels = own;
    } else {
      list = before;
    }
  }
}

// The views of samples a..c of each channel that reaches past a.
void sliceChannels(const process::ChannelList& from, process::ChannelList& to, int64_t a, int64_t c) {
  for (const std::span<float> channel : from) {
    const auto length = static_cast<int64_t>(channel.size());
    if (length <= a) continue;
    // A 512-sample channel cut at 128..256 gives a view of 128 samples starting at sample 128. No
    // audio is copied, so writes to an output piece land in the host's buffer.
    const int64_t end = std::min(length, c);
    to.Append(channel.subspan(static_cast<size_t>(a), static_cast<size_t>(end - a)));
  }
}

// Rebuilds the piece's bus views and the flat list from the same slices, so both describe the same
// samples in the same bus order.
void sliceBusBuffers(std::vector<process::BusBuffers>& pieceViews,
                     const std::vector<process::BusBuffers>& blockViews, process::ChannelList& list,
                     int64_t a, int64_t c) {
  list.Clear();
  const size_t count = std::min(pieceViews.size(), blockViews.size());
  for (size_t i = 0; i < count; ++i) {
    process::BusBuffers& piece = pieceViews[i];
    piece.BusInfo = blockViews[i].BusInfo;
    piece.Channels.Clear();
    sliceChannels(blockViews[i].Channels, piece.Channels, a, c);
    for (const std::span<float> channel : piece.Channels) list.Append(channel);
  }
}

}  // namespace

base::Error componentImpl::Process(const abi::ProcessData* data) {
  if (data == nullptr) return ErrNullProcessData;
  if (!processing.load()) return base::Error();
  // The count must rise before the state pointer is read. The other way round, a publisher could
  // see a count of zero and free the state between the load and the increment.
  const processCallScope scope(processCalls);
  processState* ps = processCtx.load();
  if (ps == nullptr) return ErrNoProcessConfig;
  report("IAudioProcessor.process", data->numSamples, data->numInputs, data->numOutputs);
  if (data->symbolicSampleSize != abi::kSample32) return ErrSampleSize;

  // Preparation: whatever the previous call left is reset here.
  process::Context& ctx = ps->context;
  // The rate is held as the bit pattern of a double and is turned back into one here.
  ctx.SampleRate = std::bit_cast<double>(sampleRateBits.load());
  ctx.ResetParameterChanges();
  ctx.Events().ClearAll();
  ctx.Input.Clear();
  ctx.Output.Clear();
  if (ctx.Buses) {
    for (process::BusBuffers& view : ctx.Buses->InputBuses) view.Channels.Clear();
    for (process::BusBuffers& view : ctx.Buses->OutputBuses) view.Channels.Clear();
  }

  // A host may send a block without samples, for instance just to deliver parameter changes. Those
  // are then applied without any ProcessAudio call, because no piece has a length.
  const int64_t n = data->numSamples < 1 ? 0 : data->numSamples;
  ctx.SetNumSamples(n);
  if (data->processContext != nullptr) {
    const process::HostTransport host = hostTransportOf(*data->processContext);
    ctx.Transport.Update(&host);
  } else {
    ctx.Transport.Update(nullptr);
  }
  mapAudioBuffers(*ps, *data, n);
  collectInputEvents(*ps, data->inputEvents);
  collectParameterChanges(*ps, data->inputParameterChanges);
  // Needs the changes collected just above, and runs before any audio of this block is processed.
  if (programs != nullptr) programs->applyPending(ctx.ParameterChanges().Changes());

  if (ctx.HasParameterChanges()) {
    // The splitting loop expects rising offsets, while the changes were recorded queue by queue.
    ctx.SortParameterChanges();
    processSampleAccurate(*ps, *data, n);
  } else {
    publishInputEvents(*ps, 0, n);
    processor->ProcessAudio(ctx);
    sendOutputNotes(*ps, data->outputEvents, 0);
  }
  return base::Error();
}

void componentImpl::mapAudioBuffers(processState& ps, const abi::ProcessData& data, int64_t n) {
  process::Context& ctx = ps.context;
  if (!ctx.Buses) return;
  if (data.numInputs > 0 && data.inputs != nullptr) {
    appendAudioBuffers(ctx.Input, ctx.Buses->InputBuses, data.inputs, data.numInputs, n);
  }
  if (data.numOutputs > 0 && data.outputs != nullptr) {
    appendAudioBuffers(ctx.Output, ctx.Buses->OutputBuses, data.outputs, data.numOutputs, n);
  }
}

// Copies the block's notes once into `blockEvents`, from which publishInputEvents later picks
// those of each piece. An event that cannot be read or converted is skipped and takes no room.
void componentImpl::collectInputEvents(processState& ps, abi::IEventList* list) {
  ps.blockEvents.clear();
  if (list == nullptr) return;
  const int32_t count = getEventCount(list);
  for (int32_t i = 0; i < count; ++i) {
    abi::Event event{};
    if (getEvent(list, i, &event) != abi::kResultOk) continue;
    midi::Event converted;
    if (!convertEvent(event, converted)) continue;
    // The list holds as many events as the input queue; more could not be
    // delivered anyway, and growing it here would allocate.
    if (ps.blockEvents.size() == ps.blockEvents.capacity()) break;
    ps.blockEvents.push_back(converted);
  }
}

// Flattens the host's queues, one per parameter, into the context's single list. Within a queue
// the points keep the host's order; a queue or point that cannot be read is skipped.
void componentImpl::collectParameterChanges(processState& ps, abi::IParameterChanges* changes) {
  if (changes == nullptr) return;
  const int32_t queues = getParameterChangeCount(changes);
  for (int32_t q = 0; q < queues; ++q) {
    abi::IParamValueQueue* queue = getParameterData(changes, q);
    if (queue == nullptr) continue;
    const abi::ParamID id = getParameterId(queue);
    const int32_t points = getPointCount(queue);
    for (int32_t p = 0; p < points; ++p) {
      int32_t offset = 0;
      double value = 0;
      if (getPoint(queue, p, &offset, &value) != abi::kResultOk) continue;
      ps.context.RecordParameterChange(process::ParameterChange{id, value, offset});
    }
  }
}

// Walks the sorted changes in groups of equal offset: the audio before a group is processed first,
// then the group is applied. With 512 samples and changes at 0, 128, 128 and 600, the calls cover
// 0..128 and 128..512. The change at 0 comes before the first piece, the two at 128 between the
// pieces, and the one at 600 after the last.
void componentImpl::processSampleAccurate(processState& ps, const abi::ProcessData& data, int64_t n) {
  process::Context& ctx = ps.context;
  // processChunk puts the slices of its piece into the context, so each cut must start from these
  // copies of the whole block.
  const process::ChannelList blockInput = ctx.Input;
  const process::ChannelList blockOutput = ctx.Output;
  const std::span<const process::ParameterChange> changes = ctx.ParameterChanges().Changes();
  int64_t a = 0;
  size_t j = 0;
  while (j < changes.size()) {
    const int64_t offset = changes[j].SampleOffset;
    // Limits the cut to the block; an offset beyond the end still has its change applied, once all
    // samples are done.
    const int64_t b = std::min(offset, n);
    if (a < b) {
      processChunk(ps, data, blockInput, blockOutput, a, b);
      a = b;
    }
    size_t i = j + 1;
    while (i < changes.size() && changes[i].SampleOffset == offset) ++i;
    for (size_t k = j; k < i; ++k) {
      report("IAudioProcessor.process.parameter", changes[k].ParamID, changes[k].SampleOffset, 0,
             changes[k].Value);
    }
    applyParameterChanges(ps, changes.subspan(j, i - j));
    j = i;
  }
  // The tail after the last change; nothing is left when that change sat at or past the end of the
  // block.
  if (a < n) processChunk(ps, data, blockInput, blockOutput, a, n);
  ctx.Input = blockInput;
  ctx.Output = blockOutput;
}

// Applies one group of changes that share an offset. The program parameter goes first wherever it
// stands in the group, so the ordinary changes at that offset are applied after the program and
// not before it.
void componentImpl::applyParameterChanges(processState& ps, std::span<const process::ParameterChange> group) {
  if (programs != nullptr) {
    for (const process::ParameterChange& change : group) {
      if (change.ParamID != programs->parameterID()) continue;
      // A value that maps to no program is ignored.
      if (const std::optional<int32_t> program = programs->index(change.Value))
        programs->applyIndex(*program);
    }
  }
  auto* automation = dynamic_cast<plugin::AutomationParameterProcessor*>(processor.get());
  for (const process::ParameterChange& change : group) {
    // Already handled above, so the program parameter reaches neither the context nor the
    // automation callback.
    if (programs != nullptr && change.ParamID == programs->parameterID()) continue;
    // The context gets the value as the host sent it, whereas the automation callback below gets
    // it clamped to 0..1 and only when it is finite, since clamping would let a NaN through.
    ps.context.ApplyParameterChange(change.ParamID, change.Value);
    // The context's table is the lock-free view of the registry.
    if (automation != nullptr && std::isfinite(change.Value) &&
        ps.context.Param(change.ParamID).has_value()) {
      automation->AutomationParameterChanged(change.ParamID, std::clamp(change.Value, 0.0, 1.0));
    }
  }
}

// Runs the processor on samples a..c of the block by making the context describe just that piece.
// Length, buses and transport are put back before returning, while Input and Output are left for
// processSampleAccurate to restore.
void componentImpl::processChunk(processState& ps, const abi::ProcessData& data,
                                 const process::ChannelList& blockInput,
                                 const process::ChannelList& blockOutput, int64_t a, int64_t c) {
  process::Context& ctx = ps.context;
  const int64_t blockSamples = ctx.NumSamples();
  ctx.SetNumSamples(c - a);

  ps.chunkInput.Clear();
  ps.chunkOutput.Clear();
  if (ctx.Buses) {
    sliceBusBuffers(ps.chunkInputBuses, ctx.Buses->InputBuses, ps.chunkInput, a, c);
    sliceBusBuffers(ps.chunkOutputBuses, ctx.Buses->OutputBuses, ps.chunkOutput, a, c);
    // Swapping vectors moves no element and allocates nothing.
    std::swap(ctx.Buses->InputBuses, ps.chunkInputBuses);
    std::swap(ctx.Buses->OutputBuses, ps.chunkOutputBuses);
  } else {
    sliceChannels(blockInput, ps.chunkInput, a, c);
    sliceChannels(blockOutput, ps.chunkOutput, a, c);
  }
  ctx.Input = ps.chunkInput;
  ctx.Output = ps.chunkOutput;
  publishInputEvents(ps, a, c);

  // The piece starts `a` samples into the block: a playing transport has
  // moved on by that much.
  const process::TransportInfo blockTransport = ctx.Transport;
  process::TransportInfo& t = ctx.Transport;
  if (a > 0 && t.IsPlaying) {
    t.ProjectTimeSamples += a;
    if (t.HasContinuousTime) t.ContinuousTimeSamples += a;
    // At tempo 120 and 48000 Hz a beat lasts 60 / 120 * 48000 = 24000 samples, so a piece starting
    // at sample 12000 is half a beat later. An unknown or non-positive tempo gives 0 and leaves
    // the musical time alone.
    const double samplesPerBeat = t.HasTempo && t.Tempo > 0 ? 60.0 / t.Tempo * ctx.SampleRate : 0.0;
    if (t.HasMusicalTime && samplesPerBeat > 0) t.ProjectTimeMusic += static_cast<double>(a) / samplesPerBeat;
  }

  processor->ProcessAudio(ctx);
  // Must come before the sample count is restored, because the notes are checked against the
  // length of the piece.
  sendOutputNotes(ps, data.outputEvents, a);

  ctx.Transport = blockTransport;
  if (ctx.Buses) {
    std::swap(ctx.Buses->InputBuses, ps.chunkInputBuses);
    std::swap(ctx.Buses->OutputBuses, ps.chunkOutputBuses);
  }
  ctx.SetNumSamples(blockSamples);
}

// Delivers the events in a..c with offsets counted from the start of the piece: for 128..256, an
// event at 200 arrives as 72. The end is exclusive, so an event at 256 belongs to the next piece
// and is heard after the parameter change made there.
void componentImpl::publishInputEvents(processState& ps, int64_t a, int64_t c) {
  midi::EventQueue& queue = ps.context.Events().Input();
  // Removes the events of the previous piece, which would otherwise be delivered again.
  queue.Clear();
  for (const midi::Event& event : ps.blockEvents) {
    if (event.Offset < a || event.Offset >= c) continue;
    midi::Event moved = event;
    moved.Offset = static_cast<int32_t>(event.Offset - a);
    queue.Add(moved);
  }
}

// Passes the notes the processor queued during this piece to the host, moving them back to block
// time: offset 10 in a piece starting at 128 becomes 138. Other kinds of event, and notes outside
// the piece or the MIDI ranges, are dropped.
void componentImpl::sendOutputNotes(processState& ps, abi::IEventList* list, int64_t a) {
  if (list == nullptr || ps.noteOutputBus == nullptr || !ps.noteOutputBus->Active()) return;
  midi::EventQueue& queue = ps.context.Events().Output();
  ps.outputEvents.clear();
  queue.AppendAllEvents(ps.outputEvents);
  const int64_t samples = ps.context.NumSamples();
  for (const midi::Event& event : ps.outputEvents) {
    const bool note = event.Type == midi::EventType::NoteOn || event.Type == midi::EventType::NoteOff;
    if (!note || event.Offset < 0 || event.Offset >= samples || event.Note() > 127 ||
        event.Velocity() > 127 || event.Channel > 15) {
      continue;
    }
    addOutputNote(list, static_cast<int32_t>(a + event.Offset), event.Channel, event.Note(), event.Velocity(),
                  event.Type == midi::EventType::NoteOn);
  }
  ps.outputEvents.clear();
  // Emptied so that the next piece does not send the same notes again.
  queue.Clear();
}

}  // namespace tavrok::host
