// The host's IComponentHandler and IComponentHandler2, recording every call
// so a test can see what a plug-in told its host.
#pragma once

#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "vst3/abi/component_handler.h"
#include "vsthost/host_object.h"

namespace vsthost {

struct HandlerCall {
  enum class Method {
    kBeginEdit,
    kPerformEdit,
    kEndEdit,
    kRestartComponent,
    kSetDirty,
    kRequestOpenEditor,
    kStartGroupEdit,
    kFinishGroupEdit,
  };
  Method method = Method::kBeginEdit;
  abi::ParamID id = 0;        // the edits
  abi::ParamValue value = 0;  // performEdit
  int32_t flags = 0;          // restartComponent
  bool dirty = false;         // setDirty
  std::string name;           // requestOpenEditor
  friend bool operator==(const HandlerCall&, const HandlerCall&) = default;

  static HandlerCall BeginEdit(abi::ParamID id) { return Make(Method::kBeginEdit, id); }
  static HandlerCall PerformEdit(abi::ParamID id, abi::ParamValue value) {
    HandlerCall call = Make(Method::kPerformEdit, id);
    call.value = value;
    return call;
  }
  static HandlerCall EndEdit(abi::ParamID id) { return Make(Method::kEndEdit, id); }
  static HandlerCall RestartComponent(int32_t flags) {
    HandlerCall call = Make(Method::kRestartComponent);
    call.flags = flags;
    return call;
  }
  static HandlerCall SetDirty(bool dirty) {
    HandlerCall call = Make(Method::kSetDirty);
    call.dirty = dirty;
    return call;
  }
  static HandlerCall RequestOpenEditor(std::string name) {
    HandlerCall call = Make(Method::kRequestOpenEditor);
    call.name = std::move(name);
    return call;
  }
  static HandlerCall StartGroupEdit() { return Make(Method::kStartGroupEdit); }
  static HandlerCall FinishGroupEdit() { return Make(Method::kFinishGroupEdit); }

 private:
  static HandlerCall Make(Method method, abi::ParamID id = 0) {
    HandlerCall call;
    call.method = method;
    call.id = id;
    return call;
  }
};

// For readable test failures: "performEdit(3, 0.5)".
std::ostream& operator<<(std::ostream& out, const HandlerCall& call);

struct ComponentHandlerOptions {
  // Whether queryInterface answers IComponentHandler2 (a host without it
  // must be tolerated by a plug-in).
  bool offer_handler2 = true;
  // What every recorded method answers.
  abi::tresult answer = abi::kResultOk;
};

// queryInterface answers FUnknown and IComponentHandler with the first
// interface, IComponentHandler2 with the second (when offered); both share
// one reference count.
//
// [thread-safe] The recording takes a lock, so calls may come from any thread.
class ComponentHandler {
 public:
  explicit ComponentHandler(ComponentHandlerOptions options = {});
  ComponentHandler(const ComponentHandler&) = delete;
  ComponentHandler& operator=(const ComponentHandler&) = delete;

  abi::IComponentHandler* Handler() { return &handler_; }
  abi::IComponentHandler2* Handler2() { return &handler2_; }

  std::vector<HandlerCall> CallCounts() const;
  void Clear();

  const RefCount& Refs() const { return refs_; }

 private:
  abi::tresult QueryInterface(const char* iid, void** obj);
  abi::tresult Record(HandlerCall call);

  static const abi::IComponentHandlerVtbl kHandlerVtbl;
  static const abi::IComponentHandler2Vtbl kHandler2Vtbl;

  Face<abi::IComponentHandler, ComponentHandler> handler_;
  Face<abi::IComponentHandler2, ComponentHandler> handler2_;
  RefCount refs_;
  const ComponentHandlerOptions options_;
  mutable std::mutex mu_;
  std::vector<HandlerCall> calls_;  // guarded by mu_
};

}  // namespace vsthost
