/*
 * Translates between the host's event and buffer records and the plain MIDI, parameter and
 * transport values the core works with. Input passes through CoreEvent, which filters by event
 * space and record size before a record is cast to its full type. Notes and parameter changes are
 * read in separate walks over the same list, each skipping what the other handles. Output notes go
 * the other way, one record per call, and HostTransportOf is a free conversion that shares no
 * state with the block.
 */
#include "component/clap/block_io.h"

#include <algorithm>
#include <cmath>

namespace tavrok::component::clap {
namespace {

uint8_t VelocityToMidi(double velocity) {
  // Halves round away from zero, so 0.5 gives 63.5 and then 64. The range tests must precede the
  // cast, since converting an out-of-range double to uint8_t is undefined.
  const double x = std::round(velocity * 127.0);
  if (!(x > 0)) return 0;  // NaN too
  if (x > 127) return 127;
  return static_cast<uint8_t>(x);
}

// A core-space event of the list, or null for other spaces and short records.
const abi::EventHeader* CoreEvent(const abi::InputEvents* list, uint32_t index, size_t least_size) {
  const abi::EventHeader* event = list->get(list, index);
  // The space is checked because an event type has its meaning only within its space, and the size
  // so that callers may cast to a record of least_size bytes.
  if (event == nullptr || event->space_id != abi::kCoreEventSpaceId || event->size < least_size)
    return nullptr;
  return event;
}

// The host's note or MIDI event as a MIDI event; false for anything else.
bool ConvertNote(const abi::EventHeader& header, midi::Event& out) {
  out = midi::Event();
  out.offset = static_cast<int32_t>(header.time);
  if (header.type == abi::kEventNoteOn || header.type == abi::kEventNoteOff) {
    // ReadNotes has vouched for the header's size only, so the full record's size is tested before
    // the cast.
    if (header.size < sizeof(abi::EventNote)) return false;
    const auto& note = reinterpret_cast<const abi::EventNote&>(header);
    // Wildcards (-1) and out-of-range keys or channels name no MIDI note.
    if (note.key < 0 || note.key > 127 || note.channel < 0 || note.channel > 15) return false;
    out.type = header.type == abi::kEventNoteOn ? midi::EventType::kNoteOn : midi::EventType::kNoteOff;
    out.channel = static_cast<uint8_t>(note.channel);
    out.data1 = static_cast<uint8_t>(note.key);
    out.data2 = VelocityToMidi(note.velocity);
    return true;
  }
  if (header.type == abi::kEventMidi) {
    if (header.size < sizeof(abi::EventMidi)) return false;
    const auto& midi = reinterpret_cast<const abi::EventMidi&>(header);
    // The high four bits hold the message kind and the low four the channel: 0x93 is a note-on for
    // channel 3. Controllers, pitch bend and other messages are turned away.
    const uint8_t status = midi.data[0] & 0xF0;
    if (status != 0x90 && status != 0x80) return false;
    // MIDI lets a note-on with velocity 0 stand for a note-off, so 0x90, 60, 0 becomes kNoteOff
    // for key 60.
    out.type = status == 0x90 && midi.data[2] != 0 ? midi::EventType::kNoteOn : midi::EventType::kNoteOff;
    out.channel = midi.data[0] & 0x0F;
    out.data1 = midi.data[1] & 0x7F;
    out.data2 = midi.data[2] & 0x7F;
    return true;
  }
  return false;
}

}  // namespace

int32_t ClapBlockIo::AudioBusCount(bus::Direction direction) const {
  if (process_ == nullptr) return 0;
  const bool input = direction == bus::Direction::kInput;
  const void* buffers = input ? static_cast<const void*>(process_->audio_inputs) : process_->audio_outputs;
  const uint32_t count = input ? process_->audio_inputs_count : process_->audio_outputs_count;
  // A null array counts as no buses whatever count the host gives, which keeps callers from
  // indexing it.
  return buffers != nullptr ? static_cast<int32_t>(std::min<uint32_t>(count, INT32_MAX)) : 0;
}

float* const* ClapBlockIo::AudioBusChannels(bus::Direction direction, int32_t index,
                                            int32_t& channel_count) const {
  // Nothing is checked here: the index must be below AudioBusCount for the same direction, which
  // also ensures that process_ is set.
  const abi::AudioBuffer& buffer =
      (direction == bus::Direction::kInput ? process_->audio_inputs : process_->audio_outputs)[index];
  channel_count = static_cast<int32_t>(std::min<uint32_t>(buffer.channel_count, INT32_MAX));
  return buffer.data32;
}

void ClapBlockIo::ReadNotes(std::vector<midi::Event>& out) {
  if (in_ == nullptr) return;
  const uint32_t count = in_->size(in_);
  for (uint32_t i = 0; i < count; ++i) {
    const abi::EventHeader* event = CoreEvent(in_, i, sizeof(abi::EventHeader));
    midi::Event converted;
    if (event == nullptr || !ConvertNote(*event, converted)) continue;
    // Growing the vector would allocate on the audio thread, so the caller's reserved capacity is
    // the limit and later notes of the block are dropped.
    if (out.size() == out.capacity()) break;
    out.push_back(converted);
  }
}

void ClapBlockIo::ReadParameterChanges(process::Context& context) {
  // Runs ahead of the null test so that the edits are recorded even without an input list.
  for (const process::ParameterChange& edit : edits_) context.RecordParameterChange(edit);
  if (in_ == nullptr) return;
  const uint32_t count = in_->size(in_);
  for (uint32_t i = 0; i < count; ++i) {
    // Asking for the full record's size here makes the cast below valid without a second check.
    const abi::EventHeader* event = CoreEvent(in_, i, sizeof(abi::EventParamValue));
    if (event == nullptr || event->type != abi::kEventParamValue) continue;
    const auto& change = reinterpret_cast<const abi::EventParamValue&>(*event);
    // The parameters are global: a value meant for one note, key or channel
    // only is none of theirs.
    if (change.note_id != -1 || change.key != -1 || change.channel != -1) continue;
    // Every parameter spans 0..1, so the host's value is the normalised one.
    context.RecordParameterChange(
        process::ParameterChange{change.param_id, change.value, static_cast<int32_t>(event->time)});
  }
}

bool ClapBlockIo::HasParameterValues() const {
  if (!edits_.empty()) return true;
  if (in_ == nullptr) return false;
  const uint32_t count = in_->size(in_);
  for (uint32_t i = 0; i < count; ++i) {
    const abi::EventHeader* event = CoreEvent(in_, i, sizeof(abi::EventParamValue));
    if (event != nullptr && event->type == abi::kEventParamValue) return true;
  }
  return false;
}

void ClapBlockIo::WriteNote(int32_t offset, uint8_t channel, uint8_t note, uint8_t velocity, bool on) {
  if (out_ == nullptr) return;
  abi::EventNote event{};
  event.header = abi::EventHeader{sizeof(abi::EventNote), static_cast<uint32_t>(offset),
                                  abi::kCoreEventSpaceId, on ? abi::kEventNoteOn : abi::kEventNoteOff, 0};
  // -1 means the note carries no id, so key and channel identify it.
  event.note_id = -1;
  event.port_index = 0;
  event.channel = channel;
  event.key = note;
  // Inverse of VelocityToMidi: 127 becomes 1.0, and 64 becomes about 0.504, which rounds back to
  // 64.
  event.velocity = velocity / 127.0;
  out_->try_push(out_, &event.header);
}

process::HostTransport HostTransportOf(const abi::EventTransport& t, double sample_rate) {
  process::HostTransport h;
  // Beats and seconds use the same fixed-point factor, so this also converts the seconds position
  // below.
  const auto beats = [](int64_t fixed) { return static_cast<double>(fixed) / abi::kFixedPointFactor; };
  if ((t.flags & abi::kTransportIsPlaying) != 0) h.state |= process::kStatePlaying;
  if ((t.flags & abi::kTransportIsRecording) != 0) h.state |= process::kStateRecording;
  if ((t.flags & abi::kTransportIsLoopActive) != 0) h.state |= process::kStateCycleActive;
  if ((t.flags & abi::kTransportHasTempo) != 0) {
    h.state |= process::kStateTempoValid;
    h.tempo = t.tempo;
  }
  if ((t.flags & abi::kTransportHasTimeSignature) != 0) {
    h.state |= process::kStateTimeSigValid;
    h.time_sig_numerator = t.tsig_num;
    h.time_sig_denominator = t.tsig_denom;
  }
  if ((t.flags & abi::kTransportHasBeatsTimeline) != 0) {
    // One host flag covers song position, bar start and loop bounds, so the three valid bits are
    // set together.
    h.state |=
        process::kStateProjectTimeMusicValid | process::kStateBarPositionValid | process::kStateCycleValid;
    h.project_time_music = beats(t.song_pos_beats);
    h.bar_position_music = beats(t.bar_start);
    h.cycle_start_music = beats(t.loop_start_beats);
    h.cycle_end_music = beats(t.loop_end_beats);
  }
  if ((t.flags & abi::kTransportHasSecondsTimeline) != 0 && std::isfinite(sample_rate)) {
    const double samples = std::round(beats(t.song_pos_seconds) * sample_rate);
    // The bound lies just under the int64_t limit of about 9.22e18, so the cast cannot overflow;
    // beyond it the field keeps its default. At 48000 Hz, 1.5 seconds gives 72000.
    if (std::isfinite(samples) && std::fabs(samples) < 9.0e18)
      h.project_time_samples = static_cast<int64_t>(samples);
  }
  return h;
}

}  // namespace tavrok::component::clap
