// The view's bridge operations: find the bridge by its handle, run the call
// behind the fault guard, and turn the editor's answer into the host's code.
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "base/format.h"
#include "framework/plugin/editor.h"
#include "host/bridge.h"
#include "host/component_impl.h"
#include "host/component_registry.h"
#include "host/component_wrapper.h"
#include "host/fault_guard.h"
#include "host/host_objects.h"
#include "host/view/handle_table.h"
#include "host/view/view_bridge.h"
#include "vst3/errors.h"

namespace abi = tavrok::vst3::abi;
namespace plugin = tavrok::plugin;
using tavrok::host::editorAttachment;
using tavrok::host::editorViewBridge;
using tavrok::host::recoverPanic;
using tavrok::host::recoverPanicResult;

namespace {

// The returned pointer shares ownership, so the bridge stays alive for the whole operation even if
// its handle is deleted meanwhile.
std::shared_ptr<editorViewBridge> lookup(std::uintptr_t handle) {
  return tavrok::host::lookupBridgeHandle(handle);
}

// A rectangle's width or height as the host computed it, when it fits the
// signed 32-bit range.
bool extentOf(abi::int32 from, abi::int32 to, int32_t& extent) {
  // The difference of two 32-bit values can need 33 bits, so it is computed in 64. From -1 to
  // 2147483647 gives 2147483648, one past the limit, and fails; from 100 to 40 gives -60 and
  // succeeds, which leaves the sign to the caller.
  const int64_t wide = static_cast<int64_t>(to) - from;
  if (wide < std::numeric_limits<int32_t>::min() || wide > std::numeric_limits<int32_t>::max()) return false;
  extent = static_cast<int32_t>(wide);
  return true;
}

bool fitsAfter(int32_t origin, int32_t extent) {
  // Guards the edge computed from origin plus extent. Origin 2147483600 with extent 47 gives
  // exactly 2147483647 and fits; an extent of 48 does not.
  return static_cast<int64_t>(origin) + extent <= std::numeric_limits<int32_t>::max();
}

// Host input reaches the editor only while it is attached.
plugin::EditorInput* inputOf(editorViewBridge& bridge) {
  // Tested on each event, so keys, wheel and focus are answered with kResultFalse before attaching
  // and after removal.
  if (bridge.attachment != editorAttachment::attached) return nullptr;
  return dynamic_cast<plugin::EditorInput*>(bridge.view.get());
}

// The editor's parameter edits go to the host's component handler.
base::Error performEdit(const std::weak_ptr<tavrok::host::componentWrapper>& component, uint32_t id,
                        double value) {
  // Only a weak reference is stored in the editor's hook, so it has to be locked for each edit. A
  // component that is gone and one without a handler both give the same error.
  const std::shared_ptr<tavrok::host::componentWrapper> wrapper = component.lock();
  if (!wrapper) return tavrok::vst3::NotImplemented;
  abi::IComponentHandler* handler = wrapper->retainComponentHandler();
  if (handler == nullptr) return tavrok::vst3::NotImplemented;
  const abi::tresult result = tavrok::host::componentHandler_performEdit(handler, id, value);
  // Matches retainComponentHandler above and comes before the early return on failure, so both
  // outcomes release the handler.
  tavrok::host::funknown_release(handler);
  if (result != abi::kResultOk) return base::Errorf("host performEdit returned %d", result);
  return {};
}

}  // namespace

extern "C" {

// Creates the editor for a component and returns the handle under which later operations find its
// bridge; 0 means no view. The view pointer is kept as the native object for the bridge's hooks.
std::uintptr_t BridgeEditControllerCreateView(std::int32_t handle, void* view, std::uint8_t* contentScale) {
  return recoverPanic("BridgeEditControllerCreateView", [&]() -> std::uintptr_t {
    // Must come before the widening cast below, which would turn a negative handle into a very
    // large unsigned value.
    if (handle <= 0) return 0;
    const std::shared_ptr<tavrok::host::componentWrapper> wrapper =
        tavrok::host::lookupComponent(static_cast<uintptr_t>(handle));
    if (!wrapper) return 0;
    auto* core = dynamic_cast<tavrok::host::componentImpl*>(&wrapper->component());
    if (core == nullptr) return 0;
    core->ReportHostCall(plugin::HostCall{"IEditController.createView", {0, 0, 0}, 0});
    auto* provider = dynamic_cast<plugin::EditorProvider*>(&core->processorRef());
    if (provider == nullptr) return 0;

    auto bridge = std::make_shared<editorViewBridge>(wrapper);
    plugin::EditorParameters parameters;
    std::weak_ptr<tavrok::host::componentWrapper> weak = wrapper;
    // The hook captures the weak pointer by value, so it stays valid after this function returns
    // and does not keep the component alive through the editor.
    parameters.performEdit = [weak](uint32_t id, double value) { return performEdit(weak, id, value); };
    // An editor may keep a copy of its context past the view; the hooks
    // must not keep the component alive nor outlive it.
    plugin::EditorContext context = bridge->makeContext(std::move(parameters), [weak]() -> base::Error {
      const std::shared_ptr<tavrok::host::componentWrapper> live = weak.lock();
      if (!live) return tavrok::vst3::NotImplemented;
      return live->markEditorDirty();
    });
    // If the bridge does not accept the editor, the function leaves before a handle exists, so the
    // caller has nothing to destroy.
    if (!bridge->adopt(provider->CreateEditor(std::move(context)))) return 0;
    // Only ever writes 1, so the caller must set the byte to 0 beforehand to be able to read it as
    // a flag.
    if (contentScale != nullptr && dynamic_cast<plugin::ScalableEditor*>(bridge->view.get()) != nullptr) {
      *contentScale = 1;
    }
    bridge->native = view;
    // Entered last, once the bridge is complete, so no handle ever leads to a bridge without an
    // adopted editor or a native view.
    return tavrok::host::enterBridgeHandle(std::move(bridge));
  });
}

// Removes the editor and then retires the handle. After this call the handle must not be used for
// further operations.
void BridgePlugViewDestroy(std::uintptr_t handle) {
  recoverPanic("BridgePlugViewDestroy", [&] {
    const std::shared_ptr<editorViewBridge> bridge = lookup(handle);
    // Deletes the handle on each way out of the block: after a normal removal, on the early
    // return, and when an exception unwinds. Being declared after the bridge pointer, it is
    // destroyed first, so the bridge is still held while its handle is deleted, and the handle
    // stays valid during the removal itself.
    struct drop {
      std::uintptr_t handle;
      ~drop() { tavrok::host::deleteHandle(handle); }
    } guard{handle};
    if (!bridge) return;
    // Hooks called during the removal find no view object.
    bridge->native = nullptr;
    bridge->remove();
  });
}

abi::tresult BridgePlugViewSupportsPlatform(std::uintptr_t handle, abi::FIDString type) {
  return recoverPanicResult("BridgePlugViewSupportsPlatform", [&]() -> abi::tresult {
    const std::shared_ptr<editorViewBridge> bridge = lookup(handle);
    // An unknown handle, a bridge without an editor and a null type are all reported as an
    // unsupported platform.
    if (!bridge || !bridge->view || type == nullptr) return abi::kResultFalse;
    return bridge->view->SupportsPlatform(type) ? abi::kResultOk : abi::kResultFalse;
  });
}

abi::tresult BridgePlugViewAttach(std::uintptr_t handle, void* parent, abi::FIDString type) {
  return recoverPanicResult("BridgePlugViewAttach", [&]() -> abi::tresult {
    // Checked before the lookup, so null arguments give kInvalidArgument even when the handle
    // leads nowhere.
    if (parent == nullptr || type == nullptr) return abi::kInvalidArgument;
    const std::shared_ptr<editorViewBridge> bridge = lookup(handle);
    if (!bridge) return abi::kResultFalse;
    return bridge->attach(type, parent) ? abi::kResultOk : abi::kResultFalse;
  });
}

abi::tresult BridgePlugViewRemove(std::uintptr_t handle) {
  return recoverPanicResult("BridgePlugViewRemove", [&]() -> abi::tresult {
    const std::shared_ptr<editorViewBridge> bridge = lookup(handle);
    if (!bridge) return abi::kResultFalse;
    // The bridge's answer decides the code, so a removal it declines reaches the host as
    // kResultFalse.
    return bridge->remove() ? abi::kResultOk : abi::kResultFalse;
  });
}

abi::tresult BridgePlugViewGetSize(std::uintptr_t handle, abi::ViewRect* size) {
  return recoverPanicResult("BridgePlugViewGetSize", [&]() -> abi::tresult {
    if (size == nullptr) return abi::kInvalidArgument;
    const std::shared_ptr<editorViewBridge> bridge = lookup(handle);
    // Without a bridge the host's rectangle is left as it was.
    if (!bridge) return abi::kResultFalse;
    *size = bridge->rect;
    return abi::kResultOk;
  });
}

abi::tresult BridgePlugViewResize(std::uintptr_t handle, abi::ViewRect* size) {
  return recoverPanicResult("BridgePlugViewResize", [&]() -> abi::tresult {
    int32_t width = 0;
    int32_t height = 0;
    // Rejects empty and reversed rectangles before the editor sees them: left 300 and right 100
    // give width -200 and kInvalidArgument.
    if (size == nullptr || !extentOf(size->left, size->right, width) ||
        !extentOf(size->top, size->bottom, height) || width <= 0 || height <= 0) {
      return abi::kInvalidArgument;
    }
    const std::shared_ptr<editorViewBridge> bridge = lookup(handle);
    if (!bridge || !bridge->view) return abi::kResultFalse;
    // A true value is an error here. Storing the rectangle only afterwards keeps
    // BridgePlugViewGetSize reporting the last size the editor accepted.
    if (bridge->view->Resize(plugin::EditorSize{width, height})) return abi::kResultFalse;
    bridge->rect = *size;
    return abi::kResultOk;
  });
}

abi::tresult BridgePlugViewCanResize(std::uintptr_t handle) {
  return recoverPanicResult("BridgePlugViewCanResize", [&]() -> abi::tresult {
    const std::shared_ptr<editorViewBridge> bridge = lookup(handle);
    if (!bridge) return abi::kResultFalse;
    // Being resizable is a matter of which interface the editor implements; the editor is not
    // called.
    return dynamic_cast<plugin::ResizableEditor*>(bridge->view.get()) != nullptr ? abi::kResultOk
                                                                                 : abi::kResultFalse;
  });
}

abi::tresult BridgePlugViewConstrainSize(std::uintptr_t handle, abi::ViewRect* rect) {
  return recoverPanicResult("BridgePlugViewConstrainSize", [&]() -> abi::tresult {
    int32_t width = 0;
    int32_t height = 0;
    // Only the range is checked. Zero and negative extents pass on to the editor, which may answer
    // with a usable size.
    if (rect == nullptr || !extentOf(rect->left, rect->right, width) ||
        !extentOf(rect->top, rect->bottom, height)) {
      return abi::kInvalidArgument;
    }
    const std::shared_ptr<editorViewBridge> bridge = lookup(handle);
    if (!bridge) return abi::kResultFalse;
    auto* resizable = dynamic_cast<plugin::ResizableEditor*>(bridge->view.get());
    if (resizable == nullptr) return abi::kResultFalse;
    const plugin::EditorSize c = resizable->ConstrainSize(plugin::EditorSize{width, height});
    // The order matters: once both extents are known to be at least 1, only overflow past the
    // upper limit remains to be tested. The rectangle is not modified until all four tests have
    // passed.
    if (c.Width < 1 || c.Height < 1 || !fitsAfter(rect->left, c.Width) || !fitsAfter(rect->top, c.Height)) {
      return abi::kResultFalse;
    }
    // Edges are rebuilt from the fixed top left corner: left 50 with a width of 400 puts the right
    // edge at 450.
    rect->right = rect->left + c.Width;
    rect->bottom = rect->top + c.Height;
    return abi::kResultOk;
  });
}

abi::tresult BridgePlugViewWheel(std::uintptr_t handle, float distance) {
  return recoverPanicResult("BridgePlugViewWheel", [&]() -> abi::tresult {
    const std::shared_ptr<editorViewBridge> bridge = lookup(handle);
    // Folds an unknown handle into the same null as a detached editor or one without input, so one
    // test covers them all.
    plugin::EditorInput* input = bridge ? inputOf(*bridge) : nullptr;
    if (input == nullptr) return abi::kResultFalse;
    return input->OnWheel(distance) ? abi::kResultOk : abi::kResultFalse;
  });
}

abi::tresult BridgePlugViewKey(std::uintptr_t handle, abi::char16 character, abi::int16 keyCode,
                               abi::int16 modifiers, abi::TBool down) {
  return recoverPanicResult("BridgePlugViewKey", [&]() -> abi::tresult {
    const std::shared_ptr<editorViewBridge> bridge = lookup(handle);
    plugin::EditorInput* input = bridge ? inputOf(*bridge) : nullptr;
    if (input == nullptr) return abi::kResultFalse;
    const plugin::EditorKey key{static_cast<uint16_t>(character), keyCode, modifiers};
    // The host's flag is an integer type, so each nonzero value counts as a key press and zero as
    // a release.
    return input->OnKey(key, down != 0) ? abi::kResultOk : abi::kResultFalse;
  });
}

abi::tresult BridgePlugViewFocus(std::uintptr_t handle, abi::TBool state) {
  return recoverPanicResult("BridgePlugViewFocus", [&]() -> abi::tresult {
    const std::shared_ptr<editorViewBridge> bridge = lookup(handle);
    plugin::EditorInput* input = bridge ? inputOf(*bridge) : nullptr;
    if (input == nullptr) return abi::kResultFalse;
    // There is no result to forward, so the host is told the call succeeded once the editor has
    // been notified.
    input->OnFocus(state != 0);
    return abi::kResultOk;
  });
}

abi::tresult BridgePlugViewScale(std::uintptr_t handle, float factor) {
  return recoverPanicResult("BridgePlugViewScale", [&]() -> abi::tresult {
    // A NaN factor fails every comparison, and the negation turns that into a refusal; infinity is
    // caught by the finite check.
    if (!(factor > 0) || !std::isfinite(factor)) return abi::kInvalidArgument;
    const std::shared_ptr<editorViewBridge> bridge = lookup(handle);
    if (!bridge) return abi::kResultFalse;
    auto* scalable = dynamic_cast<plugin::ScalableEditor*>(bridge->view.get());
    // Both an editor that cannot scale and one that returns an error for this factor answer
    // kResultFalse.
    if (scalable == nullptr || scalable->SetScaleFactor(factor)) return abi::kResultFalse;
    return abi::kResultOk;
  });
}

void BridgePlugViewTimerTick(std::uintptr_t handle) {
  recoverPanic("BridgePlugViewTimerTick", [&] {
    // The reference keeps the callback alive while it stops its own timer.
    const std::shared_ptr<tavrok::host::timerCallback> callback = tavrok::host::lookupTimerHandle(handle);
    // A handle with no callback behind it, or with an empty one, makes the tick do nothing, which
    // covers ticks that arrive late.
    if (callback && *callback) (*callback)();
  });
}

}  // extern "C"
