// The client side of XEmbed on its own, under the private server: the info
// a new window advertises, the greeting and the delay that map it, the
// focus messages and the request for the focus.
// gtest first: Xlib's macros (None among them) would clash with its names.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "ui/x11/connection.h"
#include "ui/x11/xembed.h"
#include "x11_test_host.h"

namespace tavrok::ui::x11 {
namespace {

// Exercises XEmbedClient with both ends in one process: the client's window lives on conn_, the
// embedder's on a second connection. The embedder's messages are built by Message and passed
// straight to Handle, without going through the server, while the mapping, the advertised info and
// the focus request are observed through it. Since the two connections have separate request
// streams, one has to be synced before the other relies on what it did.
class XEmbedClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip or failure here returns from SetUp; TearDown still runs, which is why it checks the
    // connections for null.
    X11TEST_REQUIRE_SERVER();
    auto opened = Connection::Open();
    ASSERT_TRUE(opened.Ok());
    conn_ = std::move(*opened);
    embedder_display_ = XOpenDisplay(nullptr);
    ASSERT_NE(embedder_display_, nullptr);
    Display* d = conn_->XDisplay();
    window_ = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 40, 30, 0, 0, 0);
    embedder_ =
        XCreateSimpleWindow(embedder_display_, DefaultRootWindow(embedder_display_), 0, 0, 40, 30, 0, 0, 0);
    XSync(embedder_display_, False);
    client_ = std::make_unique<XEmbedClient>(d, window_);
    client_->Advertise();
    // Pushes the window and its info to the server before InfoFlags reads them over the other
    // connection.
    XSync(d, False);
  }
  void TearDown() override {
    // The client goes first, while its window and connection still exist. The embedder's window
    // needs no call of its own, as closing its connection destroys it.
    client_.reset();
    if (conn_) XDestroyWindow(conn_->XDisplay(), window_);
    if (embedder_display_ != nullptr) XCloseDisplay(embedder_display_);
  }

  // A message of the embedder as the client receives it.
  XEvent Message(long message, long detail = 0, long data1 = 0) const {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window_;
    event.xclient.message_type = XInternAtom(conn_->XDisplay(), "_XEMBED", False);
    event.xclient.format = 32;
    event.xclient.data.l[1] = message;
    event.xclient.data.l[2] = detail;
    event.xclient.data.l[3] = data1;
    return event;
  }
  bool Viewable() const {
    XSync(conn_->XDisplay(), False);
    XWindowAttributes attributes{};
    XGetWindowAttributes(conn_->XDisplay(), window_, &attributes);
    return attributes.map_state == IsViewable;
  }
  // The flags of the window's _XEMBED_INFO as another client reads them;
  // -1 when the info is missing or malformed.
  long InfoFlags() const {
    const Atom info = XInternAtom(embedder_display_, "_XEMBED_INFO", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // Starting at -1 keeps a missing info apart from flags of 0, which mean advertised but not
    // mapped.
    long flags = -1;
    if (XGetWindowProperty(embedder_display_, window_, info, 0, 2, False, info, &type, &format, &count,
                           &after, &data) == Success &&
        type == info && format == 32 && count == 2) {
      flags = reinterpret_cast<const long*>(data)[1];
    }
    if (data != nullptr) XFree(data);
    return flags;
  }

  std::unique_ptr<Connection> conn_;
  Display* embedder_display_ = nullptr;
  Window window_ = 0;
  Window embedder_ = 0;
  std::unique_ptr<XEmbedClient> client_;
};

TEST_F(XEmbedClientTest, TheGreetingMapsTheWindowAndNamesTheEmbedder) {
  EXPECT_EQ(InfoFlags(), 0) << "advertised unmapped";
  EXPECT_FALSE(client_->Mapped());
  client_->MapIfUnembedded();
  EXPECT_FALSE(Viewable()) << "too early to give up on an embedder";
  EXPECT_EQ(client_->Handle(Message(0, 0, static_cast<long>(embedder_))), XEmbedClient::Focus::kUnchanged);
  EXPECT_TRUE(client_->Mapped());
  EXPECT_TRUE(Viewable());
  EXPECT_EQ(client_->Embedder(), embedder_);
  // Viewable has just synced the client's connection, so the changed info is on the server before
  // the embedder's connection asks for it.
  EXPECT_EQ(InfoFlags(), 1) << "the info says mapped";

  // The focus request goes to the embedder, which answers with FOCUS_IN.
  client_->RequestFocus(CurrentTime);
  // XNextEvent blocks until the request arrives. The fixture selects no input on embedder_, so the
  // message can reach this connection only as the window's creator.
  XEvent got{};
  XNextEvent(embedder_display_, &got);
  ASSERT_EQ(got.type, ClientMessage);
  EXPECT_EQ(got.xclient.window, embedder_);
  EXPECT_EQ(got.xclient.data.l[1], 3) << "XEMBED_REQUEST_FOCUS";
}

TEST_F(XEmbedClientTest, WithoutAnEmbedderTheWindowMapsItselfAfterTheDelay) {
  std::this_thread::sleep_for(kUnembeddedMapDelay + std::chrono::milliseconds(10));
  client_->MapIfUnembedded();
  EXPECT_TRUE(client_->Mapped());
  EXPECT_TRUE(Viewable());
  EXPECT_EQ(client_->Embedder(), Window{0});
}

TEST_F(XEmbedClientTest, TheKeyboardIsTheClientsWhileFocusedInAnActiveWindow) {
  using Focus = XEmbedClient::Focus;
  struct Step {
    const char* name;
    long message;
    Focus want;
  };
  // The steps share one client, so each answer depends on the rows before it. A gain needs both
  // focus and an active window: row 3 regains the keyboard because the focus outlived the
  // deactivation, while row 5 activates without focus and changes nothing. Row 6 expects kLost
  // although the focus already left in row 4, so a loss can be reported twice without a gain in
  // between.
  const Step steps[] = {
      {"focus in, window active by default", 4, Focus::kGained},
      {"window deactivated", 2, Focus::kLost},
      {"window active again, still focused", 1, Focus::kGained},
      {"focus out", 5, Focus::kLost},
      {"window active without the focus", 1, Focus::kUnchanged},
      {"deactivated", 2, Focus::kLost},
      {"focus in while inactive", 4, Focus::kUnchanged},
      {"an unknown message", 17, Focus::kUnchanged},
  };
  for (const Step& step : steps) EXPECT_EQ(client_->Handle(Message(step.message)), step.want) << step.name;
  XEvent other = Message(4);
  other.xclient.window = embedder_;
  EXPECT_EQ(client_->Handle(other), Focus::kUnchanged) << "another window's message";
  // The greeting that follows is the one that maps the window in the first test; after Stop it
  // must leave it unmapped.
  client_->Stop();
  EXPECT_EQ(client_->Handle(Message(0, 0, static_cast<long>(embedder_))), Focus::kUnchanged);
  EXPECT_FALSE(client_->Mapped()) << "a stopped client maps nothing";
}

}  // namespace
}  // namespace tavrok::ui::x11
