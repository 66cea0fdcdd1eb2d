#include "quirnel/editor/win32/win32_frontend.h"

#include <windows.h>
// The rest of the system's headers need windows.h first.
#include <commdlg.h>
#include <windowsx.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/fault_guard.h"
#include "base/format.h"
#include "base/utf8.h"
#include "platform/windows/wide_path.h"
#include "quirnel/editor/model/frame.h"
#include "quirnel/editor/paint/paint_script.h"
#include "quirnel/editor/view/view_editor.h"
#include "quirnel/editor/win32/win32_keys.h"

namespace quirnel::editor {
namespace {

constexpr wchar_t kWindowClass[] = L"QuirnelScriptEditor";
constexpr UINT_PTR kTickTimer = 1;
// Posted to the window to hand a chosen file to the editor after the dialog
// has returned, so the editor never sees its answer from inside open/save.
constexpr UINT kDeliverChoice = WM_APP + 1;

// The DLL (or program) this code is in: its window class belongs to it.
HINSTANCE ModuleInstance() {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&ModuleInstance), &module);
  return module;
}

LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM w_param, LPARAM l_param) noexcept;

// The window class is registered while editor windows exist and
// unregistered with the last one: Windows keeps a DLL's classes after the
// DLL is unloaded, and a class left behind would point into unmapped code.
int live_windows = 0;

bool HoldWindowClass() {
  if (live_windows++ > 0) return true;
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = WindowProcedure;
  window_class.hInstance = ModuleInstance();
  window_class.lpszClassName = kWindowClass;
  if (RegisterClassExW(&window_class) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS) return true;
  --live_windows;
  return false;
}

void ReleaseWindowClass() {
  if (--live_windows == 0) UnregisterClassW(kWindowClass, ModuleInstance());
}

// One attachment: the child window, its timer and the message routing.
class Win32Session : public std::enable_shared_from_this<Win32Session> {
 public:
  ~Win32Session() { Close(); }

  // One message of the window; nothing when DefWindowProc should answer.
  std::optional<LRESULT> Handle(UINT message, WPARAM w_param, LPARAM l_param) {
    std::shared_ptr<Win32Session> keep = shared_from_this();
    if (closed) return std::nullopt;
    switch (message) {
      case WM_TIMER:
        if (w_param == kTickTimer && tick) {
          std::function<void()> run = tick;
          run();
        }
        return 0;
      case kDeliverChoice: {
        std::function<void()> choice = std::exchange(pending_choice, nullptr);
        if (choice) choice();
        return 0;
      }
      case WM_NCDESTROY:
        // Destroyed from outside, with the host's window; the surface heard
        // of it at WM_DESTROY.
        window_gone = true;
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        return std::nullopt;
      default: break;
    }
    if (sink) {
      std::function<std::optional<LRESULT>(UINT, WPARAM, LPARAM)> deliver = sink;
      return deliver(message, w_param, l_param);
    }
    return std::nullopt;
  }

  void Close() {
    if (closed) return;
    closed = true;
    sink = nullptr;
    tick = nullptr;
    pending_choice = nullptr;
    if (window != nullptr && !window_gone) {
      KillTimer(window, kTickTimer);
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      DestroyWindow(window);
    }
    if (window != nullptr) ReleaseWindowClass();
  }

  HWND window = nullptr;
  std::function<void()> tick;
  std::function<std::optional<LRESULT>(UINT, WPARAM, LPARAM)> sink;
  std::function<void()> pending_choice;
  bool closed = false;
  bool window_gone = false;
};

LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM w_param, LPARAM l_param) noexcept {
  auto* session = reinterpret_cast<Win32Session*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (session != nullptr) {
    // Nothing unwinds into the window system.
    std::optional<LRESULT> answer;
    base::GuardEntry("quirnel", kSurfaceEntry, [&] { answer = session->Handle(message, w_param, l_param); });
    if (answer) return *answer;
  }
  return DefWindowProcW(window, message, w_param, l_param);
}

class Win32HostView final : public HostView {
 public:
  explicit Win32HostView(std::shared_ptr<Win32Session> session) : session_(std::move(session)) {}
  ~Win32HostView() override { Close(); }
  base::Error Resize(int32_t width, int32_t height) override {
    if (session_->closed || session_->window_gone) return {};
    SetWindowPos(session_->window, nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
    InvalidateRect(session_->window, nullptr, FALSE);
    return {};
  }
  void Close() override { session_->Close(); }
  const std::shared_ptr<Win32Session>& Session() const { return session_; }

 private:
  std::shared_ptr<Win32Session> session_;
};

bool Inside(const EditorRect& rect, double x, double y) {
  return x >= static_cast<double>(rect.left) && x < static_cast<double>(rect.right) &&
         y >= static_cast<double>(rect.top) && y < static_cast<double>(rect.bottom);
}

// The messages of a change of the screen's density: to a top-level window
// (the new DPI in the low word) and to a child after its parent's.
constexpr UINT kDpiChanged = 0x02E0;
constexpr UINT kDpiChangedAfterParent = 0x02E3;

// The window's DPI where the system can tell it (Windows 10 and later), 0
// elsewhere; looked up by name, so the editor still loads on older systems.
unsigned WindowDpi(HWND window) {
  using DpiForWindow = UINT(WINAPI*)(HWND);
  HMODULE user = GetModuleHandleW(L"user32.dll");
  if (user == nullptr) return 0;
  FARPROC found = GetProcAddress(user, "GetDpiForWindow");
  if (found == nullptr) return 0;
  DpiForWindow dpi_for_window;
  static_assert(sizeof dpi_for_window == sizeof found);
  std::memcpy(&dpi_for_window, &found, sizeof found);
  return dpi_for_window(window);
}

bool Held(int virtual_key) { return (GetKeyState(virtual_key) & 0x8000) != 0; }

Win32Modifiers HeldModifiers() { return {Held(VK_SHIFT), Held(VK_CONTROL), Held(VK_MENU)}; }

uint64_t PointerModifiers(WPARAM w_param) {
  uint64_t bits = 0;
  if ((w_param & MK_SHIFT) != 0) bits |= kModifierShift;
  if ((w_param & MK_CONTROL) != 0) bits |= kModifierCommand;
  if (Held(VK_MENU)) bits |= kModifierOption;
  return bits;
}

// The drawing surface: the session's window, what it shows, and the
// message routing from the window to the editor.
class Win32Surface final : public EditorSurface, public std::enable_shared_from_this<Win32Surface> {
 public:
  Win32Surface(std::shared_ptr<Win32Session> session, ScriptEditor& owner)
      : session_(std::move(session)), owner_(owner) {}

  void Present(std::span<const uint8_t> pixels, int64_t width, int64_t height, std::string_view /*status*/,
               int64_t status_top) override {
    if (Closed()) return;
    status_top_ = status_top;
    ToWindowOrder(pixels, width, height);
    if (HDC dc = GetDC(session_->window)) {
      Blit(dc);
      ReleaseDC(session_->window, dc);
    }
  }

  void TakeKeyFocus() override {
    if (Closed()) return;
    SetFocus(session_->window);
  }

  void Rescale(int scale) override { scale_ = std::max(scale, 1); }

  void Close() override {
    if (closed_) return;
    closed_ = true;
    session_->sink = nullptr;
  }

  bool Closed() const { return closed_ || session_->closed || session_->window_gone; }
  Win32Session& Session() const { return *session_; }

  // The last presented picture as the window shows it, BGRA rows top to
  // bottom; for tests.
  const std::vector<uint8_t>& ShownPixels() const { return bgra_; }

  // One message of the window (behind the window procedure's fault
  // guard). The surface stays alive while it handles it, since the editor
  // may be removed by what the message does.
  std::optional<LRESULT> Handle(UINT message, WPARAM w_param, LPARAM l_param) {
    std::shared_ptr<Win32Surface> keep = shared_from_this();
    return Dispatch(message, w_param, l_param);
  }

 private:
  // The editor's picture in the window's byte order.
  void ToWindowOrder(std::span<const uint8_t> pixels, int64_t width, int64_t height) {
    if (width <= 0 || height <= 0 || pixels.size() != static_cast<size_t>(width * height * 4)) return;
    width_ = static_cast<int>(width);
    height_ = static_cast<int>(height);
    bgra_.resize(pixels.size());
    for (size_t i = 0; i + 3 < pixels.size(); i += 4) {
      bgra_[i] = pixels[i + 2];
      bgra_[i + 1] = pixels[i + 1];
      bgra_[i + 2] = pixels[i];
      bgra_[i + 3] = 255;
    }
  }

  // One transfer of the picture to the window, pixel for pixel: the editor
  // paints at the window's scale, so nothing is stretched. A window larger
  // than the picture (a host that did not take the editor's size yet) shows
  // the panes' grey beyond it.
  void Blit(HDC dc) {
    if (bgra_.empty()) return;
    RECT client{};
    GetClientRect(session_->window, &client);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = static_cast<LONG>(width_);
    info.bmiHeader.biHeight = -static_cast<LONG>(height_);  // rows top to bottom
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    const int width = width_;
    const int height = height_;
    SetDIBitsToDevice(dc, 0, 0, width, height, 0, 0, 0, static_cast<UINT>(height), bgra_.data(), &info,
                      DIB_RGB_COLORS);
    if (client.right <= width && client.bottom <= height) return;
    HBRUSH grey = CreateSolidBrush(RGB(kPaneGray.r, kPaneGray.g, kPaneGray.b));
    if (grey == nullptr) return;
    const RECT right{width, 0, client.right, client.bottom};
    const RECT below{0, height, std::min<LONG>(width, client.right), client.bottom};
    if (right.left < right.right) FillRect(dc, &right, grey);
    if (below.top < below.bottom) FillRect(dc, &below, grey);
    DeleteObject(grey);
  }

  // A pointer position in the window's pixels (the editor turns them into
  // its points).
  static std::pair<double, double> Points(LPARAM l_param) {
    return {static_cast<double>(GET_X_LPARAM(l_param)), static_cast<double>(GET_Y_LPARAM(l_param))};
  }

  // The window's own scale after a change of the screen's density: its DPI
  // over the 96 of scale 1.
  void DpiChanged(unsigned dpi) {
    if (dpi > 0) owner_.SurfaceScaleChanged(*this, static_cast<double>(dpi) / 96.0);
  }

  std::optional<LRESULT> Dispatch(UINT message, WPARAM w_param, LPARAM l_param) {
    if (Closed()) return std::nullopt;
    switch (message) {
      case WM_PAINT: {
        PAINTSTRUCT paint{};
        HDC dc = BeginPaint(session_->window, &paint);
        if (dc != nullptr) Blit(dc);
        EndPaint(session_->window, &paint);
        return 0;
      }
      case WM_ERASEBKGND: return 1;
      case WM_GETDLGCODE:
        // Tab, Return and the arrows belong to the text, not to a host's
        // dialog navigation.
        return DLGC_WANTALLKEYS | DLGC_WANTARROWS | DLGC_WANTCHARS | DLGC_WANTTAB;
      case WM_LBUTTONDOWN: Press(l_param, w_param); return 0;
      case WM_MOUSEMOVE:
        if ((w_param & MK_LBUTTON) != 0) Drag(l_param, w_param);
        return 0;
      case WM_LBUTTONUP: Release(l_param, w_param); return 0;
      case WM_MOUSEWHEEL: {
        // The wheel's position comes in screen coordinates.
        POINT at{GET_X_LPARAM(l_param), GET_Y_LPARAM(l_param)};
        ScreenToClient(session_->window, &at);
        owner_.WheelEvent(*this, static_cast<double>(GET_WHEEL_DELTA_WPARAM(w_param)) / WHEEL_DELTA,
                          static_cast<double>(at.x), static_cast<double>(at.y), PointerModifiers(w_param));
        return 0;
      }
      case kDpiChanged: DpiChanged(LOWORD(w_param)); return 0;
      case kDpiChangedAfterParent: DpiChanged(WindowDpi(session_->window)); return 0;
      case WM_KEYDOWN: {
        std::optional<SurfaceKey> key = KeyFromVirtualKey(static_cast<unsigned>(w_param), HeldModifiers());
        if (!key) return std::nullopt;  // TranslateMessage makes a WM_CHAR of it
        owner_.KeyDown(*this, key->unit, key->modifiers, key->characters);
        return 0;
      }
      case WM_CHAR: {
        const auto unit = static_cast<uint32_t>(w_param);
        if (unit >= 0xD800 && unit <= 0xDBFF) {
          high_surrogate_ = unit;
          return 0;
        }
        uint32_t character = unit;
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
          if (high_surrogate_ == 0) return 0;
          character = 0x10000 + ((high_surrogate_ - 0xD800) << 10) + (unit - 0xDC00);
        }
        high_surrogate_ = 0;
        if (std::optional<SurfaceKey> key = KeyFromCharacter(character, HeldModifiers())) {
          owner_.KeyDown(*this, key->unit, key->modifiers, key->characters);
        }
        return 0;
      }
      case WM_KILLFOCUS: owner_.SurfaceBlurred(*this); return 0;
      case WM_SETCURSOR: {
        if (LOWORD(l_param) != HTCLIENT) return std::nullopt;
        POINT at{};
        GetCursorPos(&at);
        ScreenToClient(session_->window, &at);
        const auto [x, y] = Points(MAKELPARAM(at.x, at.y));
        const CursorRegions regions =
            EditorCursorRegions(status_top_, width_ / scale_, height_ / scale_, scale_);
        // The system cursors are integer resources.
        LPSTR shape = IDC_ARROW;
        if (Inside(regions.text, x, y)) shape = IDC_IBEAM;
        if (Inside(regions.splitter, x, y)) shape = IDC_SIZENS;
        if (Inside(regions.grip, x, y)) shape = IDC_SIZENWSE;
        SetCursor(LoadCursorA(nullptr, shape));
        return TRUE;
      }
      case WM_DESTROY:
        // Gone with the host's window: nothing more to draw into, and a
        // pending dialog belonged to it.
        session_->window_gone = true;
        owner_.SurfaceChangedWindow(*this);
        return std::nullopt;
      default: return std::nullopt;
    }
  }

  void Press(LPARAM l_param, WPARAM w_param) {
    const auto [x, y] = Points(l_param);
    SetCapture(session_->window);
    owner_.PointerEvent(*this, kPointerPress, x, y, PointerModifiers(w_param));
  }

  void Drag(LPARAM l_param, WPARAM w_param) {
    const auto [x, y] = Points(l_param);
    owner_.PointerEvent(*this, kPointerDrag, x, y, PointerModifiers(w_param));
  }

  void Release(LPARAM l_param, WPARAM w_param) {
    const auto [x, y] = Points(l_param);
    if (GetCapture() == session_->window) ReleaseCapture();
    owner_.PointerEvent(*this, kPointerRelease, x, y, PointerModifiers(w_param));
  }

  std::shared_ptr<Win32Session> session_;
  ScriptEditor& owner_;
  int64_t status_top_ = -1;
  std::vector<uint8_t> bgra_;
  int width_ = static_cast<int>(kEditorWidth);  // of the last picture, in pixels
  int height_ = static_cast<int>(kEditorHeight);
  int scale_ = 1;  // its pixels per point
  bool closed_ = false;
  uint32_t high_surrogate_ = 0;
};

// The dialog's filter: one entry naming the editor's script patterns, or all
// files when the options name no extension. Pairs of NUL-terminated texts.
std::wstring DialogFilter(const std::vector<std::string>& extensions) {
  if (extensions.empty()) return std::wstring(L"All files") + L'\0' + L"*.*" + L'\0';
  std::string patterns;
  for (const std::string& extension : extensions) {
    patterns += patterns.empty() ? "" : ";";
    patterns += "*." + extension;
  }
  std::wstring filter = platform::Widen(std::string(kWin32ScriptFilter));
  filter += L'\0';
  filter += platform::Widen(patterns);
  filter += L'\0';
  return filter;
}

class Win32Picker final : public FilePicker {
 public:
  base::Error Open(EditorSurface& anchor, const FileDialogOptions& options,
                   std::function<void(const std::string& path)> done) override {
    return Show(anchor, options, false, std::move(done));
  }
  base::Error Save(EditorSurface& anchor, const FileDialogOptions& options,
                   std::function<void(const std::string& path)> done) override {
    return Show(anchor, options, true, std::move(done));
  }
  bool Picking() const override { return state_->picking; }
  void Close() override {
    state_->cancelled = true;
    if (state_->dialog != nullptr) PostMessageW(state_->dialog, WM_COMMAND, IDCANCEL, 0);
  }

 private:
  // Shared with a running dialog: the editor, and this picker with it, may
  // be gone when the dialog returns.
  struct DialogState {
    bool picking = false;
    bool cancelled = false;
    HWND dialog = nullptr;
  };

  // Finds the dialog window, so Close() can end it.
  static UINT_PTR CALLBACK Hook(HWND child, UINT message, WPARAM, LPARAM l_param) {
    if (message == WM_INITDIALOG) {
      auto* dialog = reinterpret_cast<OPENFILENAMEW*>(l_param);
      reinterpret_cast<DialogState*>(dialog->lCustData)->dialog = GetParent(child);
    }
    return 0;
  }

  base::Error Show(EditorSurface& anchor, const FileDialogOptions& options, bool saving,
                   std::function<void(const std::string& path)> done) {
    auto* surface = dynamic_cast<Win32Surface*>(&anchor);
    if (!done || surface == nullptr || surface->Closed())
      return base::Error::New("Win32 file dialog requires a window");

    std::vector<wchar_t> file(32768, L'\0');
    if (saving) {
      const std::wstring proposed = platform::Widen(ProposedFileName(options));
      std::copy(proposed.begin(), proposed.end(), file.begin());
    }
    const std::wstring filter = DialogFilter(options.extensions);
    const std::wstring title = platform::Widen(options.title);
    const std::wstring extension = options.extensions.empty() ? L"" : platform::Widen(options.extensions[0]);
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = GetAncestor(surface->Session().window, GA_ROOT);
    dialog.lpstrFilter = filter.c_str();
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = static_cast<DWORD>(file.size());
    dialog.lpstrTitle = title.c_str();
    dialog.lpstrDefExt = extension.empty() ? nullptr : extension.c_str();
    dialog.Flags = OFN_EXPLORER | OFN_ENABLEHOOK | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST |
                   (saving ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST);
    dialog.lpfnHook = Hook;
    const std::shared_ptr<DialogState> state = state_;
    dialog.lCustData = reinterpret_cast<LPARAM>(state.get());

    // The dialog runs its own message loop; the editor's window keeps
    // ticking meanwhile, and may be removed before the dialog returns.
    std::shared_ptr<Win32Session> session = surface->Session().shared_from_this();
    state->picking = true;
    state->cancelled = false;
    const BOOL chosen = saving ? GetSaveFileNameW(&dialog) : GetOpenFileNameW(&dialog);
    state->picking = false;
    state->dialog = nullptr;
    if (!chosen) {
      const DWORD code = CommDlgExtendedError();
      if (code == 0) return {};  // cancelled
      return base::Errorf("Win32 file dialog failed with error 0x%s", base::Sprintf("%04X", code));
    }
    if (state->cancelled || session->closed || session->window_gone) return {};
    const std::string path = platform::Narrow(std::wstring(file.data()));
    session->pending_choice = [done = std::move(done), path] { done(path); };
    PostMessageW(session->window, kDeliverChoice, 0, 0);
    return {};
  }

  std::shared_ptr<DialogState> state_ = std::make_shared<DialogState>();
};

// Windows text uses CR LF line ends; the editor's text uses LF.
std::string ToLineFeeds(std::string text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

std::string ToCarriageReturnLineFeeds(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

class Win32Clipboard final : public Clipboard {
 public:
  std::optional<std::string> Text() override {
    auto session = session_.lock();
    if (!session || session->closed || session->window_gone) return std::nullopt;
    if (!OpenClipboard(session->window)) return std::nullopt;
    std::optional<std::string> result;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
      if (const auto* units = static_cast<const wchar_t*>(GlobalLock(data))) {
        const size_t limit = GlobalSize(data) / sizeof(wchar_t);
        size_t length = 0;
        while (length < limit && units[length] != L'\0') ++length;
        result = ToLineFeeds(platform::Narrow(std::wstring(units, length)));
        GlobalUnlock(data);
      }
    }
    CloseClipboard();
    return result;
  }

  bool SetText(std::string_view text) override {
    auto session = session_.lock();
    if (!session || session->closed || session->window_gone) return false;
    for (size_t at = 0; at < text.size();) {
      base::DecodedRune rune = base::DecodeUtf8(text, at);
      if (!rune.valid) return false;
      at += rune.length;
    }
    const std::wstring units = platform::Widen(ToCarriageReturnLineFeeds(text));
    HGLOBAL data = GlobalAlloc(GMEM_MOVEABLE, (units.size() + 1) * sizeof(wchar_t));
    if (data == nullptr) return false;
    auto* target = static_cast<wchar_t*>(GlobalLock(data));
    std::copy(units.begin(), units.end(), target);
    target[units.size()] = L'\0';
    GlobalUnlock(data);
    if (!OpenClipboard(session->window)) {
      GlobalFree(data);
      return false;
    }
    EmptyClipboard();
    const bool placed = SetClipboardData(CF_UNICODETEXT, data) != nullptr;
    if (!placed) GlobalFree(data);  // the clipboard owns it only once placed
    CloseClipboard();
    return placed;
  }

  void Bind(std::weak_ptr<Win32Session> session) { session_ = std::move(session); }

 private:
  std::weak_ptr<Win32Session> session_;
};

class Win32FrontendImpl final : public Win32Frontend {
 public:
  std::string_view Platform() const override { return kWin32Platform; }

  base::Result<std::unique_ptr<HostView>> OpenHostView(void* parent, int32_t width, int32_t height,
                                                       int64_t interval,
                                                       std::function<void()> tick) override {
    auto* parent_window = static_cast<HWND>(parent);
    if (parent_window == nullptr || !IsWindow(parent_window)) {
      return base::Error::New("win32: the host's parent is not a window");
    }
    if (!HoldWindowClass()) {
      return base::Errorf("win32: cannot register the editor's window class: %s",
                          platform::SystemMessage(GetLastError()));
    }
    HWND window = CreateWindowExW(0, kWindowClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, width,
                                  height, parent_window, nullptr, ModuleInstance(), nullptr);
    if (window == nullptr) {
      const DWORD code = GetLastError();
      ReleaseWindowClass();
      return base::Errorf("win32: cannot open the editor window: %s", platform::SystemMessage(code));
    }
    auto session = std::make_shared<Win32Session>();
    session->window = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(session.get()));
    const auto milliseconds = static_cast<UINT>((interval + 999'999) / 1'000'000);
    if (SetTimer(window, kTickTimer, milliseconds > 0 ? milliseconds : 1, nullptr) == 0) {
      const DWORD code = GetLastError();
      session->Close();
      return base::Errorf("win32: cannot start the editor's timer: %s", platform::SystemMessage(code));
    }
    session->tick = std::move(tick);
    board_.Bind(session);
    return std::unique_ptr<HostView>(std::make_unique<Win32HostView>(session));
  }

  base::Result<std::shared_ptr<EditorSurface>> OpenSurface(HostView& view, ScriptEditor& owner) override {
    auto* native = dynamic_cast<Win32HostView*>(&view);
    if (native == nullptr || native->Session()->closed) return base::Error::New("invalid Win32 editor view");
    auto surface = std::make_shared<Win32Surface>(native->Session(), owner);
    std::weak_ptr<Win32Surface> weak = surface;
    native->Session()->sink = [weak](UINT message, WPARAM w_param, LPARAM l_param) -> std::optional<LRESULT> {
      if (auto s = weak.lock()) return s->Handle(message, w_param, l_param);
      return std::nullopt;
    };
    surface_ = surface;
    return std::shared_ptr<EditorSurface>(surface);
  }

  std::unique_ptr<FilePicker> MakeFilePicker() override { return std::make_unique<Win32Picker>(); }

  Clipboard& SystemClipboard() override { return board_; }

  void* Window() const override {
    auto surface = surface_.lock();
    return surface && !surface->Closed() ? surface->Session().window : nullptr;
  }

 private:
  Win32Clipboard board_;
  std::weak_ptr<Win32Surface> surface_;
};

}  // namespace

std::shared_ptr<Win32Frontend> MakeWin32Frontend() { return std::make_shared<Win32FrontendImpl>(); }

}  // namespace quirnel::editor
