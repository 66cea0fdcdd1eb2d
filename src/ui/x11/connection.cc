#include "ui/x11/connection.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "base/fault_guard.h"
#include "base/format.h"
#include "base/immortal.h"
#include "ui/x11/run_loop.h"

// Last, for XESetWireToError: it defines min and max as macros.
#include <X11/Xlibint.h>
#undef min
#undef max

namespace tavrok::ui::x11 {
namespace {

// The kit's open connections. Never destroyed: a host may close an editor
// from its exit handlers, after the static objects of this library are gone.
// [main-thread]
std::vector<Connection*>& OpenConnections() {
  static base::Immortal<std::vector<Connection*>> open;
  return *open;
}
XIOErrorHandler previous_io_handler = nullptr;

Connection* ConnectionOf(Display* display) {
  for (Connection* c : OpenConnections()) {
    if (c->XDisplay() == display) return c;
  }
  return nullptr;
}

// A broken kit connection: the connection's own exit handler marks it lost
// (Xlib's default here would end the process). Others go to the handler
// that was there before.
int KitIoErrorHandler(Display* display) noexcept {
  if (ConnectionOf(display) != nullptr) return 0;
  return previous_io_handler != nullptr ? previous_io_handler(display) : 0;
}

}  // namespace

// Xlib hands every protocol error of a display to that display's conversion
// procedure for the error's code before the process-wide error handler sees
// it, and drops the error when the procedure answers False. The kit's
// connections claim every code: an error of theirs never reaches the
// handler a host installed (before or after the kit's connections opened),
// and no process-wide error handler of the kit's has to be installed,
// chained and taken back. The kit's requests are written so that they
// cause no errors (windows that are gone are not touched); one that happens
// anyway, in a race with the host, is logged and counted here.
Bool Connection::WireError(Display* display, XErrorEvent* event, xError* wire) noexcept {
  Connection* self = ConnectionOf(display);
  if (self != nullptr) ++self->errors_;
  // A fault while logging (no memory) is logged as such; the error is
  // still counted and dropped.
  base::GuardEntry("x11", "X error handler", [&] {
    char text[256] = {};
    XGetErrorText(display, wire->errorCode, text, sizeof text);
    LogLine(base::Sprintf("X error %d (%s) in request %d.%d for resource 0x%s", int{wire->errorCode}, text,
                          int{wire->majorCode}, int{wire->minorCode},
                          base::Sprintf("%08X", static_cast<uint32_t>(wire->resourceID))));
  });
  (void)event;
  return False;
}

base::Result<std::unique_ptr<Connection>> Connection::Open() {
  // A busy server may turn a connection away for a moment; a few quick
  // tries, so the host's thread waits at most a few milliseconds.
  Display* display = nullptr;
  for (int attempt = 0; attempt < 3 && display == nullptr; ++attempt) {
    display = XOpenDisplay(nullptr);
    if (display == nullptr && attempt < 2) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (display == nullptr) {
    const char* name = std::getenv("DISPLAY");
    return base::Errorf("x11: cannot open display %q", name != nullptr ? name : "");
  }
  for (int code = 1; code < 256; ++code) {
    XESetWireToError(display, code, WireError);
  }
  auto& open = OpenConnections();
  if (open.empty()) previous_io_handler = XSetIOErrorHandler(KitIoErrorHandler);
  std::unique_ptr<Connection> made(new Connection(display));
  open.push_back(made.get());
  XSetIOErrorExitHandler(display, ConnectionLost, made.get());
  return made;
}

void Connection::ConnectionLost(Display* /*display*/, void* self) {
  auto* lost_connection = static_cast<Connection*>(self);
  if (!lost_connection->lost_) LogLine("the connection to the X server was lost");
  lost_connection->lost_ = true;
}

Connection::~Connection() {
  XCloseDisplay(display_);
  auto& open = OpenConnections();
  std::erase(open, this);
  if (open.empty()) {
    XIOErrorHandler current_io = XSetIOErrorHandler(previous_io_handler);
    if (current_io != KitIoErrorHandler) XSetIOErrorHandler(current_io);
    previous_io_handler = nullptr;
  }
}

}  // namespace tavrok::ui::x11
