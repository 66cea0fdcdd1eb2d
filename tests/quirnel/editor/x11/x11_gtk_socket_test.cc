// The editor inside GTK 3's GtkSocket (its X11 backend), the XEmbed
// embedder of GTK hosts: an instance from the built bundle, its view
// attached to the socket's window, GTK's main loop run between the rounds of
// the host's run loop. The socket must take the editor's window as its plug
// and show the snapshot tool's picture.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "quirnel/editor/x11/snapshot_picture.h"
#include "quirnel/processor.h"
#include "ui/x11/x11_test_host.h"
#include "vst3/abi/abi.h"
#include "vsthost/instance.h"
#include "vsthost/module.h"

#if QUIRNEL_HAVE_GTK
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <gtk/gtkx.h>

// GTK and the libraries below it keep allocations for the life of the
// process; they are not the plug-in's.
extern "C" const char* LsanDefaultSuppressions() {
  return "leak:libgtk-3\nleak:libgdk-3\nleak:libglib-2\nleak:libgobject-2\nleak:libgio-2\nleak:"
         "libfontconfig\n"
         "leak:libpango\nleak:libcairo\nleak:libharfbuzz\nleak:libgdk_pixbuf\nleak:libatk\n";
}
#endif

namespace x11test {
namespace {

constexpr int kWidth = 568;
constexpr int kHeight = 354;

TEST(X11GtkSocket, TakesTheEditorAsItsPlugAndShowsTheSnapshotPicture) {
#if !QUIRNEL_HAVE_GTK
  GTEST_SKIP()
      << "GTK 3 was not found when the build was configured (scripts/bootstrap installs libgtk-3-dev)";
#else
  X11TEST_REQUIRE_SERVER();
  setenv("GDK_BACKEND", "x11", 1);
  setenv("NO_AT_BRIDGE", "1", 1);
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  auto opened = vsthost::Module::Open(QUIRNEL_BUNDLE_PATH, {.keep_loaded = true});
  ASSERT_TRUE(opened.Ok()) << opened.error().Message();
  auto made = vsthost::Instance::Create(*opened.value());
  ASSERT_TRUE(made.Ok()) << made.error().Message();
  std::unique_ptr<vsthost::Instance> instance = std::move(made.value());
  ASSERT_FALSE(instance->Initialize());
  abi::IPlugView* view = instance->Controller()->vtbl->createView(instance->Controller(), "editor");
  ASSERT_NE(view, nullptr);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget* socket = gtk_socket_new();
  gtk_widget_set_size_request(socket, kWidth, kHeight);
  gtk_container_add(GTK_CONTAINER(window), socket);
  bool plugged = false;
  g_signal_connect(socket, "plug-added",
                   G_CALLBACK(+[](GtkSocket*, gpointer flag) { *static_cast<bool*>(flag) = true; }),
                   &plugged);
  gtk_widget_show_all(window);
  const Window socket_window = gtk_socket_get_id(GTK_SOCKET(socket));

  PollRunLoop loop;
  TestFrame frame(&loop);
  auto pump = [] {
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
  };
  ASSERT_EQ(view->vtbl->setFrame(view, frame.Frame()), abi::kResultOk);
  ASSERT_EQ(view->vtbl->attached(view, reinterpret_cast<void*>(static_cast<uintptr_t>(socket_window)),
                                 "X11EmbedWindowID"),
            abi::kResultOk);
  ASSERT_TRUE(loop.RunUntil([&] {
    pump();
    return plugged;
  })) << "the socket never took the editor's window";

  // GTK gives the socket the focus when its window shows, and the socket
  // hands it to the editor (XEMBED_FOCUS_IN): the snapshot then shows the
  // text pane focused, as `quirnel snapshot --focus` does.
  quirnel::ScriptProcessor owner;
  quirnel::editor::EditorSession session(&owner);
  std::vector<uint8_t> want;
  // A connection of the test's own to read pixels back; its window stays
  // clear of GTK's (the server has no window manager to place them).
  HostWindow reader(0, 400);
  ASSERT_TRUE(reader.Ok());
  GdkWindow* plug = gtk_socket_get_plug_window(GTK_SOCKET(socket));
  ASSERT_NE(plug, nullptr);
  const Window editor = gdk_x11_window_get_xid(plug);
  std::vector<uint8_t> got;
  EXPECT_TRUE(loop.RunUntil([&] {
    pump();
    session.focused = gtk_widget_has_focus(socket) && gtk_window_is_active(GTK_WINDOW(window));
    want = SnapshotPicture(session);
    got = reader.Pixels(editor, kWidth, kHeight);
    return got == want;
  })) << "the socket does not show the snapshot picture ("
      << (reader.Viewable(editor) ? "" : "not ") << "viewable, " << got.size() << " bytes read, socket "
      << (session.focused ? "" : "not ") << "focused)";

  EXPECT_EQ(view->vtbl->removed(view), abi::kResultOk);
  EXPECT_EQ(view->vtbl->release(view), 0u);
  loop.RunFor(20);
  pump();
  gtk_widget_destroy(window);
  pump();
  instance.reset();
  EXPECT_EQ(loop.Refs().Count(), 1);
#endif
}

// The same embedder with a host's content scale of 2, the find field opened
// with the keys a GTK host forwards (onKeyDown), and the resize grip
// dragged through a host that grows the socket when the view asks
// (resizeView, then onSize).
TEST(X11GtkSocket, AtTwoWithTheFindFieldAndTheResizeGrip) {
#if !QUIRNEL_HAVE_GTK
  GTEST_SKIP()
      << "GTK 3 was not found when the build was configured (scripts/bootstrap installs libgtk-3-dev)";
#else
  X11TEST_REQUIRE_SERVER();
  setenv("GDK_BACKEND", "x11", 1);
  setenv("NO_AT_BRIDGE", "1", 1);
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  auto opened = vsthost::Module::Open(QUIRNEL_BUNDLE_PATH, {.keep_loaded = true});
  ASSERT_TRUE(opened.Ok()) << opened.error().Message();
  auto made = vsthost::Instance::Create(*opened.value());
  ASSERT_TRUE(made.Ok()) << made.error().Message();
  std::unique_ptr<vsthost::Instance> instance = std::move(made.value());
  ASSERT_FALSE(instance->Initialize());
  abi::IPlugView* view = instance->Controller()->vtbl->createView(instance->Controller(), "editor");
  ASSERT_NE(view, nullptr);
  void* obj = nullptr;
  ASSERT_EQ(view->vtbl->queryInterface(view, abi::iid::IPlugViewContentScaleSupport.data(), &obj),
            abi::kResultOk);
  auto* scale = static_cast<abi::IPlugViewContentScaleSupport*>(obj);
  ASSERT_EQ(scale->vtbl->setContentScaleFactor(scale, 2.0f), abi::kResultOk);
  abi::ViewRect size{};
  ASSERT_EQ(view->vtbl->getSize(view, &size), abi::kResultOk);
  ASSERT_EQ(size.right, 2 * kWidth);
  ASSERT_EQ(size.bottom, 2 * kHeight);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget* socket = gtk_socket_new();
  gtk_widget_set_size_request(socket, size.right, size.bottom);
  gtk_container_add(GTK_CONTAINER(window), socket);
  bool plugged = false;
  g_signal_connect(socket, "plug-added",
                   G_CALLBACK(+[](GtkSocket*, gpointer flag) { *static_cast<bool*>(flag) = true; }),
                   &plugged);
  gtk_widget_show_all(window);
  const Window socket_window = gtk_socket_get_id(GTK_SOCKET(socket));

  PollRunLoop loop;
  TestFrame frame(&loop);
  auto pump = [] {
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
  };
  frame.TakeResizes([&](const abi::ViewRect& rect) {
    gtk_widget_set_size_request(socket, rect.right - rect.left, rect.bottom - rect.top);
    pump();
  });
  ASSERT_EQ(view->vtbl->setFrame(view, frame.Frame()), abi::kResultOk);
  ASSERT_EQ(view->vtbl->attached(view, reinterpret_cast<void*>(static_cast<uintptr_t>(socket_window)),
                                 "X11EmbedWindowID"),
            abi::kResultOk);
  ASSERT_TRUE(loop.RunUntil([&] {
    pump();
    return plugged;
  })) << "the socket never took the editor's window";

  quirnel::ScriptProcessor owner;
  quirnel::editor::EditorSession session(&owner);
  HostWindow reader(0, 2 * kHeight + 40);
  ASSERT_TRUE(reader.Ok());
  GdkWindow* plug = gtk_socket_get_plug_window(GTK_SOCKET(socket));
  ASSERT_NE(plug, nullptr);
  const Window editor = gdk_x11_window_get_xid(plug);
  std::vector<uint8_t> got;
  EXPECT_TRUE(loop.RunUntil([&] {
    pump();
    session.focused = gtk_widget_has_focus(socket) && gtk_window_is_active(GTK_WINDOW(window));
    got = reader.Pixels(editor, 2 * kWidth, 2 * kHeight);
    return got == SnapshotPicture(session, -1, 2);
  })) << "the socket does not show the snapshot at 2 ("
      << got.size() << " bytes read)";

  // Control+F and a query, as the host forwards them: the find field's box
  // is drawn in the toolbar at twice its place.
  EXPECT_EQ(view->vtbl->onKeyDown(view, u'f', 0, 4 /* command */), abi::kResultOk);
  for (char16_t ch : std::u16string(u"Data"))
    EXPECT_EQ(view->vtbl->onKeyDown(view, ch, 0, 0), abi::kResultOk);
  auto at = [&](const std::vector<uint8_t>& pixels, int width, int x, int y) {
    const uint8_t* p = pixels.data() + (static_cast<size_t>(y) * width + static_cast<size_t>(x)) * 4;
    return std::array<int, 3>{p[0], p[1], p[2]};
  };
  EXPECT_TRUE(loop.RunUntil([&] {
    pump();
    const std::vector<uint8_t> pixels = reader.Pixels(editor, 2 * kWidth, 2 * kHeight);
    return !pixels.empty() && at(pixels, 2 * kWidth, 2 * 416, 2 * 4) == std::array<int, 3>{166, 166, 166} &&
           at(pixels, 2 * kWidth, 2 * 416 + 1, 2 * 4 + 1) == std::array<int, 3>{166, 166, 166};
  })) << "the find field's frame, two pixels thick";
  EXPECT_EQ(view->vtbl->onKeyDown(view, 0, 6 /* Escape */, 0), abi::kResultOk);

  // The grip: pressed at pixel (1128, 700), dragged 100 x 60 pixels (50 x 30
  // points) further.
  reader.Press(editor, 2 * kWidth - 8, 2 * kHeight - 8);
  loop.RunFor(30);
  pump();
  reader.MoveTo(editor, 2 * kWidth + 92, 2 * kHeight + 52);
  loop.RunFor(30);
  pump();
  reader.Release(editor, 2 * kWidth + 92, 2 * kHeight + 52);
  ASSERT_TRUE(loop.RunUntil([&] {
    pump();
    return !frame.Resizes().empty();
  })) << "the host was asked for a size";
  const abi::ViewRect last = frame.Resizes().back();
  EXPECT_EQ(last.right - last.left, 2 * (kWidth + 50));
  EXPECT_EQ(last.bottom - last.top, 2 * (kHeight + 30));
  XWindowAttributes attributes{};
  EXPECT_TRUE(loop.RunUntil([&] {
    pump();
    XGetWindowAttributes(reader.XDisplay(), editor, &attributes);
    return attributes.width == 2 * (kWidth + 50) && attributes.height == 2 * (kHeight + 30);
  })) << "the plug is "
      << attributes.width << " x " << attributes.height;

  EXPECT_EQ(scale->vtbl->release(scale), 1u);
  EXPECT_EQ(view->vtbl->removed(view), abi::kResultOk);
  EXPECT_EQ(view->vtbl->release(view), 0u);
  loop.RunFor(20);
  pump();
  gtk_widget_destroy(window);
  pump();
  instance.reset();
  EXPECT_EQ(loop.Refs().Count(), 1);
#endif
}

}  // namespace
}  // namespace x11test
