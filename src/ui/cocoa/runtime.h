// The widget kit's binding to the Objective-C runtime and AppKit. The kit
// talks to AppKit only through the runtime's C interface, resolved by name at
// run time: classes are looked up by name, selectors registered once, and
// messages go through typed views of objc_msgSend (objc_msgSend_stret for
// rectangle results where the processor's calling convention returns large
// structures through memory, as on x86-64; arm64 has no such entry point).
//
// load() binds once per process; its outcome (none, or the loader's error)
// never changes afterwards. Every kit operation that creates something calls
// it right after checking its arguments.
//
// Threads: load() from any thread; everything else on the AppKit main
// thread. [main-thread]
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "base/error.h"
#include "ui/uitimer/platform_paths.h"

namespace tavrok::ui::cocoa {

// An Objective-C object (or class) reference, as a pointer-sized integer.
using Id = uintptr_t;
// A registered selector; a type of its own, so that a selector name never
// passes for a registered selector.
struct ObjcSelector;
using Selector = const ObjcSelector*;

#if defined(__aarch64__)
using ObjcBool = bool;
#else
using ObjcBool = signed char;
#endif
inline constexpr ObjcBool kYes = 1;
inline constexpr ObjcBool kNo = 0;

// The platform's geometry records, passed by value.
struct CgRect {
  double x = 0, y = 0, w = 0, h = 0;
  friend bool operator==(const CgRect&, const CgRect&) = default;
};
struct CgSize {
  double w = 0, h = 0;
};
struct CgPoint {
  double x = 0, y = 0;
};
struct NsRange {
  uint64_t location = 0, length = 0;
};

// An integer rectangle with a top-left origin: (x0, y0) to (x1, y1).
struct KitRect {
  int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// The kit-wide bindings, filled once by load().
struct RuntimeBindings {
  void* objc = nullptr;     // the runtime library's handle
  void* app_kit = nullptr;  // AppKit's handle
  void* (*pool_push)() = nullptr;
  void (*pool_pop)(void*) = nullptr;
  void* msg_send = nullptr;        // objc_msgSend
  void* msg_send_stret = nullptr;  // objc_msgSend_stret (x86-64 only)
  void* msg_send_super = nullptr;  // objc_msgSendSuper
  Id (*get_class)(const char*) = nullptr;
  Selector (*register_name)(const char*) = nullptr;
  Id (*allocate_class_pair)(Id super, const char* name, size_t extra_bytes) = nullptr;
  void (*register_class_pair)(Id cls) = nullptr;
  void (*dispose_class_pair)(Id cls) = nullptr;
  ObjcBool (*add_method)(Id cls, Selector name, void* imp, const char* types) = nullptr;
  void* (*instance_method)(Id cls, Selector name) = nullptr;
  const char* (*method_types)(void* method) = nullptr;
  Id cls_ns_view = 0;
  Id cls_ns_thread = 0;
};

// Binds the runtime and AppKit on the first call and answers the stored
// outcome on every call. [thread-safe]
base::Error Load();
// The bindings; only valid after load() succeeded.
const RuntimeBindings& Runtime();

// The registered selector for `name`, one of the names the kit uses (see
// runtime.cc). [main-thread]
Selector S(std::string_view name);
// A class by name, or 0.
Id ClassNamed(const char* name);

// Typed message sends.
template <class R = void, class... A>
R Msg(Id receiver, Selector selector, A... args) {
  using F = R (*)(Id, Selector, A...);
  return SymbolAs<F>(Runtime().msg_send)(receiver, selector, args...);
}
template <class R = void, class... A>
R Msg(Id receiver, std::string_view selector, A... args) {
  return Msg<R, A...>(receiver, S(selector), args...);
}
// A message whose result is a rectangle.
CgRect MsgRect(Id receiver, std::string_view selector);
// NSView's implementation of a BOOL method without arguments, for `view`.
ObjcBool MsgSuperBool(Id view, std::string_view selector);
// Super sends with one object argument and no result, for a class's own
// overrides.
void MsgSuperObject(Id view, Id cls, std::string_view selector, Id argument);
void MsgSuperVoid(Id view, Id cls, std::string_view selector);

// An autorelease pool for the lifetime of the object.
class AutoreleasePool {
 public:
  AutoreleasePool() : pool_(Runtime().pool_push()) {}
  ~AutoreleasePool() { Runtime().pool_pop(pool_); }
  AutoreleasePool(const AutoreleasePool&) = delete;
  AutoreleasePool& operator=(const AutoreleasePool&) = delete;

 private:
  void* pool_;
};

// [NSThread isMainThread].
bool IsMainThread();

// An integer top-left rectangle inside `parent` in parent's own coordinates.
CgRect ViewFrame(Id parent, KitRect rect);
// Gives `view` the light system appearance.
void UseAqua(Id view);

// A class name of the kit's scheme: prefix, underscore and the address of a
// variable of the code that owns the class, so that every loaded copy of the
// library registers its own class.
std::string KitClassName(std::string_view prefix, const void* owner);

}  // namespace tavrok::ui::cocoa
