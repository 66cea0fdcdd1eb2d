// The editor view a controller creates, the host frame around it and the
// optional content-scale interface.
#pragma once

#include "vst3/abi/funknown.h"

namespace tavrok::vst3::abi {
// NOLINTBEGIN(readability-identifier-naming)

struct ViewRect {
  // The record holds edges, not a size: width is right - left and height is bottom - top. Edges
  // 10, 20, 410, 320 describe 400 by 300.
  int32 left;
  int32 top;
  int32 right;
  int32 bottom;
};

static_assert(sizeof(ViewRect) == 16);
static_assert(offsetof(ViewRect, left) == 0);
static_assert(offsetof(ViewRect, top) == 4);
static_assert(offsetof(ViewRect, right) == 8);
static_assert(offsetof(ViewRect, bottom) == 12);

// Declared ahead because the two interfaces refer to each other: setFrame takes a frame, and
// resizeView takes a view.
struct IPlugFrame;

// [main-thread]
struct IPlugViewVtbl {
  QueryInterfaceFn queryInterface;
  AddRefFn addRef;
  ReleaseFn release;
  tresult (*isPlatformTypeSupported)(void* self, FIDString type);
  // `type` tells how to read `parent`: an HWND, an NSView pointer, or an X11 window id carried in
  // the pointer's bits. An id of that last kind must not be dereferenced.
  tresult (*attached)(void* self, void* parent, FIDString type);
  tresult (*removed)(void* self);
  tresult (*onWheel)(void* self, float distance);
  tresult (*onKeyDown)(void* self, char16 key, int16 keyCode, int16 modifiers);
  tresult (*onKeyUp)(void* self, char16 key, int16 keyCode, int16 modifiers);
  tresult (*getSize)(void* self, ViewRect* size);
  // Tells the view the size that the host has given it; a view that wants another size asks
  // through IPlugFrame::resizeView.
  tresult (*onSize)(void* self, ViewRect* newSize);
  tresult (*onFocus)(void* self, TBool state);
  // On Linux the frame is also the way to the host's IRunLoop, so a view needs it before it can
  // register timers or descriptors.
  tresult (*setFrame)(void* self, IPlugFrame* frame);
  // Yes is kResultTrue, which is 0, and no is kResultFalse, which is 1. Compare with the
  // constants, as a plain truth test would read the answer backwards.
  tresult (*canResize)(void* self);
  // `rect` goes both ways: the view may change the proposed rectangle to a size that it accepts.
  tresult (*checkSizeConstraint)(void* self, ViewRect* rect);
};

struct IPlugView {
  const IPlugViewVtbl* vtbl;
};

static_assert(sizeof(IPlugViewVtbl) == 15 * kSlot);
static_assert(offsetof(IPlugViewVtbl, isPlatformTypeSupported) == 3 * kSlot);
static_assert(offsetof(IPlugViewVtbl, onKeyDown) == 7 * kSlot);
static_assert(offsetof(IPlugViewVtbl, getSize) == 9 * kSlot);
static_assert(offsetof(IPlugViewVtbl, setFrame) == 12 * kSlot);
static_assert(offsetof(IPlugViewVtbl, checkSizeConstraint) == 14 * kSlot);

// [main-thread] Implemented by the host.
struct IPlugFrameVtbl {
  QueryInterfaceFn queryInterface;
  AddRefFn addRef;
  ReleaseFn release;
  // The request comes from the view, which passes itself so that the host knows what to resize.
  tresult (*resizeView)(void* self, IPlugView* view, ViewRect* newSize);
};

struct IPlugFrame {
  const IPlugFrameVtbl* vtbl;
};

static_assert(sizeof(IPlugFrameVtbl) == 4 * kSlot);
static_assert(offsetof(IPlugFrameVtbl, resizeView) == 3 * kSlot);

// [main-thread]
struct IPlugViewContentScaleSupportVtbl {
  QueryInterfaceFn queryInterface;
  AddRefFn addRef;
  ReleaseFn release;
  // A factor of 1.0 means unscaled and 2.0 means twice the size.
  tresult (*setContentScaleFactor)(void* self, float factor);
};

struct IPlugViewContentScaleSupport {
  const IPlugViewContentScaleSupportVtbl* vtbl;
};

static_assert(sizeof(IPlugViewContentScaleSupportVtbl) == 4 * kSlot);
static_assert(offsetof(IPlugViewContentScaleSupportVtbl, setContentScaleFactor) == 3 * kSlot);

// NOLINTEND(readability-identifier-naming)
}  // namespace tavrok::vst3::abi
