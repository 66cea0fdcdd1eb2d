// The framework's state stream: every registered parameter's normalised value
// followed by an optional block of the processor's own data.
//
//   "TAVROK"  u32 version (2)  i32 count  count x (u32 id, f64 normalised)
//   u32 marker (0: no custom data, 1: custom data)
//   version 2: u64 length, then that many bytes of custom data
//   version 1: the custom data runs to the end of the stream
//
// Everything little-endian. Loading applies nothing until the whole stream,
// custom data included, has been read and accepted, and accepts a stream
// only whole: each id once, each value within 0..1, a marker of 0 or 1, and
// nothing after the last field (version 1: the custom data is the rest).
//
// [main-thread] A Manager is made for one save or load and is used by one
// thread; it reads and writes parameter values atomically, but takes the
// registry's lock and allocates, so it never runs on the audio thread.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "base/error.h"
#include "base/io.h"
#include "framework/param/registry.h"

namespace tavrok::state {

inline constexpr char kMagic[6] = {'T', 'A', 'V', 'R', 'O', 'K'};
inline constexpr uint32_t kVersion = 2;
inline constexpr int64_t kMaxParameters = 2147483647;
inline constexpr uint64_t kMaxCustomLength = 67108864;  // 64 MiB

// A parameter value of a stream being loaded, for a parameter the registry
// holds. The custom loader may take it to apply it together with its own
// data (a script and the values of its knobs); the manager applies those it
// leaves, after the loader.
struct StateValue {
  uint32_t id = 0;
  double normalized = 0.0;  // finite, within 0..1
  bool taken = false;
};

// Writes the processor's custom data; its error stops the save.
using SaveFunc = std::function<base::Error(base::Writer& writer)>;
// Reads the processor's custom data, all of it that the stream holds, and
// sees the stream's parameter values in stream order. It is expected to
// change the processor only when it returns no error.
using LoadFunc = std::function<base::Error(base::Reader& reader, std::span<StateValue> values)>;

class Manager {
 public:
  // `registry` is borrowed and may be null (every call then fails with
  // err_null_registry); the callbacks may be empty.
  explicit Manager(param::Registry* registry, SaveFunc custom_save = {}, LoadFunc custom_load = {})
      : registry_(registry), custom_save_(std::move(custom_save)), custom_load_(std::move(custom_load)) {}

  void SetCustomSave(SaveFunc save) { custom_save_ = std::move(save); }
  void SetCustomLoad(LoadFunc load) { custom_load_ = std::move(load); }

  // Writes a version 2 stream.
  base::Error Save(base::Writer& writer) const;

  // Reads a version 1 or 2 stream. On success, or when the result is
  // err_no_custom_loader itself, the stream's values for known parameters have
  // been applied in stream order (those the loader took, by the loader); on
  // any other error none has, and the custom loader has not been called
  // unless it was its own error. Records of ids the registry does not hold
  // are skipped: a later version may add parameters.
  base::Error Load(base::Reader& reader) const;

 private:
  param::Registry* registry_;
  SaveFunc custom_save_;
  LoadFunc custom_load_;
};

}  // namespace tavrok::state
