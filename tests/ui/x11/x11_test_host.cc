// clang-format off
// Before the X11 headers (also the host's), whose macros clash with its names.
#include <gtest/gtest.h>
// clang-format on

#include "x11_test_host.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/format.h"
#include "ui/x11/image.h"

// POSIX leaves this declaration to the program. It is handed to posix_spawn so that Xvfb inherits
// the test's environment.
extern char** environ;

namespace x11test {
namespace {

// The shared server of the whole test process. tried tells "not started yet" from "failed", and a
// pid of 0 means there is no process to stop.
struct ServerState {
  bool tried = false;
  bool up = false;
  pid_t pid = 0;
  std::string why;
  std::string display;
};

// Created on the first call. Xvfb::Start makes that call before it registers StopServer, so at
// exit the handler runs while the state still exists.
ServerState& Server() {
  static ServerState state;
  return state;
}

void StopServer() {
  ServerState& s = Server();
  if (s.pid <= 0) return;
  kill(s.pid, SIGTERM);
  int status = 0;
  // Reaps the server, so that none is left running or as a zombie when the tests are over.
  waitpid(s.pid, &status, 0);
  s.pid = 0;
}

std::string FindOnPath(const char* name) {
  const char* path = std::getenv("PATH");
  std::string all = path != nullptr ? path : "";
  size_t at = 0;
  // The comparison includes the end so that a last entry is still looked at; after it, at becomes
  // size + 1 and the loop stops.
  while (at <= all.size()) {
    size_t end = all.find(':', at);
    if (end == std::string::npos) end = all.size();
    std::string candidate = all.substr(at, end - at);
    candidate.append("/").append(name);
    // Empty entries are passed over: for "/a::/b" only /a and /b are tried, not the current
    // directory.
    if (end > at && access(candidate.c_str(), X_OK) == 0) return candidate;
    at = end + 1;
  }
  return {};
}

// Starts an Xvfb that picks a free display number itself and writes it to
// a pipe; false with `why` when it cannot.
bool SpawnXvfb(pid_t& pid, std::string& display, std::string& why) {
  const std::string program = FindOnPath("Xvfb");
  if (program.empty()) {
    why = "Xvfb is not installed (scripts/bootstrap installs the xvfb package)";
    return false;
  }
  int ends[2];
  // Close-on-exec keeps both original ends out of Xvfb, which gets only the copy made at
  // descriptor 3 below.
  if (pipe2(ends, O_CLOEXEC) != 0) {
    why = "no pipe for Xvfb";
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The 3 must match the number after -displayfd in the arguments.
  posix_spawn_file_actions_adddup2(&actions, ends[1], 3);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> args = {"Xvfb", "-displayfd",   "3",         "-screen",
                                   "0",    "1280x1024x24", "-nolisten", "tcp"};
  std::vector<char*> argv;
  // The pointers lead into the strings of args, so args must not change or go away until the spawn
  // has returned.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // As long as this process held the write end, a server that died early would not show as end of
  // file in the read below.
  close(ends[1]);
  // posix_spawn returns the error number itself, which is why strerror is given the result and not
  // errno.
  if (spawned != 0) {
    close(ends[0]);
    pid = 0;
    why = std::string("cannot start Xvfb: ") + std::strerror(spawned);
    return false;
  }
  std::string number;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  // The number may arrive in parts, and only the newline says that it is complete: "1" could still
  // become "12".
  while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd p{ends[0], POLLIN, 0};
    // Waits in steps of 100 ms so that the deadline is looked at again even when nothing arrives.
    // An interrupted poll is simply repeated.
    if (poll(&p, 1, 100) <= 0) continue;
    char chunk[32];
    const ssize_t got = read(ends[0], chunk, sizeof chunk);
    if (got <= 0) break;
    number.append(chunk, static_cast<size_t>(got));
  }
  close(ends[0]);
  if (number.find('\n') == std::string::npos) {
    // A server whose display is unknown is of no use, so it is ended and reaped, and the pid goes
    // back to 0 so that nobody signals it later.
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    pid = 0;
    why = "Xvfb did not report its display";
    return false;
  }
  // Output of "7" and a newline becomes the display name ":7".
  display = base::Sprintf(":%s", std::string_view(number).substr(0, number.find('\n')));
  return true;
}

}  // namespace

// Makes one attempt per process. Later calls get the first outcome, so a missing server costs its
// waiting time once and not in every test.
bool Xvfb::Start() {
  ServerState& s = Server();
  if (s.tried) return s.up;
  s.tried = true;
  if (!SpawnXvfb(s.pid, s.display, s.why)) return false;
  std::atexit(StopServer);
  // Clients that open the default display, including children forked by the tests, reach this
  // server from now on.
  setenv("DISPLAY", s.display.c_str(), 1);
  s.up = true;
  return true;
}

// A server apart from the shared one: DISPLAY is left alone, so a client must name this display,
// and the reason for a failure is dropped.
PrivateServer::PrivateServer() {
  std::string why;
  ok_ = SpawnXvfb(pid_, display_, why);
}

PrivateServer::~PrivateServer() { Kill(); }

// SIGKILL gives the server no time to say goodbye to its clients. The pid is cleared, so the
// destructor does nothing after an explicit call.
void PrivateServer::Kill() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = 0;
}

const std::string& Xvfb::Why() { return Server().why; }
// True only after a failed start with no program on PATH. An Xvfb that is installed but did not
// come up does not count as missing.
bool Xvfb::Missing() { return Server().tried && !Server().up && FindOnPath("Xvfb").empty(); }
const std::string& Xvfb::XDisplay() { return Server().display; }

// --- PollRunLoop -----------------------------------------------------------

const abi::IRunLoopVtbl PollRunLoop::kVtbl = {Query,           AddRef,        Release,        RegisterEvent,
                                              UnregisterEvent, RegisterTimer, UnregisterTimer};

// Callers hold a pointer to the inner interface struct, and the owner stored in it is how Self
// finds the way back to this object.
PollRunLoop::PollRunLoop() : loop_{{&kVtbl}} { loop_.owner = this; }

PollRunLoop::~PollRunLoop() {
  // Whatever is still registered holds a reference taken at registration, which is handed back
  // here.
  for (Timer& t : timers_) t.handler->vtbl->release(t.handler);
  for (Handler& h : handlers_) h.handler->vtbl->release(h.handler);
}

PollRunLoop* PollRunLoop::Self(void* p) { return vsthost::OwnerOf<PollRunLoop, abi::IRunLoop>(p); }

abi::tresult PollRunLoop::Query(void* p, const char* iid, void** obj) {
  PollRunLoop* s = Self(p);
  return vsthost::AnswerQuery(s->refs_, iid, obj,
                              {{abi::iid::FUnknown, &s->loop_}, {abi::iid::IRunLoop, &s->loop_}});
}
abi::uint32 PollRunLoop::AddRef(void* p) { return Self(p)->refs_.AddRef(); }
abi::uint32 PollRunLoop::Release(void* p) { return Self(p)->refs_.Release(); }

abi::tresult PollRunLoop::RegisterEvent(void* p, abi::IEventHandler* h, abi::FileDescriptor fd) {
  if (h == nullptr || fd < 0) return abi::kInvalidArgument;
  // The list owns one reference per entry, so the handler stays alive while it can still be
  // called.
  h->vtbl->addRef(h);
  Self(p)->handlers_.push_back({h, fd});
  return abi::kResultOk;
}

abi::tresult PollRunLoop::UnregisterEvent(void* p, abi::IEventHandler* h) {
  // Only records the failure; the entry is still removed, and the size checks in Round keep the
  // walk within the shortened list.
  if (Self(p)->walking_handlers_)
    ADD_FAILURE() << "an event handler was unregistered while the loop called them";
  auto& list = Self(p)->handlers_;
  auto found = std::find_if(list.begin(), list.end(), [h](const Handler& x) { return x.handler == h; });
  // An unknown handler is not released, since the loop holds no reference for it.
  if (found == list.end()) return abi::kResultFalse;
  // The entry goes before the reference does, because the release may destroy the handler.
  list.erase(found);
  h->vtbl->release(h);
  return abi::kResultOk;
}

abi::tresult PollRunLoop::RegisterTimer(void* p, abi::ITimerHandler* h, abi::TimerInterval ms) {
  // An interval of 0 would be due in every round, and poll would then never wait.
  if (h == nullptr || ms == 0) return abi::kInvalidArgument;
  h->vtbl->addRef(h);
  const auto interval = std::chrono::milliseconds(ms);
  // The first tick comes one full interval after registration, not at once.
  Self(p)->timers_.push_back({h, interval, std::chrono::steady_clock::now() + interval});
  return abi::kResultOk;
}

abi::tresult PollRunLoop::UnregisterTimer(void* p, abi::ITimerHandler* h) {
  if (Self(p)->walking_timers_) ADD_FAILURE() << "a timer was unregistered while the loop called the timers";
  auto& list = Self(p)->timers_;
  auto found = std::find_if(list.begin(), list.end(), [h](const Timer& x) { return x.handler == h; });
  if (found == list.end()) return abi::kResultFalse;
  list.erase(found);
  h->vtbl->release(h);
  return abi::kResultOk;
}

std::vector<uint64_t> PollRunLoop::TimerIntervals() const {
  std::vector<uint64_t> intervals;
  for (const Timer& t : timers_) intervals.push_back(static_cast<uint64_t>(t.interval.count()));
  return intervals;
}

// Walks the live lists while calling the handlers, as hosts do; a handler
// or timer that leaves the list being walked fails the test (in such a host
// the walk would go on over freed or shifted entries).
void PollRunLoop::Round(int max_wait_ms) {
  const auto now = std::chrono::steady_clock::now();
  int wait = max_wait_ms;
  for (const Timer& t : timers_) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(t.due - now).count();
    // Sleeps until the earliest timer is due, at most max_wait_ms. With 10 allowed and timers due
    // in 7 ms and 3 ms ago, the wait becomes 7 and then 0.
    wait = std::min<int>(wait, static_cast<int>(std::max<int64_t>(left, 0)));
  }
  std::vector<pollfd> fds;
  // Entry i belongs to handlers_[i]; the walk below relies on the two lists having the same order.
  for (const Handler& h : handlers_) fds.push_back({h.fd, POLLIN, 0});
  if (poll(fds.data(), fds.size(), wait) > 0) {
    walking_handlers_ = true;
    // Both limits are needed: a handler added during the walk has no poll result yet, and one
    // removed makes the list shorter than the results.
    for (size_t i = 0; i < fds.size() && i < handlers_.size(); ++i) {
      // poll reports hang-up, error and invalid descriptors without being asked, and these count
      // as events so that the handler notices the end of its descriptor.
      if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) == 0) continue;
      if ((fds[i].revents & POLLNVAL) != 0) ADD_FAILURE() << "a watched descriptor was closed while watched";
      handlers_[i].handler->vtbl->onFDIsSet(handlers_[i].handler, handlers_[i].fd);
    }
    walking_handlers_ = false;
  }
  // Read again, since poll may have slept and the handlers may have taken time, which can have
  // made more timers due.
  const auto after = std::chrono::steady_clock::now();
  walking_timers_ = true;
  // A handler registered during the walk joins the list's end and is
  // called from the next round on.
  const size_t due_count = timers_.size();
  for (size_t i = 0; i < due_count && i < timers_.size(); ++i) {
    if (timers_[i].due > after) continue;
    // Set before the call and counted from the present, so missed ticks are not made up: a 2 ms
    // timer due at 10 and reached at 15 is next due at 17.
    timers_[i].due = after + timers_[i].interval;
    timers_[i].handler->vtbl->onTimer(timers_[i].handler);
  }
  walking_timers_ = false;
}

void PollRunLoop::RunFor(int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
    // Less than a whole millisecond left counts as over, so the run may end just short of ms.
    if (left <= 0) return;
    Round(static_cast<int>(left));
  }
}

bool PollRunLoop::RunUntil(const std::function<bool()>& done, int timeout_ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!done()) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
    // At the time limit the condition is asked once more, as the last round may have fulfilled it.
    if (left <= 0) return done();
    // Rounds are kept to 10 ms so that a condition changed by something other than this loop, such
    // as another process, is noticed soon.
    Round(static_cast<int>(std::min<int64_t>(left, 10)));
  }
  return true;
}

// --- TestFrame -------------------------------------------------------------

const abi::IPlugFrameVtbl TestFrame::kVtbl = {Query, AddRef, Release, ResizeView};

TestFrame::TestFrame(PollRunLoop* loop) : frame_{{&kVtbl}}, loop_(loop) { frame_.owner = this; }

TestFrame* TestFrame::Self(void* p) { return vsthost::OwnerOf<TestFrame, abi::IPlugFrame>(p); }

abi::tresult TestFrame::Query(void* p, const char* iid, void** obj) {
  TestFrame* s = Self(p);
  // The frame answers for the run loop too, as a host's frame does. The reference is taken on the
  // loop, because that is the object the caller will release.
  if (s->loop_ != nullptr && obj != nullptr && iid != nullptr && abi::SameTUID(iid, abi::iid::IRunLoop)) {
    s->loop_->RunLoop()->vtbl->addRef(s->loop_->RunLoop());
    *obj = s->loop_->RunLoop();
    return abi::kResultOk;
  }
  return vsthost::AnswerQuery(s->refs_, iid, obj,
                              {{abi::iid::FUnknown, &s->frame_}, {abi::iid::IPlugFrame, &s->frame_}});
}
abi::uint32 TestFrame::AddRef(void* p) { return Self(p)->refs_.AddRef(); }
abi::uint32 TestFrame::Release(void* p) { return Self(p)->refs_.Release(); }
abi::tresult TestFrame::ResizeView(void* p, abi::IPlugView* view, abi::ViewRect* rect) {
  TestFrame* s = Self(p);
  if (rect == nullptr || view == nullptr) return abi::kInvalidArgument;
  // Recorded before the decision, so refused requests are listed as well.
  s->resizes_.push_back(*rect);
  if (!s->take_resizes_) return abi::kResultFalse;
  // The test's hook runs before the view hears of its new size, in the order of a host that
  // resizes its window first.
  if (s->follow_) s->follow_(*rect);
  // The view gets a copy, so it cannot change the caller's rectangle. Any answer from it but
  // kResultOk is passed on as kResultFalse.
  abi::ViewRect size = *rect;
  return view->vtbl->onSize(view, &size) == abi::kResultOk ? abi::kResultOk : abi::kResultFalse;
}

// --- HostWindow ------------------------------------------------------------

HostWindow::HostWindow(int x, int y, int width, int height) {
  // A busy server may refuse a connection for a moment (its listen queue is
  // short); try again for a while.
  for (int attempt = 0; attempt < 100 && display_ == nullptr; ++attempt) {
    display_ = XOpenDisplay(nullptr);
    // Up to 100 tries with 10 ms between them, so the constructor gives up after about a second.
    if (display_ == nullptr) usleep(10'000);
  }
  // Without a display the object stays empty, and the destructor has nothing to free.
  if (display_ == nullptr) return;
  window_ =
      XCreateSimpleWindow(display_, DefaultRootWindow(display_), x, y, static_cast<unsigned>(width),
                          static_cast<unsigned>(height), 0, 0, WhitePixel(display_, DefaultScreen(display_)));
  XSelectInput(display_, window_, SubstructureNotifyMask);
  XMapWindow(display_, window_);
  // When the constructor returns, the server has handled the creation and the mapping, so the
  // window can serve as a parent at once.
  XSync(display_, False);
}

HostWindow::~HostWindow() {
  if (display_ == nullptr) return;
  if (window_ != 0) XDestroyWindow(display_, window_);
  XCloseDisplay(display_);
}

std::vector<Window> HostWindow::Children() const {
  Window root = 0;
  Window parent = 0;
  Window* list = nullptr;
  unsigned int count = 0;
  std::vector<Window> found;
  // A result of 0 means the query failed, and the answer is then an empty list. Otherwise the
  // children come in stacking order, the bottom one first.
  if (XQueryTree(display_, window_, &root, &parent, &list, &count) != 0) {
    found.assign(list, list + count);
    // Xlib allocated the list, and it is null for a window without children.
    if (list != nullptr) XFree(list);
  }
  return found;
}

void HostWindow::MoveTo(Window target, int x, int y) {
  int root_x = 0;
  int root_y = 0;
  Window child = 0;
  // XTest moves the pointer in root coordinates, so the point is first translated from the
  // target's own.
  XTranslateCoordinates(display_, target, DefaultRootWindow(display_), x, y, &root_x, &root_y, &child);
  XTestFakeMotionEvent(display_, DefaultScreen(display_), root_x, root_y, CurrentTime);
  XSync(display_, False);
}

void HostWindow::Press(Window target, int x, int y, unsigned int button) {
  // A fake button event carries no position and goes to whatever lies under the pointer, so the
  // pointer has to be moved first.
  MoveTo(target, x, y);
  XTestFakeButtonEvent(display_, button, True, CurrentTime);
  XSync(display_, False);
}

void HostWindow::Release(Window target, int x, int y, unsigned int button) {
  MoveTo(target, x, y);
  XTestFakeButtonEvent(display_, button, False, CurrentTime);
  XSync(display_, False);
}

void HostWindow::Click(Window target, int x, int y) {
  Press(target, x, y);
  Release(target, x, y);
}

// Only queues the event; Key sends the whole sequence off with a single XSync at its end.
void HostWindow::KeyCode(unsigned int code, bool down) {
  XTestFakeKeyEvent(display_, code, down ? True : False, CurrentTime);
}

void HostWindow::Key(unsigned long keysym, unsigned int modifiers) {
  const unsigned int shift = XKeysymToKeycode(display_, XK_Shift_L);
  const unsigned int control = XKeysymToKeycode(display_, XK_Control_L);
  // Modifiers go down before the key and come up after it, as on a real keyboard. Only Control and
  // Shift are looked at; other bits are ignored.
  if ((modifiers & ControlMask) != 0) KeyCode(control, true);
  if ((modifiers & ShiftMask) != 0) KeyCode(shift, true);
  const unsigned int code = XKeysymToKeycode(display_, keysym);
  KeyCode(code, true);
  KeyCode(code, false);
  if ((modifiers & ShiftMask) != 0) KeyCode(shift, false);
  if ((modifiers & ControlMask) != 0) KeyCode(control, false);
  XSync(display_, False);
}

void HostWindow::Type(const std::string& text) {
  for (char ch : text) {
    // Printable ASCII characters have the same numbers as their keysyms. The cast keeps a byte
    // above 127 from turning into a huge value through sign extension.
    unsigned long keysym = static_cast<unsigned char>(ch);
    if (ch == '\n') keysym = XK_Return;
    const unsigned int code = XKeysymToKeycode(display_, keysym);
    // Shift is needed when the key's plain symbol is a different one: 'A' and 'a' share a key
    // whose plain symbol is 'a', so only 'A' is typed with Shift. The scope marks pick X's type
    // over the method of the same name.
    const bool shifted = XkbKeycodeToKeysym(display_, static_cast<::KeyCode>(code), 0, 0) != keysym;
    Key(keysym, shifted ? ShiftMask : 0);
  }
}

bool HostWindow::Viewable(Window target) const {
  XWindowAttributes attributes{};
  // Viewable means mapped with all its ancestors mapped too. A target of 0 is sorted out first, as
  // asking the server about it would raise an X error.
  return target != 0 && XGetWindowAttributes(display_, target, &attributes) != 0 &&
         attributes.map_state == IsViewable;
}

std::vector<uint8_t> HostWindow::Pixels(Window target, int width, int height) const {
  // A window not (yet) shown has no pixels to read.
  if (!Viewable(target)) return {};
  auto pixels = tavrok::ui::x11::ReadWindowPixels(display_, target, 0, 0, width, height);
  // A failed read gives the same empty result as a hidden window, so callers should check the size
  // before they index into it.
  return pixels.Ok() ? pixels.value() : std::vector<uint8_t>{};
}

}  // namespace x11test
