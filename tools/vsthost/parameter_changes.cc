/*
 * Lets a plug-in read and write parameter changes through two C-style function tables, while host
 * code uses the same objects as plain C++. Each table slot turns its `self` pointer back into the
 * owning object and forwards to a member. Host and plug-in additions meet in the same Add methods,
 * and a lookup by id comes first there, so an id gets one queue however often it is added. Points
 * then go to the end of that queue.
 */
#include "vsthost/parameter_changes.h"

#include "vst3/abi/iids.h"

namespace vsthost {
namespace {

// The plug-in passes back the `face_` pointer it was given, not the object's address, so each slot
// has to go through the face to reach the object.
ParamValueQueue* QueueSelf(void* self) { return OwnerOf<ParamValueQueue, abi::IParamValueQueue>(self); }
ParameterChanges* ChangesSelf(void* self) { return OwnerOf<ParameterChanges, abi::IParameterChanges>(self); }

}  // namespace

// The entries are matched to the table's slots by position alone, so their order must follow the
// struct's.
const abi::IParamValueQueueVtbl ParamValueQueue::kVtbl = {
    [](void* self, const char* iid, void** obj) { return QueueSelf(self)->QueryInterface(iid, obj); },
    [](void* self) { return QueueSelf(self)->refs_.AddRef(); },
    [](void* self) { return QueueSelf(self)->refs_.Release(); },
    [](void* self) { return QueueSelf(self)->id_; },
    [](void* self) { return static_cast<abi::int32>(QueueSelf(self)->points_.size()); },
    [](void* self, abi::int32 index, abi::int32* offset, abi::ParamValue* value) {
      return QueueSelf(self)->GetPoint(index, offset, value);
    },
    [](void* self, abi::int32 offset, abi::ParamValue value, abi::int32* index) {
      return QueueSelf(self)->AddPoint(offset, value, index);
    },
};

// `face_.owner` holds `this`, so the object must stay at its address. The first 64 points fit
// without a reallocation.
ParamValueQueue::ParamValueQueue(abi::ParamID id) : id_(id) {
  face_.vtbl = &kVtbl;
  face_.owner = this;
  points_.reserve(64);
}

ParamValueQueue& ParamValueQueue::Add(int32_t sample_offset, abi::ParamValue value) {
  points_.push_back({sample_offset, value});
  return *this;
}

abi::tresult ParamValueQueue::QueryInterface(const char* iid, void** obj) {
  return AnswerQuery(refs_, iid, obj, {{abi::iid::FUnknown, Queue()}, {abi::iid::IParamValueQueue, Queue()}});
}

abi::tresult ParamValueQueue::GetPoint(int32_t index, int32_t* sample_offset, abi::ParamValue* value) {
  if (sample_offset == nullptr || value == nullptr || index < 0 ||
      static_cast<size_t>(index) >= points_.size()) {
    return abi::kInvalidArgument;
  }
  // Tested after the range check, so a failing index past the end still answers kInvalidArgument.
  // An unset `failing_index_` equals no index.
  if (failing_index_ == index) return abi::kResultFalse;
  const ParamPoint& point = points_[static_cast<size_t>(index)];
  *sample_offset = point.sample_offset;
  *value = point.value;
  return abi::kResultOk;
}

abi::tresult ParamValueQueue::AddPoint(int32_t sample_offset, abi::ParamValue value, int32_t* index) {
  // Refused before anything is added. The index reported is the size before the append: with two
  // points present, the new one gets 2.
  if (index == nullptr) return abi::kInvalidArgument;
  *index = static_cast<int32_t>(points_.size());
  Add(sample_offset, value);
  return abi::kResultOk;
}

const abi::IParameterChangesVtbl ParameterChanges::kVtbl = {
    [](void* self, const char* iid, void** obj) { return ChangesSelf(self)->QueryInterface(iid, obj); },
    [](void* self) { return ChangesSelf(self)->refs_.AddRef(); },
    [](void* self) { return ChangesSelf(self)->refs_.Release(); },
    [](void* self) { return static_cast<abi::int32>(ChangesSelf(self)->queues_.size()); },
    [](void* self, abi::int32 index) { return ChangesSelf(self)->GetParameterData(index); },
    [](void* self, const abi::ParamID* id, abi::int32* index) {
      return ChangesSelf(self)->AddParameterData(id, index);
    },
};

ParameterChanges::ParameterChanges(size_t capacity) : capacity_(capacity) {
  face_.vtbl = &kVtbl;
  face_.owner = this;
  queues_.reserve(capacity);
}

ParamValueQueue* ParameterChanges::Add(abi::ParamID id) {
  // Looking up first keeps known ids working in a full list. With capacity 1, Add(7) makes a
  // queue, a second Add(7) returns it, and Add(8) gives null.
  if (ParamValueQueue* existing = Find(id)) return existing;
  if (queues_.size() >= capacity_) return nullptr;
  queues_.push_back(std::make_unique<ParamValueQueue>(id));
  return queues_.back().get();
}

bool ParameterChanges::AddChange(abi::ParamID id, int32_t sample_offset, abi::ParamValue value) {
  ParamValueQueue* queue = Add(id);
  if (queue == nullptr) return false;
  queue->Add(sample_offset, value);
  return true;
}

void ParameterChanges::AddMissingQueue() {
  // A missing entry uses up capacity like a real queue; in a full list the call does nothing.
  if (queues_.size() < capacity_) queues_.push_back(nullptr);
}

ParamValueQueue* ParameterChanges::Queue(size_t index) const {
  return index < queues_.size() ? queues_[index].get() : nullptr;
}

ParamValueQueue* ParameterChanges::Find(abi::ParamID id) const {
  const int32_t index = IndexOf(id);
  return index < 0 ? nullptr : queues_[static_cast<size_t>(index)].get();
}

int32_t ParameterChanges::IndexOf(abi::ParamID id) const {
  for (size_t i = 0; i < queues_.size(); ++i) {
    // Null entries are skipped but keep their place, so a queue added after one missing entry has
    // index 1.
    if (queues_[i] && queues_[i]->Id() == id) return static_cast<int32_t>(i);
  }
  return -1;
}

abi::tresult ParameterChanges::QueryInterface(const char* iid, void** obj) {
  return AnswerQuery(refs_, iid, obj,
                     {{abi::iid::FUnknown, Changes()}, {abi::iid::IParameterChanges, Changes()}});
}

abi::IParamValueQueue* ParameterChanges::GetParameterData(int32_t index) {
  if (index < 0) return nullptr;
  ParamValueQueue* found = Queue(static_cast<size_t>(index));
  return found ? found->Queue() : nullptr;
}

// `*index` is written only on success. Add returns just the queue, hence the second search for its
// position.
abi::IParamValueQueue* ParameterChanges::AddParameterData(const abi::ParamID* id, int32_t* index) {
  if (id == nullptr || index == nullptr) return nullptr;
  ParamValueQueue* added = Add(*id);
  if (added == nullptr) return nullptr;
  *index = IndexOf(*id);
  return added->Queue();
}

}  // namespace vsthost
