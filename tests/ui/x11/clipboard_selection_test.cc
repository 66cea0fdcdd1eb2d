// The kit's connection and CLIPBOARD selection against a private X server:
// X errors are logged and survived, text is read from another program's
// selection, and a paste never waits long for an owner that does not answer.
// gtest first: Xlib's macros (None among them) would clash with its names.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "ui/x11/connection.h"
#include "ui/x11/selection.h"
#include "x11_test_host.h"

// After gtest: Xlib's macros would clash with its names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace tavrok::ui::x11 {
namespace {

// The window is never mapped; it only serves as an address for selections. XSync waits until the
// server has created it, so that other connections can already refer to it.
Window MakeWindow(Display* display) {
  Window w = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
  XSync(display, False);
  return w;
}

TEST(X11Connection, AnXErrorIsLoggedAndTheProgramGoesOn) {
  X11TEST_REQUIRE_SERVER();
  auto opened = Connection::Open();
  ASSERT_TRUE(opened.Ok()) << opened.error().Message();
  Connection& conn = *opened.value();
  ::testing::internal::CaptureStderr();
  XDestroyWindow(conn.XDisplay(), 0x1fffffff);  // no such window
  // X errors arrive asynchronously. The round trip makes the server's answer reach the error
  // handler while stderr is still being captured.
  XSync(conn.XDisplay(), False);
  const std::string logged = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(conn.Errors(), 1);
  EXPECT_NE(logged.find("x11: X error 3 (BadWindow"), std::string::npos) << logged;
  // The connection still works.
  EXPECT_NE(MakeWindow(conn.XDisplay()), 0u);
}

TEST(X11Selection, ReadsAnotherProgramsClipboardAsUtf8) {
  X11TEST_REQUIRE_SERVER();
  auto opened = Connection::Open();
  ASSERT_TRUE(opened.Ok());
  Display* mine = opened.value()->XDisplay();
  ClipboardSelection selection(mine, MakeWindow(mine));

  // Another program owns CLIPBOARD and answers requests for it.
  int ready[2];
  // The pipe orders the two processes: the parent may only ask for the selection once the child
  // owns it.
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child needs a connection of its own, since two processes writing to one inherited X
    // socket would garble the protocol.
    Display* other = XOpenDisplay(nullptr);
    // _exit skips the exit handlers inherited from the parent, among them the one that would stop
    // the X server both processes use.
    if (other == nullptr) _exit(1);
    const Window owner = MakeWindow(other);
    const Atom utf8 = XInternAtom(other, "UTF8_STRING", False);
    XSetSelectionOwner(other, XInternAtom(other, "CLIPBOARD", False), owner, CurrentTime);
    // The ownership request must have reached the server before the byte is written, or the parent
    // could ask while nobody owns the selection.
    XSync(other, False);
    if (write(ready[1], "r", 1) != 1) _exit(1);
    for (;;) {
      XEvent e;
      XNextEvent(other, &e);
      if (e.type != SelectionRequest) continue;
      const XSelectionRequestEvent& r = e.xselectionrequest;
      const char answer[] = "Data := 0.25 * Data \xc3\xa9";
      // The text goes into the requestor's property before the notification is sent, because the
      // requestor reads the property as soon as it is notified. The length leaves out the
      // literal's closing zero byte.
      XChangeProperty(other, r.requestor, r.property, utf8, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(answer), sizeof answer - 1);
      XEvent reply{};
      reply.xselection = {SelectionNotify, 0,        True,       other, r.requestor,
                          r.selection,     r.target, r.property, r.time};
      // With an empty event mask, the server sends the event to the client that created the
      // window.
      XSendEvent(other, r.requestor, False, NoEventMask, &reply);
      XFlush(other);
    }
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  close(ready[0]);
  close(ready[1]);
  const std::optional<std::string> text = selection.Read(CurrentTime, 2000);
  // The child loops forever, so it has to be killed. This comes before the assertions, because a
  // failing ASSERT returns at once and would leave the child behind.
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, "Data := 0.25 * Data \xc3\xa9");
}

TEST(X11Selection, APasteGivesUpOnAnOwnerThatDoesNotAnswer) {
  X11TEST_REQUIRE_SERVER();
  auto opened = Connection::Open();
  ASSERT_TRUE(opened.Ok());
  Display* mine = opened.value()->XDisplay();
  ClipboardSelection selection(mine, MakeWindow(mine));
  // The second connection lives in this same process and nothing reads its events, so the request
  // sent to it is never answered.
  Display* silent = XOpenDisplay(nullptr);
  ASSERT_NE(silent, nullptr);
  XSetSelectionOwner(silent, XInternAtom(silent, "CLIPBOARD", False), MakeWindow(silent), CurrentTime);
  XSync(silent, False);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(selection.Read(CurrentTime, 100).has_value());
  const auto waited = std::chrono::steady_clock::now() - start;
  // The lower limit sits 10 ms under the timeout to leave room for rounding; the upper one catches
  // a paste that hangs.
  EXPECT_GE(waited, std::chrono::milliseconds(90));
  EXPECT_LT(waited, std::chrono::milliseconds(1000));
  // Closing the connection destroys its window, and with it the server drops the selection's
  // owner.
  XCloseDisplay(silent);
  // Nobody owns it now: nothing to read, and no wait.
  XSync(mine, False);
  EXPECT_FALSE(selection.Read(CurrentTime, 100).has_value());
}

// Another program that owns CLIPBOARD and hands its text over in pieces of
// `piece` bytes (the INCR protocol), stopping for good after `stop_after`
// pieces when that is not negative. Runs until killed.
[[noreturn]] void ServeInPieces(const std::string& text, size_t piece, int stop_after, int ready) {
  Display* other = XOpenDisplay(nullptr);
  if (other == nullptr) _exit(1);
  const Window owner = MakeWindow(other);
  const Atom utf8 = XInternAtom(other, "UTF8_STRING", False);
  const Atom incr = XInternAtom(other, "INCR", False);
  XSetSelectionOwner(other, XInternAtom(other, "CLIPBOARD", False), owner, CurrentTime);
  XSync(other, False);
  if (write(ready, "r", 1) != 1) _exit(1);
  XEvent e;
  do {
    XNextEvent(other, &e);
  } while (e.type != SelectionRequest);
  // A copy and not a reference, because the loops below read further events into e.
  const XSelectionRequestEvent r = e.xselectionrequest;
  // Hears the requestor take each piece (delete the property).
  XSelectInput(other, r.requestor, PropertyChangeMask);
  // Xlib takes data of format 32 as an array of long, even where long has 64 bits, so the size
  // must be held in a long.
  const long size = static_cast<long>(text.size());
  // A property of type INCR announces a transfer in pieces. The requestor starts it by deleting
  // this property.
  XChangeProperty(other, r.requestor, r.property, incr, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&size), 1);
  XEvent reply{};
  reply.xselection = {SelectionNotify, 0,        True,       other, r.requestor,
                      r.selection,     r.target, r.property, r.time};
  XSendEvent(other, r.requestor, False, NoEventMask, &reply);
  XFlush(other);
  size_t at = 0;
  // The first deletion answers the INCR announcement and each later one a piece, so the loop waits
  // for a deletion before every piece it sends.
  for (int sent = 0;; ++sent) {
    do {
      XNextEvent(other, &e);
    } while (!(e.type == PropertyNotify && e.xproperty.window == r.requestor &&
               e.xproperty.atom == r.property && e.xproperty.state == PropertyDelete));
    // With stop_after at 2, pieces 0 and 1 go out, 131072 bytes in all, and the third deletion
    // ends the loop with the requestor still waiting. A value of -1 never matches.
    if (sent == stop_after) break;
    // For 300000 bytes this gives four pieces of 65536, one of 37856 and then one of 0, which is
    // the end mark.
    const size_t n = std::min(piece, text.size() - at);
    XChangeProperty(other, r.requestor, r.property, utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text.data() + at), static_cast<int>(n));
    XFlush(other);
    at += n;
    if (n == 0) break;  // the empty piece ends the transfer
  }
  // Staying alive keeps the connection and the ownership, so the requestor faces a silent owner
  // and not one that has gone.
  for (;;) pause();
}

// One transfer and its expected outcome. The name becomes the test's suffix, so it may hold only
// letters, digits and underscores.
struct PiecesCase {
  const char* name;
  size_t bytes;
  int stop_after;
  size_t max_bytes;
  bool read;
  ClipboardSelection::Refusal refusal;
};

class X11SelectionInPieces : public testing::TestWithParam<PiecesCase> {};

TEST_P(X11SelectionInPieces, ReadsOrSaysWhyNot) {
  X11TEST_REQUIRE_SERVER();
  const PiecesCase& c = GetParam();
  auto opened = Connection::Open();
  ASSERT_TRUE(opened.Ok());
  Display* mine = opened.value()->XDisplay();
  ClipboardSelection selection(mine, MakeWindow(mine));
  std::string text(c.bytes, ' ');
  // The letters shift by one more every 4096 bytes, so that lost, repeated or swapped pieces
  // change the text: byte 0 is 'a', while byte 65536, the first of the second piece, is 'y'.
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // The call never returns, which keeps the child from running on into the parent's half of the
  // test.
  if (child == 0) ServeInPieces(text, 65536, c.stop_after, ready[1]);
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  close(ready[0]);
  close(ready[1]);
  const std::optional<std::string> got = selection.Read(CurrentTime, 300, c.max_bytes);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  EXPECT_EQ(got.has_value(), c.read);
  if (got && c.read) {
    // Compared inside EXPECT_TRUE so that a failure prints two sizes and not the texts themselves.
    EXPECT_TRUE(*got == text) << got->size() << " bytes of " << text.size();
  }
  EXPECT_EQ(selection.LastRefusal(), c.refusal);
}

// The limit is inclusive: 262144 bytes pass a limit of 262144, while 300000 are refused as too
// long. An empty text counts as read, with a value of length 0, which differs from having no
// value.
INSTANTIATE_TEST_SUITE_P(
    Cases, X11SelectionInPieces,
    testing::Values(
        PiecesCase{"AWholeText", 300000, -1, 1 << 20, true, ClipboardSelection::Refusal::kNone},
        PiecesCase{"OneJustAtTheLimit", 262144, -1, 262144, true, ClipboardSelection::Refusal::kNone},
        PiecesCase{"EmptyText", 0, -1, 262144, true, ClipboardSelection::Refusal::kNone},
        PiecesCase{"PastTheLimit", 300000, -1, 262144, false, ClipboardSelection::Refusal::kTooLong},
        PiecesCase{"AnOwnerThatStops", 300000, 2, 1 << 20, false, ClipboardSelection::Refusal::kCutShort}),
    [](const auto& c) { return c.param.name; });

TEST(X11Selection, OwnsAndServesItsOwnText) {
  X11TEST_REQUIRE_SERVER();
  auto opened = Connection::Open();
  ASSERT_TRUE(opened.Ok());
  Display* mine = opened.value()->XDisplay();
  const Window window = MakeWindow(mine);
  ClipboardSelection selection(mine, window);
  EXPECT_FALSE(selection.Owning());
  ASSERT_TRUE(selection.Own("one", CurrentTime));
  EXPECT_TRUE(selection.Owning());
  EXPECT_EQ(selection.Read(CurrentTime, 100), "one");
  // Someone else takes it: the window hears so and lets its text go.
  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  XSetSelectionOwner(other, XInternAtom(other, "CLIPBOARD", False), MakeWindow(other), CurrentTime);
  XSync(other, False);
  XEvent e{};
  // The server's SelectionClear arrives at some later moment, so it is polled for. The loop has no
  // handlers and serves only as a wait with a time limit.
  ASSERT_TRUE(::x11test::PollRunLoop().RunUntil(
      [&] { return XCheckTypedWindowEvent(mine, window, SelectionClear, &e) == True; }, 2000));
  // The selection learns of its loss only through this call, so whoever takes events off the
  // connection has to pass them on.
  EXPECT_TRUE(selection.Handle(e));
  EXPECT_FALSE(selection.Owning());
  XCloseDisplay(other);
}

}  // namespace
}  // namespace tavrok::ui::x11
