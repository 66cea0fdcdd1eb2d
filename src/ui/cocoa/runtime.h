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
using id = uintptr_t;
// A registered selector; a type of its own, so that a selector name never
// passes for a registered selector.
struct objcSelector;
using sel = const objcSelector*;

#if defined(__aarch64__)
using objcBool = bool;
#else
using objcBool = signed char;
#endif
inline constexpr objcBool kYes = 1;
inline constexpr objcBool kNo = 0;

// The platform's geometry records, passed by value.
struct cgRect {
  double X = 0, Y = 0, W = 0, H = 0;
  friend bool operator==(const cgRect&, const cgRect&) = default;
};
struct cgSize {
  double W = 0, H = 0;
};
struct cgPoint {
  double X = 0, Y = 0;
};
struct nsRange {
  uint64_t location = 0, length = 0;
};

// An integer rectangle with a top-left origin: (x0, y0) to (x1, y1).
struct kitRect {
  int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// The kit-wide bindings, filled once by load().
struct runtimeBindings {
  void* objc = nullptr;    // the runtime library's handle
  void* appKit = nullptr;  // AppKit's handle
  void* (*poolPush)() = nullptr;
  void (*poolPop)(void*) = nullptr;
  void* msgSend = nullptr;       // objc_msgSend
  void* msgSendStret = nullptr;  // objc_msgSend_stret (x86-64 only)
  void* msgSendSuper = nullptr;  // objc_msgSendSuper
  id (*getClass)(const char*) = nullptr;
  sel (*registerName)(const char*) = nullptr;
  id (*allocateClassPair)(id super, const char* name, size_t extraBytes) = nullptr;
  void (*registerClassPair)(id cls) = nullptr;
  void (*disposeClassPair)(id cls) = nullptr;
  objcBool (*addMethod)(id cls, sel name, void* imp, const char* types) = nullptr;
  void* (*instanceMethod)(id cls, sel name) = nullptr;
  const char* (*methodTypes)(void* method) = nullptr;
  id clsNSView = 0;
  id clsNSThread = 0;
};

// Binds the runtime and AppKit on the first call and answers the stored
// outcome on every call. [thread-safe]
base::Error load();
// The bindings; only valid after load() succeeded.
const runtimeBindings& runtime();

// The registered selector for `name`, one of the names the kit uses (see
// runtime.cc). [main-thread]
sel S(std::string_view name);
// A class by name, or 0.
id classNamed(const char* name);

// Typed message sends.
template <class R = void, class... A>
R msg(id receiver, sel selector, A... args) {
  using F = R (*)(id, sel, A...);
  return symbolAs<F>(runtime().msgSend)(receiver, selector, args...);
}
template <class R = void, class... A>
R msg(id receiver, std::string_view selector, A... args) {
  return msg<R, A...>(receiver, S(selector), args...);
}
// A message whose result is a rectangle.
cgRect msgRect(id receiver, std::string_view selector);
// NSView's implementation of a BOOL method without arguments, for `view`.
objcBool msgSuperBool(id view, std::string_view selector);
// Super sends with one object argument and no result, for a class's own
// overrides.
void msgSuperObject(id view, id cls, std::string_view selector, id argument);
void msgSuperVoid(id view, id cls, std::string_view selector);

// An autorelease pool for the lifetime of the object.
class autoreleasePool {
 public:
  autoreleasePool() : pool_(runtime().poolPush()) {}
  ~autoreleasePool() { runtime().poolPop(pool_); }
  autoreleasePool(const autoreleasePool&) = delete;
  autoreleasePool& operator=(const autoreleasePool&) = delete;

 private:
  void* pool_;
};

// [NSThread isMainThread].
bool isMainThread();

// An integer top-left rectangle inside `parent` in parent's own coordinates.
cgRect viewFrame(id parent, kitRect rect);
// Gives `view` the light system appearance.
void useAqua(id view);

// A class name of the kit's scheme: prefix, underscore and the address of a
// variable of the code that owns the class, so that every loaded copy of the
// library registers its own class.
std::string kitClassName(std::string_view prefix, const void* owner);

// The text of a caught fault.
std::string faultText(std::exception_ptr fault);

}  // namespace tavrok::ui::cocoa
