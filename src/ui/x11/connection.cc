#include "ui/x11/connection.h"

#include <chrono>
#include <cstdlib>
#include <map>
#include <thread>

#include "base/format.h"
#include "ui/x11/run_loop.h"

namespace tavrok::ui::x11 {
namespace {

// The kit's connections and their error counts; the handler installed while
// there are any, and the one it replaced. [main-thread]
std::map<Display*, int>& openConnections() {
  static std::map<Display*, int> displays;
  return displays;
}
XErrorHandler previousHandler = nullptr;
XIOErrorHandler previousIOHandler = nullptr;

// Called by Xlib: nothing may unwind out of it.
int kitErrorHandler(Display* display, XErrorEvent* event) noexcept {
  auto& displays = openConnections();
  auto found = displays.find(display);
  if (found == displays.end()) return previousHandler != nullptr ? previousHandler(display, event) : 0;
  ++found->second;
  try {
    char text[256] = {};
    XGetErrorText(display, event->error_code, text, sizeof text);
    logLine(base::Sprintf("X error %d (%s) in request %d.%d for resource 0x%s", int{event->error_code}, text,
                          int{event->request_code}, int{event->minor_code},
                          base::Sprintf("%08X", static_cast<uint32_t>(event->resourceid))));
  } catch (...) {
    // Out of memory while logging: the error is still counted and ignored.
  }
  return 0;
}

// A broken kit connection: the connection's own exit handler marks it lost
// (Xlib's default here would end the process). Others go to the handler
// that was there before.
int kitIOErrorHandler(Display* display) noexcept {
  if (openConnections().count(display) != 0) return 0;
  return previousIOHandler != nullptr ? previousIOHandler(display) : 0;
}

}  // namespace

base::Result<std::unique_ptr<connection>> connection::Open() {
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
  auto& displays = openConnections();
  if (displays.empty()) {
    previousHandler = XSetErrorHandler(kitErrorHandler);
    previousIOHandler = XSetIOErrorHandler(kitIOErrorHandler);
  }
  displays[display] = 0;
  std::unique_ptr<connection> made(new connection(display));
  XSetIOErrorExitHandler(display, connectionLost, made.get());
  return made;
}

void connection::connectionLost(Display* /*display*/, void* self) {
  auto* lostConnection = static_cast<connection*>(self);
  if (!lostConnection->lost_) logLine("the connection to the X server was lost");
  lostConnection->lost_ = true;
}

connection::~connection() {
  auto& displays = openConnections();
  XCloseDisplay(display_);
  displays.erase(display_);
  if (displays.empty()) {
    XErrorHandler current = XSetErrorHandler(previousHandler);
    if (current != kitErrorHandler) XSetErrorHandler(current);
    XIOErrorHandler currentIO = XSetIOErrorHandler(previousIOHandler);
    if (currentIO != kitIOErrorHandler) XSetIOErrorHandler(currentIO);
    previousHandler = nullptr;
    previousIOHandler = nullptr;
  }
}

int connection::errors() const {
  auto& displays = openConnections();
  auto found = displays.find(display_);
  return found == displays.end() ? 0 : found->second;
}

}  // namespace tavrok::ui::x11
