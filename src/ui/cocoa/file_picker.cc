/*
 * Shows one open or save panel at a time and hands the chosen path to the caller's callback. Show
 * configures the panel and wraps the callback in a hand-built Objective-C block, through which
 * AppKit later runs Complete. Picker and block share one state record, and Complete does nothing
 * unless the panel and generation it captured still match that record. Close clears the record
 * before it ends the panel, so a completion that runs during or after Close is stale.
 */
#include "ui/cocoa/file_picker.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>

#include "base/fault_guard.h"
#include "base/format.h"
#include "base/immortal.h"
#include "platform/dynamic_library.h"
#include "ui/cocoa/text_line.h"

namespace tavrok::ui::cocoa {

struct FilePicker::state {
  Id panel = 0;  // one reference held; 0 when idle
  // Goes up when a panel is shown and again when Close ends it. A panel shown as 5 is stale once
  // Close makes it 6, even if a later panel has the same address.
  uint64_t generation = 0;
  bool sheet_only = false;
};

namespace {

constexpr int64_t kResponseOk = 1;

// What one shown panel's completion needs.
struct Completion {
  std::shared_ptr<FilePicker::state> picker;
  // Not retained here: the state's reference keeps it alive, and Complete compares the pointer
  // before sending it a message.
  Id panel = 0;
  uint64_t generation = 0;
  Id anchor = 0;  // retained until the block goes
  Id window = 0;
  bool use_url_path = false;
  std::function<void(const std::string&)> done;
};

// A heap block as the platform's block interface lays it out: the header,
// then the captured state.
struct BlockDescriptor {
  unsigned long reserved;
  unsigned long size;
  void (*copy)(void* dst, const void* src);
  void (*dispose)(const void* block);
  const char* signature;
  const char* layout;
};
// The block runtime reads the first five fields at fixed offsets, so their order and types must
// stay. With 8-byte pointers they take 32 bytes and the whole block 40.
struct CompletionBlock {
  void* isa;
  int32_t flags;
  int32_t reserved;
  void (*invoke)(void* block, int64_t response);
  const BlockDescriptor* descriptor;
  Completion* captured;
};
constexpr int32_t kBlockNeedsFree = 1 << 24;
constexpr int32_t kBlockHasCopyDispose = 1 << 25;
constexpr int32_t kBlockHasSignature = 1 << 30;
// The low bits of the flags hold the reference count, which the runtime counts in steps of 2
// because bit 0 marks a block being freed; 2 is one reference.
constexpr int32_t kBlockOneReference = 2;

struct BlockBindings {
  void* malloc_block = nullptr;  // the isa of heap blocks
  void* (*copy)(const void*) = nullptr;
  void (*release)(const void*) = nullptr;
};
std::once_flag block_once;
base::Immortal<base::Error> block_err_storage;
base::Error& block_err = *block_err_storage;  // never destroyed: late calls at exit read it
BlockBindings blocks;

void* BlockSymbol(const char* name) {
  // The block runtime lives beside the Objective-C runtime.
  if (void* symbol = quirnel::platform::FindSymbol(Runtime().objc, name)) return symbol;
  return quirnel::platform::FindSharedSymbol(name);
}

// Reads Runtime().objc, so Load must have succeeded first. The result of the one lookup, good or
// bad, is returned to later calls too.
base::Error LoadBlocks() {
  std::call_once(block_once, [] {
    blocks.malloc_block = BlockSymbol("_NSConcreteMallocBlock");
    blocks.copy = SymbolAs<void* (*)(const void*)>(BlockSymbol("_Block_copy"));
    blocks.release = SymbolAs<void (*)(const void*)>(BlockSymbol("_Block_release"));
    if (blocks.malloc_block == nullptr || blocks.copy == nullptr || blocks.release == nullptr) {
      block_err = base::Error::New("cocoa: the block runtime is not available");
    }
  });
  return block_err;
}

// [main-thread] AppKit's call when the panel ends.
void Complete(void* self, int64_t response) {
  base::GuardEntry("cocoa", "file picker", [&] {
    Completion& c = *static_cast<CompletionBlock*>(self)->captured;
    FilePicker::state& picker = *c.picker;
    // A panel the program closed is no longer the picker's.
    if (picker.panel != c.panel || picker.generation != c.generation) return;
    // Cleared before the callback, so that done may show another panel: Show returns early while
    // this is nonzero.
    picker.panel = 0;
    std::string path;
    if (response == kResponseOk && Msg<Id>(c.anchor, "window") == c.window) {
      path = PickerFilePath(Msg<Id>(c.panel, "URL"), c.use_url_path);
    }
    Msg(c.panel, "release");
    if (!path.empty()) c.done(path);
  });
}

// The runtime has already copied the block's bytes, so both blocks point at one Completion. The
// new block needs its own copy and its own anchor reference, or the two disposals would delete the
// same object twice.
void CopyCaptured(void* dst, const void* src) {
  auto* to = static_cast<CompletionBlock*>(dst);
  const auto* from = static_cast<const CompletionBlock*>(src);
  to->captured = new Completion(*from->captured);
  Msg(to->captured->anchor, "retain");
}

void DisposeCaptured(const void* block) {
  const auto* b = static_cast<const CompletionBlock*>(block);
  Msg(b->captured->anchor, "release");
  delete b->captured;
}

// The signature says: no result, 16 bytes of arguments, the block at offset 0 and a 64-bit integer
// at offset 8. It must match Complete's parameters.
const BlockDescriptor kCompletionDescriptor = {
    0, sizeof(CompletionBlock), &CopyCaptured, &DisposeCaptured, "v16@?0q8", nullptr,
};

// A heap block holding one reference, which the caller gives up with
// _Block_release once AppKit has its own copy.
CompletionBlock* MakeCompletion(Completion captured) {
  auto* block = static_cast<CompletionBlock*>(std::malloc(sizeof(CompletionBlock)));
  if (block == nullptr) return nullptr;
  block->isa = blocks.malloc_block;
  block->flags = kBlockNeedsFree | kBlockHasCopyDispose | kBlockHasSignature | kBlockOneReference;
  block->reserved = 0;
  block->invoke = &Complete;
  block->descriptor = &kCompletionDescriptor;
  block->captured = new Completion(std::move(captured));
  Msg(block->captured->anchor, "retain");
  return block;
}

}  // namespace

FilePicker::FilePicker() : state_(std::make_shared<state>()) {}

FilePicker::~FilePicker() { Close(); }

base::Error FilePicker::Open(Id anchor, const FilePanelOptions& options,
                             std::function<void(const std::string&)> done) {
  return Show(anchor, false, options, std::move(done));
}

base::Error FilePicker::Save(Id anchor, const FilePanelOptions& options,
                             std::function<void(const std::string&)> done) {
  return Show(anchor, true, options, std::move(done));
}

bool FilePicker::Picking() const { return state_->panel != 0; }

base::Error FilePicker::Show(Id anchor, bool save, const FilePanelOptions& options,
                             std::function<void(const std::string&)> done) {
  if (anchor == 0 || !done) return base::Error::New("invalid Cocoa file picker");
  // Must come before IsMainThread, which sends its message through the loaded runtime.
  if (base::Error err = Load()) return err;
  if (!IsMainThread()) return base::Error::New("show Cocoa file picker on the AppKit main thread");
  if (state_->panel != 0) return {};
  if (base::Error err = LoadTextEntryPaint()) return err;
  if (base::Error err = LoadBlocks()) return err;

  AutoreleasePool pool;
  const Id window = Msg<Id>(anchor, "window");
  if (window == 0) return base::Error::New("Cocoa file picker requires a window");
  const Id sheet = Msg<Id>(window, "attachedSheet");
  if (options.require_sheet && sheet != 0)
    return base::Error::New("Cocoa file picker window already has a sheet");
  const Id panel = save ? Msg<Id>(ClassNamed("NSSavePanel"), "savePanel")
                        : Msg<Id>(ClassNamed("NSOpenPanel"), "openPanel");
  if (panel == 0) return base::Error::New("could not create the Cocoa file panel");

  Msg(panel, "setTitle:", TextEntryString(options.title));
  if (!options.initial_path.empty()) {
    const Id t = TextEntryString(options.initial_path);
    const Id d = Msg<Id>(t, "stringByDeletingLastPathComponent");
    // For "/a/b/take.wav" the panel starts in "/a/b" and a save panel proposes "take.wav". A bare
    // "take.wav" has an empty directory part, so no directory is set.
    if (Msg<uint64_t>(d, "length") != 0) {
      Msg(panel, "setDirectoryURL:", Msg<Id>(ClassNamed("NSURL"), "fileURLWithPath:isDirectory:", d, kYes));
    }
    if (save) Msg(panel, "setNameFieldStringValue:", Msg<Id>(t, "lastPathComponent"));
  }
  if (!save) {
    Msg(panel, "setCanChooseFiles:", kYes);
    Msg(panel, "setCanChooseDirectories:", kNo);
    Msg(panel, "setAllowsMultipleSelection:", kNo);
    Msg(panel, "setTreatsFilePackagesAsDirectories:", kNo);
  }
  if (!options.extensions.empty()) {
    const Id types = Msg<Id>(ClassNamed("NSMutableArray"), "array");
    for (const std::string& extension : options.extensions)
      Msg(types, "addObject:", TextEntryString(extension));
    Msg(panel, "setAllowedFileTypes:", types);
  }

  Completion captured;
  captured.picker = state_;
  captured.panel = panel;
  // The number the state takes only once the block exists, so a failed allocation leaves the
  // picker idle.
  captured.generation = state_->generation + 1;
  captured.anchor = anchor;
  captured.window = window;
  captured.use_url_path = options.use_url_path;
  captured.done = std::move(done);
  CompletionBlock* block = MakeCompletion(std::move(captured));
  if (block == nullptr) return base::Error::New("could not create the Cocoa file panel");

  state_->generation += 1;
  state_->panel = Msg<Id>(panel, "retain");
  state_->sheet_only = options.require_sheet;
  // Without require_sheet, the panel stands alone if the window already has a sheet or is one
  // itself; otherwise it becomes a sheet. With require_sheet, an occupied window was refused
  // above.
  const bool free_standing = !options.require_sheet && (sheet != 0 || Msg<ObjcBool>(window, "isSheet") != 0);
  if (free_standing) {
    Msg(panel, "beginWithCompletionHandler:", static_cast<void*>(block));
  } else {
    Msg(panel, "beginSheetModalForWindow:completionHandler:", window, static_cast<void*>(block));
  }
  blocks.release(block);  // the panel keeps its own copy
  return {};
}

void FilePicker::Close() {
  if (!state_ || state_->panel == 0) return;
  // Taken out first, because ending the panel may run Complete inside that call. Complete then
  // sees 0 and returns, which leaves the release below as the only one.
  const Id panel = std::exchange(state_->panel, 0);
  state_->generation += 1;  // any completion of that panel is stale now
  AutoreleasePool pool;
  if (state_->sheet_only) {
    Msg(Msg<Id>(panel, "sheetParent"), "endSheet:returnCode:", panel, int64_t{0});
  } else {
    // Also ends a sheet that was shown because the window had none.
    Msg(panel, "cancel:", Id{0});
  }
  Msg(panel, "release");
}

std::string PickerFilePath(Id url, bool use_url_path) {
  if (url == 0 || Msg<ObjcBool>(url, "isFileURL") == kNo) return {};
  if (!use_url_path) {
    const char* path = Msg<const char*>(url, "fileSystemRepresentation");
    return path != nullptr ? std::string(path) : std::string();
  }
  const Id path = Msg<Id>(url, "path");
  if (path == 0) return {};
  const char* text = Msg<const char*>(path, "UTF8String");
  return text != nullptr ? std::string(text) : std::string();
}

}  // namespace tavrok::ui::cocoa
