#include "ui/cocoa/file_picker.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>

#include "base/fault_guard.h"
#include "base/format.h"
#include "base/immortal.h"
#include "ui/cocoa/text_line.h"

namespace tavrok::ui::cocoa {

struct FilePicker::state {
  id panel = 0;  // one reference held; 0 when idle
  uint64_t generation = 0;
  bool sheetOnly = false;
};

namespace {

constexpr int64_t kResponseOK = 1;

// What one shown panel's completion needs.
struct completion {
  std::shared_ptr<FilePicker::state> picker;
  id panel = 0;
  uint64_t generation = 0;
  id anchor = 0;  // retained until the block goes
  id window = 0;
  bool useURLPath = false;
  std::function<void(const std::string&)> done;
};

// A heap block as the platform's block interface lays it out: the header,
// then the captured state.
struct blockDescriptor {
  unsigned long reserved;
  unsigned long size;
  void (*copy)(void* dst, const void* src);
  void (*dispose)(const void* block);
  const char* signature;
  const char* layout;
};
struct completionBlock {
  void* isa;
  int32_t flags;
  int32_t reserved;
  void (*invoke)(void* block, int64_t response);
  const blockDescriptor* descriptor;
  completion* captured;
};
constexpr int32_t kBlockNeedsFree = 1 << 24;
constexpr int32_t kBlockHasCopyDispose = 1 << 25;
constexpr int32_t kBlockHasSignature = 1 << 30;
constexpr int32_t kBlockOneReference = 2;

struct blockBindings {
  void* mallocBlock = nullptr;  // the isa of heap blocks
  void* (*copy)(const void*) = nullptr;
  void (*release)(const void*) = nullptr;
};
std::once_flag blockOnce;
base::Immortal<base::Error> blockErrStorage;
base::Error& blockErr = *blockErrStorage;  // never destroyed: late calls at exit read it
blockBindings blocks;

void* blockSymbol(const char* name) {
  // The block runtime lives beside the Objective-C runtime.
  if (void* symbol = dlsym(runtime().objc, name)) return symbol;
  return dlsym(RTLD_DEFAULT, name);
}

base::Error loadBlocks() {
  std::call_once(blockOnce, [] {
    blocks.mallocBlock = blockSymbol("_NSConcreteMallocBlock");
    blocks.copy = symbolAs<void* (*)(const void*)>(blockSymbol("_Block_copy"));
    blocks.release = symbolAs<void (*)(const void*)>(blockSymbol("_Block_release"));
    if (blocks.mallocBlock == nullptr || blocks.copy == nullptr || blocks.release == nullptr) {
      blockErr = base::Error::New("cocoa: the block runtime is not available");
    }
  });
  return blockErr;
}

void logPickerFault(std::exception_ptr fault) { base::LogFault("cocoa", "file picker", faultText(fault)); }

// [main-thread] AppKit's call when the panel ends.
void complete(void* self, int64_t response) {
  try {
    completion& c = *static_cast<completionBlock*>(self)->captured;
    FilePicker::state& picker = *c.picker;
    // A panel the program closed is no longer the picker's.
    if (picker.panel != c.panel || picker.generation != c.generation) return;
    picker.panel = 0;
    std::string path;
    if (response == kResponseOK && msg<id>(c.anchor, "window") == c.window) {
      path = pickerFilePath(msg<id>(c.panel, "URL"), c.useURLPath);
    }
    msg(c.panel, "release");
    if (!path.empty()) c.done(path);
  } catch (...) {
    logPickerFault(std::current_exception());
  }
}

void copyCaptured(void* dst, const void* src) {
  auto* to = static_cast<completionBlock*>(dst);
  const auto* from = static_cast<const completionBlock*>(src);
  to->captured = new completion(*from->captured);
  msg(to->captured->anchor, "retain");
}

void disposeCaptured(const void* block) {
  const auto* b = static_cast<const completionBlock*>(block);
  msg(b->captured->anchor, "release");
  delete b->captured;
}

const blockDescriptor kCompletionDescriptor = {
    0, sizeof(completionBlock), &copyCaptured, &disposeCaptured, "v16@?0q8", nullptr,
};

// A heap block holding one reference, which the caller gives up with
// _Block_release once AppKit has its own copy.
completionBlock* makeCompletion(completion captured) {
  auto* block = static_cast<completionBlock*>(std::malloc(sizeof(completionBlock)));
  if (block == nullptr) return nullptr;
  block->isa = blocks.mallocBlock;
  block->flags = kBlockNeedsFree | kBlockHasCopyDispose | kBlockHasSignature | kBlockOneReference;
  block->reserved = 0;
  block->invoke = &complete;
  block->descriptor = &kCompletionDescriptor;
  block->captured = new completion(std::move(captured));
  msg(block->captured->anchor, "retain");
  return block;
}

}  // namespace

FilePicker::FilePicker() : state_(std::make_shared<state>()) {}

FilePicker::~FilePicker() { Close(); }

base::Error FilePicker::Open(id anchor, const FilePanelOptions& options,
                             std::function<void(const std::string&)> done) {
  return show(anchor, false, options, std::move(done));
}

base::Error FilePicker::Save(id anchor, const FilePanelOptions& options,
                             std::function<void(const std::string&)> done) {
  return show(anchor, true, options, std::move(done));
}

bool FilePicker::Picking() const { return state_->panel != 0; }

base::Error FilePicker::show(id anchor, bool save, const FilePanelOptions& options,
                             std::function<void(const std::string&)> done) {
  if (anchor == 0 || !done) return base::Error::New("invalid Cocoa file picker");
  if (base::Error err = load()) return err;
  if (!isMainThread()) return base::Error::New("show Cocoa file picker on the AppKit main thread");
  if (state_->panel != 0) return {};
  if (base::Error err = loadTextEntryPaint()) return err;
  if (base::Error err = loadBlocks()) return err;

  autoreleasePool pool;
  const id window = msg<id>(anchor, "window");
  if (window == 0) return base::Error::New("Cocoa file picker requires a window");
  const id sheet = msg<id>(window, "attachedSheet");
  if (options.RequireSheet && sheet != 0)
    return base::Error::New("Cocoa file picker window already has a sheet");
  const id panel = save ? msg<id>(classNamed("NSSavePanel"), "savePanel")
                        : msg<id>(classNamed("NSOpenPanel"), "openPanel");
  if (panel == 0) return base::Error::New("could not create the Cocoa file panel");

  msg(panel, "setTitle:", textEntryString(options.Title));
  if (!options.InitialPath.empty()) {
    const id t = textEntryString(options.InitialPath);
    const id d = msg<id>(t, "stringByDeletingLastPathComponent");
    if (msg<uint64_t>(d, "length") != 0) {
      msg(panel, "setDirectoryURL:", msg<id>(classNamed("NSURL"), "fileURLWithPath:isDirectory:", d, kYes));
    }
    if (save) msg(panel, "setNameFieldStringValue:", msg<id>(t, "lastPathComponent"));
  }
  if (!save) {
    msg(panel, "setCanChooseFiles:", kYes);
    msg(panel, "setCanChooseDirectories:", kNo);
    msg(panel, "setAllowsMultipleSelection:", kNo);
    msg(panel, "setTreatsFilePackagesAsDirectories:", kNo);
  }
  if (!options.Extensions.empty()) {
    const id types = msg<id>(classNamed("NSMutableArray"), "array");
    for (const std::string& extension : options.Extensions)
      msg(types, "addObject:", textEntryString(extension));
    msg(panel, "setAllowedFileTypes:", types);
  }

  completion captured;
  captured.picker = state_;
  captured.panel = panel;
  captured.generation = state_->generation + 1;
  captured.anchor = anchor;
  captured.window = window;
  captured.useURLPath = options.UseURLPath;
  captured.done = std::move(done);
  completionBlock* block = makeCompletion(std::move(captured));
  if (block == nullptr) return base::Error::New("could not create the Cocoa file panel");

  state_->generation += 1;
  state_->panel = msg<id>(panel, "retain");
  state_->sheetOnly = options.RequireSheet;
  const bool freeStanding = !options.RequireSheet && (sheet != 0 || msg<objcBool>(window, "isSheet") != 0);
  if (freeStanding) {
    msg(panel, "beginWithCompletionHandler:", static_cast<void*>(block));
  } else {
    msg(panel, "beginSheetModalForWindow:completionHandler:", window, static_cast<void*>(block));
  }
  blocks.release(block);  // the panel keeps its own copy
  return {};
}

void FilePicker::Close() {
  if (!state_ || state_->panel == 0) return;
  const id panel = std::exchange(state_->panel, 0);
  state_->generation += 1;  // any completion of that panel is stale now
  autoreleasePool pool;
  if (state_->sheetOnly) {
    msg(msg<id>(panel, "sheetParent"), "endSheet:returnCode:", panel, int64_t{0});
  } else {
    // Also ends a sheet that was shown because the window had none.
    msg(panel, "cancel:", id{0});
  }
  msg(panel, "release");
}

std::string pickerFilePath(id url, bool useURLPath) {
  if (url == 0 || msg<objcBool>(url, "isFileURL") == kNo) return {};
  if (!useURLPath) {
    const char* path = msg<const char*>(url, "fileSystemRepresentation");
    return path != nullptr ? std::string(path) : std::string();
  }
  const id path = msg<id>(url, "path");
  if (path == 0) return {};
  const char* text = msg<const char*>(path, "UTF8String");
  return text != nullptr ? std::string(text) : std::string();
}

}  // namespace tavrok::ui::cocoa
