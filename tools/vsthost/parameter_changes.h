// IParameterChanges and IParamValueQueue: the parameter changes of a block,
// one queue of (sample offset, normalised value) points per parameter.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "vst3/abi/parameter_changes.h"
#include "vsthost/host_object.h"

namespace vsthost {

struct ParamPoint {
  int32_t sample_offset = 0;
  abi::ParamValue value = 0;
  friend bool operator==(const ParamPoint&, const ParamPoint&) = default;
};

// Semantics of the table:
// - points stay in the order they were added (unsorted input is allowed, so that a
//   plug-in's own ordering can be tested); addPoint appends and reports the index;
// - getPoint with an index out of range or a null out pointer answers kInvalidArgument;
//   the index chosen with FailPointAt answers kResultFalse and writes nothing;
// - queryInterface answers FUnknown and IParamValueQueue.
//
// [audio-thread] during process; one thread at a time.
class ParamValueQueue {
 public:
  explicit ParamValueQueue(abi::ParamID id);
  ParamValueQueue(const ParamValueQueue&) = delete;
  ParamValueQueue& operator=(const ParamValueQueue&) = delete;

  abi::IParamValueQueue* Queue() { return &face_; }

  abi::ParamID Id() const { return id_; }
  ParamValueQueue& Add(int32_t sample_offset, abi::ParamValue value);
  const std::vector<ParamPoint>& Points() const { return points_; }
  void FailPointAt(std::optional<int32_t> index) { failing_index_ = index; }

  const RefCount& Refs() const { return refs_; }

 private:
  abi::tresult QueryInterface(const char* iid, void** obj);
  abi::tresult GetPoint(int32_t index, int32_t* sample_offset, abi::ParamValue* value);
  abi::tresult AddPoint(int32_t sample_offset, abi::ParamValue value, int32_t* index);

  static const abi::IParamValueQueueVtbl kVtbl;

  Face<abi::IParamValueQueue, ParamValueQueue> face_;
  RefCount refs_;
  abi::ParamID id_;
  std::vector<ParamPoint> points_;
  std::optional<int32_t> failing_index_;
};

// Semantics of the table:
// - getParameterData answers the queue at the index, null out of range or for an entry
//   made with AddMissingQueue; queues are not referenced for the caller;
// - addParameterData answers the queue of that id, made at the end when there is none
//   yet and the capacity allows (null otherwise, and for null arguments);
// - queryInterface answers FUnknown and IParameterChanges.
//
// [audio-thread] during process; one thread at a time.
class ParameterChanges {
 public:
  explicit ParameterChanges(size_t capacity = 1024);
  ParameterChanges(const ParameterChanges&) = delete;
  ParameterChanges& operator=(const ParameterChanges&) = delete;

  abi::IParameterChanges* Changes() { return &face_; }

  // The queue of `id`, made at the end when there is none yet. Null when the
  // list is full.
  ParamValueQueue* Add(abi::ParamID id);
  // Adds one point to the queue of `id`; false when the list is full.
  bool AddChange(abi::ParamID id, int32_t sample_offset, abi::ParamValue value);
  // An entry for which getParameterData answers null, as a careless host's might.
  void AddMissingQueue();
  void Clear() { queues_.clear(); }

  size_t size() const { return queues_.size(); }
  // Null for a missing entry or an index out of range.
  ParamValueQueue* Queue(size_t index) const;
  ParamValueQueue* Find(abi::ParamID id) const;

  const RefCount& Refs() const { return refs_; }

 private:
  abi::tresult QueryInterface(const char* iid, void** obj);
  abi::IParamValueQueue* GetParameterData(int32_t index);
  abi::IParamValueQueue* AddParameterData(const abi::ParamID* id, int32_t* index);
  // Index of the queue of `id`, or -1.
  int32_t IndexOf(abi::ParamID id) const;

  static const abi::IParameterChangesVtbl kVtbl;

  Face<abi::IParameterChanges, ParameterChanges> face_;
  RefCount refs_;
  size_t capacity_;
  std::vector<std::unique_ptr<ParamValueQueue>> queues_;  // null: a missing entry
};

}  // namespace vsthost
