/*
 * Implements two host interfaces on one object and logs the calls a plug-in makes through them.
 * Each interface has its own function table, whose entries find the owning object from the pointer
 * they are given, build a HandlerCall and pass it to Record. Record appends it under the lock and
 * returns the configured answer. Tests then read the log with CallCounts and empty it with Clear.
 */
#include "vsthost/component_handler.h"

#include "vst3/abi/iids.h"

namespace vsthost {
namespace {

// A plug-in holds a pointer to one of the two faces, not to the object itself. Each table must use
// the helper for its own face, or the wrong address would be taken for the owner.
ComponentHandler* HandlerSelf(void* self) { return OwnerOf<ComponentHandler, abi::IComponentHandler>(self); }
ComponentHandler* Handler2Self(void* self) {
  return OwnerOf<ComponentHandler, abi::IComponentHandler2>(self);
}

const char* MethodName(HandlerCall::Method method) {
  switch (method) {
    case HandlerCall::Method::kBeginEdit: return "beginEdit";
    case HandlerCall::Method::kPerformEdit: return "performEdit";
    case HandlerCall::Method::kEndEdit: return "endEdit";
    case HandlerCall::Method::kRestartComponent: return "restartComponent";
    case HandlerCall::Method::kSetDirty: return "setDirty";
    case HandlerCall::Method::kRequestOpenEditor: return "requestOpenEditor";
    case HandlerCall::Method::kStartGroupEdit: return "startGroupEdit";
    case HandlerCall::Method::kFinishGroupEdit: return "finishGroupEdit";
  }
  // Reached only by a value outside the enumeration.
  return "?";
}

}  // namespace

// Prints only the fields the method uses, so a restart with flags 4 reads "restartComponent(4)"
// and a group edit has empty brackets.
std::ostream& operator<<(std::ostream& out, const HandlerCall& call) {
  out << MethodName(call.method) << "(";
  switch (call.method) {
    case HandlerCall::Method::kBeginEdit:
    case HandlerCall::Method::kEndEdit: out << call.id; break;
    case HandlerCall::Method::kPerformEdit: out << call.id << ", " << call.value; break;
    case HandlerCall::Method::kRestartComponent: out << call.flags; break;
    case HandlerCall::Method::kSetDirty: out << (call.dirty ? "true" : "false"); break;
    case HandlerCall::Method::kRequestOpenEditor: out << '"' << call.name << '"'; break;
    case HandlerCall::Method::kStartGroupEdit:
    case HandlerCall::Method::kFinishGroupEdit: break;
  }
  return out << ")";
}

// Entries are matched to the interface's functions by position, so their order must follow the
// table type's declaration.
const abi::IComponentHandlerVtbl ComponentHandler::kHandlerVtbl = {
    [](void* self, const char* iid, void** obj) { return HandlerSelf(self)->QueryInterface(iid, obj); },
    [](void* self) { return HandlerSelf(self)->refs_.AddRef(); },
    [](void* self) { return HandlerSelf(self)->refs_.Release(); },
    [](void* self, abi::ParamID id) { return HandlerSelf(self)->Record(HandlerCall::BeginEdit(id)); },
    [](void* self, abi::ParamID id, abi::ParamValue value) {
      return HandlerSelf(self)->Record(HandlerCall::PerformEdit(id, value));
    },
    [](void* self, abi::ParamID id) { return HandlerSelf(self)->Record(HandlerCall::EndEdit(id)); },
    [](void* self, abi::int32 flags) {
      return HandlerSelf(self)->Record(HandlerCall::RestartComponent(flags));
    },
};

const abi::IComponentHandler2Vtbl ComponentHandler::kHandler2Vtbl = {
    [](void* self, const char* iid, void** obj) { return Handler2Self(self)->QueryInterface(iid, obj); },
    [](void* self) { return Handler2Self(self)->refs_.AddRef(); },
    [](void* self) { return Handler2Self(self)->refs_.Release(); },
    [](void* self, abi::TBool state) {
      return Handler2Self(self)->Record(HandlerCall::SetDirty(state != 0));
    },
    [](void* self, abi::FIDString name) {
      // A std::string must not be built from a null pointer, so a null name is recorded as empty.
      return Handler2Self(self)->Record(HandlerCall::RequestOpenEditor(name ? name : ""));
    },
    [](void* self) { return Handler2Self(self)->Record(HandlerCall::StartGroupEdit()); },
    [](void* self) { return Handler2Self(self)->Record(HandlerCall::FinishGroupEdit()); },
};

// The faces store this object's address, so it must stay where it was built; copying is deleted
// for that reason.
ComponentHandler::ComponentHandler(ComponentHandlerOptions options) : options_(options) {
  handler_.vtbl = &kHandlerVtbl;
  handler_.owner = this;
  handler2_.vtbl = &kHandler2Vtbl;
  handler2_.owner = this;
}

// Returns a copy of the calls in order, so the caller can go through it while other threads go on
// recording.
std::vector<HandlerCall> ComponentHandler::CallCounts() const {
  std::lock_guard lock(mu_);
  return calls_;
}

void ComponentHandler::Clear() {
  std::lock_guard lock(mu_);
  calls_.clear();
}

// FUnknown and IComponentHandler give the same pointer, because COM-style identity requires one
// fixed address for FUnknown.
abi::tresult ComponentHandler::QueryInterface(const char* iid, void** obj) {
  return AnswerQuery(refs_, iid, obj,
                     {{abi::iid::FUnknown, Handler()},
                      {abi::iid::IComponentHandler, Handler()},
                      {abi::iid::IComponentHandler2, options_.offer_handler2 ? Handler2() : nullptr}});
}

abi::tresult ComponentHandler::Record(HandlerCall call) {
  std::lock_guard lock(mu_);
  calls_.push_back(std::move(call));
  return options_.answer;
}

}  // namespace vsthost
