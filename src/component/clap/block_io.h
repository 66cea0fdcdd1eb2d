// A CLAP host's block (the process record, or a flush's events) as the
// core's BlockIo, and its transport as the framework's.
//
// [audio-thread] Nothing here allocates or locks.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "clap/abi/clap.h"
#include "component/core.h"
#include "framework/process/parameter_changes.h"
#include "framework/process/transport.h"

namespace tavrok::component::clap {

namespace abi = tavrok::clap::abi;

class ClapBlockIo final : public BlockIo {
 public:
  // `process` gives audio and both event lists; without it only `in`
  // (flush) counts and `out` takes the output notes. `edits` are the
  // plug-in's own changes, at the block's start before the host's.
  ClapBlockIo(const abi::Process* process, const abi::InputEvents* in, const abi::OutputEvents* out,
              std::span<const process::ParameterChange> edits = {})
      : process_(process), in_(in), out_(out), edits_(edits) {}

  int32_t AudioBusCount(bus::Direction direction) const override;
  float* const* AudioBusChannels(bus::Direction direction, int32_t index,
                                 int32_t& channel_count) const override;
  void ReadNotes(std::vector<midi::Event>& out) override;
  void ReadParameterChanges(process::Context& context) override;
  void WriteNote(int32_t offset, uint8_t channel, uint8_t note, uint8_t velocity, bool on) override;

  // Whether the input list holds a parameter value of the core space, or
  // there are edits.
  bool HasParameterValues() const;

 private:
  const abi::Process* process_;
  const abi::InputEvents* in_;
  const abi::OutputEvents* out_;
  std::span<const process::ParameterChange> edits_;
};

// The transport event's fields as the framework reads the host's transport;
// positions in samples come from the seconds timeline at `sample_rate`.
process::HostTransport HostTransportOf(const abi::EventTransport& t, double sample_rate);

}  // namespace tavrok::component::clap
