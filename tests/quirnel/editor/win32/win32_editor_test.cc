// The script editor through its Win32 frontend, inside a top-level window of
// the test program, whose message loop the test pumps as a host does. Input
// is posted to the editor's window as the system would deliver it; what the
// window shows is read back and compared with what the snapshot tool paints
// for the editor's state.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "quirnel/editor/view/view_editor.h"
#include "quirnel/editor/win32/win32_frontend.h"
#include "quirnel/editor/x11/snapshot_picture.h"
#include "quirnel/processor.h"

namespace quirnel::editor {
namespace {

// The editor's size at scale 1 as signed integers, the type that RECT fields, bitmap headers and
// the coordinates below work in. Larger scales are written as multiples, such as 2 * kWidth.
constexpr int kWidth = static_cast<int>(kEditorWidth);
constexpr int kHeight = static_cast<int>(kEditorHeight);

// Handles the host's messages as a plain window would.
LRESULT CALLBACK HostProcedure(HWND window, UINT message, WPARAM w_param, LPARAM l_param) {
  return DefWindowProcW(window, message, w_param, l_param);
}

// A host's top-level window.
class HostWindow {
 public:
  // The width and height are those of the client area. The defaults leave 40 pixels beyond the
  // editor each way, so the child window is not clipped.
  explicit HostWindow(int x = 0, int y = 0, int width = kWidth + 40, int height = kHeight + 40) {
    // A window class name can be registered once per process, so the static keeps the result for
    // the hosts that later tests make. If it failed, window_ stays null, which SetUp checks.
    static const bool kRegistered = [] {
      WNDCLASSEXW window_class{};
      window_class.cbSize = sizeof window_class;
      window_class.lpfnWndProc = HostProcedure;
      window_class.hInstance = GetModuleHandleW(nullptr);
      window_class.lpszClassName = L"QuirnelTestHost";
      return RegisterClassExW(&window_class) != 0;
    }();
    if (!kRegistered) return;
    RECT frame{0, 0, width, height};
    // This moves the left and top edges to negative values to make room for the border and title,
    // so the full size is right - left and bottom - top.
    AdjustWindowRect(&frame, WS_OVERLAPPEDWINDOW, FALSE);
    window_ = CreateWindowExW(0, L"QuirnelTestHost", L"Quirnel test host", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                              x, y, frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
  }
  ~HostWindow() {
    // The handle may already be dead when the host is closed by other means. Destroying the window
    // destroys its child windows too, an attached editor's among them.
    if (window_ != nullptr && IsWindow(window_)) DestroyWindow(window_);
  }
  HostWindow(const HostWindow&) = delete;
  HostWindow& operator=(const HostWindow&) = delete;

  HWND Window() const { return window_; }
  std::vector<HWND> Children() const {
    std::vector<HWND> found;
    // Null class and title match any window, and passing the last child found continues the walk
    // behind it, so this lists the direct children until none is left.
    for (HWND child = FindWindowExW(window_, nullptr, nullptr, nullptr); child != nullptr;
         child = FindWindowExW(window_, child, nullptr, nullptr)) {
      found.push_back(child);
    }
    return found;
  }

 private:
  HWND window_ = nullptr;
};

// Pumps the thread's messages until `done` or `milliseconds` have passed.
bool RunUntil(const std::function<bool()>& done, int milliseconds = 3000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (true) {
    MSG message{};
    // The queue is emptied before the condition is looked at, so `done` sees the effect of what
    // was posted. The null window also takes in timer messages that belong to no window, which
    // AnswerDialog depends on.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    if (done()) return true;
    // Time is checked after the condition, so `done` runs at least once and a success in the last
    // round still counts. A handler that runs its own message loop holds up this check until it
    // returns.
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

void RunFor(int milliseconds) {
  // The condition stays false, so this pumps for the whole time; the false result means nothing
  // here.
  RunUntil([] { return false; }, milliseconds);
}

// The keyboard state GetKeyState reads for the messages that follow.
void HoldKey(int virtual_key, bool down) {
  // The whole table is read first so that the other keys keep their state. The high bit, 0x80,
  // marks a key as down, and the change applies to this thread's table rather than to the real
  // keyboard.
  BYTE state[256];
  GetKeyboardState(state);
  state[virtual_key] = down ? 0x80 : 0;
  SetKeyboardState(state);
}

// One editor with its processor and frontend.
struct EditorUnderTest {
  // The callback captures `this`, so the object has to stay at its address; Attached therefore
  // hands it out through a unique_ptr. The callback counts its calls and reports success with an
  // empty error.
  EditorUnderTest()
      : frontend(MakeWin32Frontend()), editor(&owner, frontend, [this] {
          ++dirty;
          return base::Error();
        }) {}

  // Asked of the frontend on each call because the window changes when the editor is removed and
  // attached again.
  HWND Window() const { return static_cast<HWND>(frontend->Window()); }

  // Posting only queues the message. Nothing happens in the editor until RunUntil or another
  // message loop dispatches it.
  void Post(UINT message, WPARAM w_param, LPARAM l_param) {
    PostMessageW(Window(), message, w_param, l_param);
  }
  void Click(int x, int y) {
    // The first parameter lists the buttons down after the event: the left one on the press, none
    // on the release. Positions are client pixels, x in the low word and y in the high word.
    Post(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    Post(WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  }
  void Key(unsigned virtual_key) { Post(WM_KEYDOWN, virtual_key, 1); }
  // The letter must be a capital, since the virtual key codes of letters equal the ASCII capitals;
  // 'a' is 0x61, the code of a numeric keypad key.
  void Control(char letter) {
    HoldKey(VK_CONTROL, true);
    // Sent, not posted, so that the handler runs while the key table still has Control down. It
    // also runs ahead of messages still in the queue, so a test that needs earlier typing handled
    // has to pump first.
    SendMessageW(Window(), WM_KEYDOWN, static_cast<WPARAM>(letter), 1);
    HoldKey(VK_CONTROL, false);
  }
  // Characters as TranslateMessage makes them; a line feed is the Return key.
  void Type(const std::string& text) {
    for (char c : text) {
      if (c == '\n') {
        // TranslateMessage in RunUntil also makes a WM_CHAR of '\r' from this key press, so a line
        // feed in the text reaches the window as two messages but must end one line.
        Key(VK_RETURN);
      } else {
        Post(WM_CHAR, static_cast<unsigned char>(c), 1);
      }
    }
  }

  // The order of these members matters. They are built from top to bottom and destroyed in
  // reverse, so the editor, which is given the address of `owner` and a callback that writes
  // `dirty`, is built last and destroyed first.
  quirnel::ScriptProcessor owner;
  std::shared_ptr<Win32Frontend> frontend;
  int dirty = 0;
  ScriptEditor editor;
};

// The window's pixels as RGBA rows, top to bottom.
std::vector<uint8_t> ShownPixels(HWND window, int width = kWidth, int height = kHeight) {
  std::vector<uint8_t> pixels;
  HDC source = GetDC(window);
  if (source == nullptr) return pixels;
  HDC memory = CreateCompatibleDC(source);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  // A negative height makes the first row in memory the top one; a positive height would give the
  // picture upside down. Rows of 32-bit pixels need no padding, so the bytes can be read as one
  // run.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap != nullptr) {
    HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, source, 0, 0, SRCCOPY);
    // GDI may batch its calls, so the copy has to be finished before the bitmap's memory is read.
    GdiFlush();
    const auto* bgra = static_cast<const uint8_t*>(bits);
    pixels.resize(static_cast<size_t>(width) * height * 4);
    // GDI stores blue, green, red and an unused byte. Bytes 10, 20, 30, 0 become 30, 20, 10, 255,
    // with the last set to opaque because the copy gives it no meaning.
    for (size_t i = 0; i < pixels.size(); i += 4) {
      pixels[i] = bgra[i + 2];
      pixels[i + 1] = bgra[i + 1];
      pixels[i + 2] = bgra[i];
      pixels[i + 3] = 255;
    }
    // A bitmap cannot be deleted while it is selected into a device context, so the previous one
    // goes back first.
    SelectObject(memory, previous);
    DeleteObject(bitmap);
  }
  DeleteDC(memory);
  ReleaseDC(window, source);
  return pixels;
}

std::string ClipboardText() {
  std::string text;
  // Another program may have the clipboard open for a moment. The empty result then looks like a
  // mismatch, and a caller inside RunUntil tries again.
  if (!OpenClipboard(nullptr)) return text;
  // The handle stays the clipboard's property: it is locked for reading and unlocked, but not
  // freed.
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* units = static_cast<const wchar_t*>(GlobalLock(data))) {
      for (const wchar_t* at = units; *at != 0; ++at) text += static_cast<char>(*at);  // ASCII in these tests
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return text;
}

void SetClipboardText(const std::wstring& text) {
  // A failure here leaves this function and marks the test as failed, but does not stop the
  // calling test.
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  // The clipboard needs movable memory, and the extra unit holds the terminating zero that ends
  // CF_UNICODETEXT.
  HGLOBAL data = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
  auto* target = static_cast<wchar_t*>(GlobalLock(data));
  std::copy(text.begin(), text.end(), target);
  target[text.size()] = 0;
  GlobalUnlock(data);
  // Once this succeeds the memory belongs to the system, so it is not freed here.
  SetClipboardData(CF_UNICODETEXT, data);
  CloseClipboard();
}

class Win32Editor : public ::testing::Test {
 protected:
  void SetUp() override {
    host_ = std::make_unique<HostWindow>();
    ASSERT_NE(host_->Window(), nullptr) << "no window: " << GetLastError();
  }

  std::unique_ptr<EditorUnderTest> Attached(HostWindow& in) {
    auto made = std::make_unique<EditorUnderTest>();
    base::Error error = made->editor.Attach(kWin32Platform, in.Window());
    // An ASSERT needs a function that returns void, so a failed attach is recorded here and the
    // test goes on with a detached editor.
    EXPECT_FALSE(error) << error.Message();
    return made;
  }

  // Pumps messages until the window shows the snapshot of the editor's state
  // (with a held button, when given).
  ::testing::AssertionResult ShowsSnapshot(EditorUnderTest& e, int held = -1) {
    std::vector<uint8_t> want;
    std::vector<uint8_t> got;
    RunUntil([&] {
      // Both pictures are made anew in each round, since pumping messages can change the editor's
      // state as well as the window.
      want = x11test::SnapshotPicture(e.editor, held);
      got = ShownPixels(e.Window());
      return got == want;
    });
    if (got == want) return ::testing::AssertionSuccess();
    size_t differing = 0;
    // The size stands for "no difference found yet". If the window could not be read, the loop
    // does not run and the message reports 0 bytes and pixel (0, kHeight).
    size_t first = want.size();
    for (size_t i = 0; i < want.size() && i < got.size(); ++i) {
      if (want[i] != got[i]) {
        ++differing;
        if (first == want.size()) first = i;
      }
    }
    // Four bytes make a pixel: a first difference at byte 4 * (kWidth + 3) + 2 is reported as
    // pixel (3, 1).
    return ::testing::AssertionFailure() << differing << " bytes differ, the first at pixel ("
                                         << (first / 4) % kWidth << ", " << (first / 4) / kWidth << ")";
  }

  bool ClickToType(EditorUnderTest& e, int x, int y) {
    e.Click(x, y);
    // Waits for the editor's own flag and for the system's focus, as the two could change at
    // different moments.
    return RunUntil([&] { return e.editor.focused && GetFocus() == e.Window(); });
  }

  // Held by pointer so that a test can destroy the host early, under an attached editor.
  std::unique_ptr<HostWindow> host_;
};

TEST_F(Win32Editor, OpensOneChildWindowThatShowsTheSnapshotPicture) {
  auto e = Attached(*host_);
  ASSERT_NE(e->Window(), nullptr);
  EXPECT_EQ(host_->Children(), std::vector<HWND>{e->Window()});
  EXPECT_EQ(GetParent(e->Window()), host_->Window());
  EXPECT_NE(GetWindowLongPtrW(e->Window(), GWL_STYLE) & WS_CHILD, 0);
  RECT client{};
  GetClientRect(e->Window(), &client);
  // A client rectangle starts at (0, 0), so its right and bottom are the width and height.
  EXPECT_EQ(client.right, kWidth);
  EXPECT_EQ(client.bottom, kHeight);
  EXPECT_TRUE(ShowsSnapshot(*e));
}

TEST_F(Win32Editor, SupportsOnlyHwndAndNeedsAParentWindow) {
  EditorUnderTest e;
  EXPECT_TRUE(e.editor.SupportsPlatform("HWND"));
  EXPECT_FALSE(e.editor.SupportsPlatform("X11EmbedWindowID"));
  EXPECT_FALSE(e.editor.SupportsPlatform("NSView"));
  // Attached() is not used here because it expects success. A refused parent must give an error,
  // leave the editor detached and create no child window.
  base::Error error = e.editor.Attach(kWin32Platform, reinterpret_cast<void*>(0x12345678));
  EXPECT_TRUE(error);
  EXPECT_FALSE(e.editor.Attached());
  EXPECT_TRUE(host_->Children().empty());
}

TEST_F(Win32Editor, TypingAndF9CompileIntoTheProcessor) {
  auto e = Attached(*host_);
  ASSERT_TRUE(ShowsSnapshot(*e));
  const std::string before = e->editor.draft;
  // Without the keyboard focus, typing goes nowhere the editor sees.
  ASSERT_TRUE(ClickToType(*e, 40, 32));
  // Selects the whole draft, so the text typed next replaces it.
  e->Control('A');
  const std::string typed =
      "procedure VSTProcessSample(Channel : Integer; var Data : Double);\nbegin\nData := 0.5 * Data\nend;";
  e->Type(typed);
  ASSERT_TRUE(RunUntil([&] { return e->editor.draft == typed; })) << e->editor.draft;
  e->Key(VK_F9);
  // The processor has no active script until a compile succeeds, so the pointer is tested before
  // its source is read.
  ASSERT_TRUE(RunUntil([&] { return e->owner.Active() && e->owner.Active()->source == typed; }));
  EXPECT_EQ(e->editor.status, kCompiledStatus);
  // Typing the draft and compiling it together made one call of the dirty callback.
  EXPECT_EQ(e->dirty, 1);
  EXPECT_TRUE(ShowsSnapshot(*e));

  // The Compile button: held while pressed, a compile on the release.
  e->Type(" oops");
  ASSERT_TRUE(RunUntil([&] { return e->editor.draft == typed + " oops"; }));
  e->Post(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 12));
  // The release is posted after this comparison, so the pressed look of the button can be seen in
  // between.
  EXPECT_TRUE(ShowsSnapshot(*e, kToolbarCompile));
  e->Post(WM_LBUTTONUP, 0, MAKELPARAM(20, 12));
  ASSERT_TRUE(RunUntil([&] { return e->editor.status != kCompiledStatus; }));
  EXPECT_NE(e->editor.status.find("[Error]"), std::string::npos) << e->editor.status;
  // A failed compile leaves the last script that compiled active, although the draft has moved on.
  EXPECT_EQ(e->owner.Active()->source, typed);
  EXPECT_TRUE(ShowsSnapshot(*e));
}

TEST_F(Win32Editor, CopyAndPasteGoThroughTheClipboardWithWindowsLineEnds) {
  auto e = Attached(*host_);
  ASSERT_TRUE(ClickToType(*e, 40, 32));
  e->Control('A');
  e->Type("Data := -Data;\nData := Data");
  ASSERT_TRUE(RunUntil([&] { return e->editor.draft == "Data := -Data;\nData := Data"; })) << e->editor.draft;
  e->Control('A');
  e->Control('C');
  // The draft holds bare line feeds; each goes to the clipboard as a carriage return and line
  // feed.
  ASSERT_TRUE(RunUntil([&] { return ClipboardText() == "Data := -Data;\r\nData := Data"; }))
      << ClipboardText();

  SetClipboardText(L"Data := 2 * Data;\r\n");
  e->Key(VK_END);
  // This is sent while the End key still waits in the queue, so the paste comes first and replaces
  // the text that Control+A selected. That is why the draft ends up as the pasted line alone, its
  // "\r\n" turned into "\n".
  e->Control('V');
  ASSERT_TRUE(RunUntil([&] { return e->editor.draft == "Data := 2 * Data;\n"; })) << e->editor.draft;
  EXPECT_TRUE(ShowsSnapshot(*e));
}

TEST_F(Win32Editor, RemoveDestroysTheWindowAndTheTimerAndTheEditorAttachesAgain) {
  auto e = Attached(*host_);
  ASSERT_TRUE(ShowsSnapshot(*e));
  // Kept from before Remove so that the old handle itself can be checked afterwards.
  HWND first = e->Window();
  e->editor.Remove();
  EXPECT_FALSE(e->editor.Attached());
  EXPECT_FALSE(IsWindow(first));
  EXPECT_TRUE(host_->Children().empty());
  // No tick arrives for the destroyed window.
  RunFor(100);

  // An error converts to true, so a false result means that the attach succeeded.
  ASSERT_FALSE(e->editor.Attach(kWin32Platform, host_->Window()));
  EXPECT_EQ(host_->Children().size(), 1u);
  EXPECT_TRUE(ShowsSnapshot(*e));
  e->editor.Remove();
  EXPECT_TRUE(host_->Children().empty());
}

TEST_F(Win32Editor, AHostWindowDestroyedUnderTheEditorIsNoError) {
  auto e = Attached(*host_);
  ASSERT_TRUE(ShowsSnapshot(*e));
  // The editor's child window goes with its parent, so the Remove below meets a window that no
  // longer exists.
  host_.reset();  // the host closes its window before removing the view
  RunFor(100);
  e->editor.Remove();
  EXPECT_FALSE(e->editor.Attached());
  HostWindow again;
  ASSERT_FALSE(e->editor.Attach(kWin32Platform, again.Window()));
  EXPECT_TRUE(ShowsSnapshot(*e));
  // `again` was declared after `e` and is destroyed before it, so the editor is removed while its
  // parent still exists.
  e->editor.Remove();
}

// What a person does in a common file dialog, done from a timer of the
// test's thread while the dialog runs its own message loop: read its title,
// its filter and the proposed name, then type a name and press OK (or
// Cancel).
struct DialogAnswer {
  std::wstring name;  // empty: Cancel
  std::wstring title;
  std::wstring proposed;
  // Set once the dialog has been read, which tells a test that a dialog did appear.
  bool seen = false;
};
// A timer callback gets no pointer from its caller, so the answer to give is passed here. It
// points at a local of the running test, which must outlive the dialog.
DialogAnswer* answering = nullptr;

BOOL CALLBACK FindDialog(HWND window, LPARAM found) {
  wchar_t class_name[16] = {};
  GetClassNameW(window, class_name, 16);
  // "#32770" is the system's window class for dialogs. A longer class name is cut to 15 characters
  // and still cannot match.
  if (std::wstring(class_name) == L"#32770" && IsWindowVisible(window)) {
    *reinterpret_cast<HWND*>(found) = window;
    // FALSE ends the enumeration at the first match.
    return FALSE;
  }
  return TRUE;
}

// Runs from whichever loop dispatches the timer, including the dialog's own. Until a visible
// dialog is found it returns with the timer still set, so it tries again at the next tick.
void CALLBACK AnswerDialog(HWND, UINT, UINT_PTR timer, DWORD) {
  HWND dialog = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), FindDialog, reinterpret_cast<LPARAM>(&dialog));
  if (dialog == nullptr || answering == nullptr) return;
  // Stopped before the dialog is answered, so that one timer gives one answer. A timer without a
  // window is known by the id SetTimer made, which arrives as the third argument.
  KillTimer(nullptr, timer);
  wchar_t text[512] = {};
  GetWindowTextW(dialog, text, 512);
  answering->title = text;
  // The name field: a combo box (cmb13) in the explorer style, an edit
  // (edt1) in the old one.
  constexpr int kNameCombo = 0x47C;
  constexpr int kNameEdit = 0x480;
  const int field = GetDlgItem(dialog, kNameCombo) != nullptr ? kNameCombo : kNameEdit;
  // Read before the name is typed in, which would overwrite the proposal.
  GetDlgItemTextW(dialog, field, text, 512);
  answering->proposed = text;
  answering->seen = true;
  if (answering->name.empty()) {
    // Posted so that this callback returns before the dialog handles the button and closes.
    PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    return;
  }
  SetDlgItemTextW(dialog, field, answering->name.c_str());
  PostMessageW(dialog, WM_COMMAND, IDOK, 0);
}

// Turns each byte into one wide character, which is a right conversion for ASCII text.
std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

TEST_F(Win32Editor, LoadAndSaveGoThroughTheCommonDialogs) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "quirnel-win32-dialogs";
  // Files left by an earlier run would make the wait for Saved.qnl end at once.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string source = (dir / "Loaded.qnl").string();
  // Binary mode keeps the "\r\n" as written, and the temporary stream closes the file at the end
  // of this statement, before the editor loads it.
  std::ofstream(source, std::ios::binary) << "begin\r\nend;";
  auto e = Attached(*host_);
  ASSERT_TRUE(ShowsSnapshot(*e));

  DialogAnswer load;
  load.name = Wide(source);
  answering = &load;
  // Set before the click is pumped, because the open dialog keeps this thread in its own loop
  // until something answers it.
  SetTimer(nullptr, 0, 20, AnswerDialog);
  e->Click(150, 12);  // Load Script...
  ASSERT_TRUE(RunUntil([&] { return e->editor.draft == "begin\nend;"; })) << e->editor.draft;
  EXPECT_TRUE(load.seen);
  EXPECT_EQ(load.title, L"Load VST Quirnel");
  EXPECT_FALSE(e->editor.Picking());

  const std::string target = (dir / "Saved.qnl").string();
  DialogAnswer save;
  save.name = Wide(target);
  answering = &save;
  SetTimer(nullptr, 0, 20, AnswerDialog);
  e->Click(250, 12);  // Save Script...
  ASSERT_TRUE(RunUntil([&] { return std::filesystem::exists(target); }));
  EXPECT_EQ(save.title, L"Save VST Quirnel");
  EXPECT_EQ(save.proposed, L"Script.qnl");
  {
    std::ifstream saved(target, std::ios::binary);
    std::stringstream text;
    text << saved.rdbuf();
    // Saving writes the draft's line feeds as they are, unlike the copy to the clipboard.
    EXPECT_EQ(text.str(), "begin\nend;");
  }

  // Cancelling changes nothing.
  DialogAnswer cancel;
  // The name is left empty, which makes AnswerDialog press Cancel.
  answering = &cancel;
  SetTimer(nullptr, 0, 20, AnswerDialog);
  e->Click(150, 12);
  // Picking() is also false before the click is handled, so `seen` is needed to know that the
  // dialog has come and gone.
  ASSERT_TRUE(RunUntil([&] { return cancel.seen && !e->editor.Picking(); }));
  RunFor(50);
  EXPECT_EQ(e->editor.draft, "begin\nend;");
  answering = nullptr;
  // With an error code, a failed cleanup does not throw and fail the test.
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}

// A content scale of 2 gives the window twice the pixels along each side,
// which show the editor painted at 2 pixel for pixel (nothing stretched);
// pointer positions are the window's pixels. A change of the screen's
// density the system reports to the window scales it the same way.
TEST_F(Win32Editor, AContentScalePaintsAtThatScale) {
  HostWindow large(0, 0, 2 * kWidth + 40, 2 * kHeight + 40);
  ASSERT_NE(large.Window(), nullptr);
  auto e = Attached(large);
  ASSERT_FALSE(e->editor.SetScaleFactor(2.0));
  RECT client{};
  GetClientRect(e->Window(), &client);
  EXPECT_EQ(client.right, 2 * kWidth);
  EXPECT_EQ(client.bottom, 2 * kHeight);
  EXPECT_EQ(e->editor.Pixels().width, 2 * kWidth);
  // ShowsSnapshot reads kWidth by kHeight pixels, so at scale 2 the window is compared with the
  // editor's own pixels instead.
  EXPECT_TRUE(RunUntil(
      [&] { return ShownPixels(e->Window(), 2 * kWidth, 2 * kHeight) == e->editor.Pixels().pixels; }));
  ASSERT_TRUE(ClickToType(*e, 2 * 40, 2 * 32));
  EXPECT_EQ(e->editor.caret, 1) << "the press at (40, 32) points is nearest the first column's end";

  // Both words of the parameter carry the new density, where 96 is a scale of 1; 288 further down
  // gives 288 / 96 = 3. It replaces the factor of 2 set above.
  SendMessageW(e->Window(), 0x02E0 /* WM_DPICHANGED */, MAKEWPARAM(96, 96), 0);
  EXPECT_EQ(e->editor.PaintScale(), 1);
  GetClientRect(e->Window(), &client);
  EXPECT_EQ(client.right, kWidth);
  EXPECT_EQ(client.bottom, kHeight);
  EXPECT_TRUE(ShowsSnapshot(*e));
  SendMessageW(e->Window(), 0x02E0 /* WM_DPICHANGED */, MAKEWPARAM(288, 288), 0);
  EXPECT_EQ(e->editor.PaintScale(), 3);
}

}  // namespace
}  // namespace quirnel::editor
