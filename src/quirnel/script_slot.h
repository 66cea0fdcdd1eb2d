// The published script of a processor and its safe hand-over between the
// threads that replace it and the audio thread that runs it.
//
// Replacing threads publish a new script with one atomic exchange; they never
// wait for the audio thread. The audio thread pins the script it runs for one
// block (a single hazard pointer); a replaced script is kept in a retired
// list until no block has it pinned and is then freed by a later publish or
// by the slot's destructor, always on a replacing thread. The audio thread
// therefore never frees memory, never touches a reference count and never
// takes the lock that orders the replacing threads among themselves.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/script.h"

namespace quirnel {

class ScriptSlot {
 public:
  ScriptSlot() = default;
  ScriptSlot(const ScriptSlot&) = delete;
  ScriptSlot& operator=(const ScriptSlot&) = delete;

  // Pins the active script for the caller's block; nullptr when none is
  // active. Pair every pin with unpin. One audio thread per slot.
  // [audio-thread] Lock-free, no allocation.
  Script* Pin() noexcept;
  // [audio-thread]
  void Unpin() noexcept;

  // Makes `next` (which may be null: pass-through) the active script. The
  // replaced script stays alive while a block runs it. [thread-safe, not audio]
  void Publish(std::shared_ptr<Script> next);

  // The active script, shared with the caller so it stays valid while held;
  // nullptr when none is active. [thread-safe, not audio]
  std::shared_ptr<Script> Current() const;

  // How many replaced scripts still wait for the audio thread to let go.
  // [thread-safe, not audio]
  size_t RetiredCount() const;

 private:
  void Reclaim();  // writers_ held

  std::atomic<Script*> active_{nullptr};
  std::atomic<Script*> pinned_{nullptr};

  mutable std::mutex writers_;
  std::shared_ptr<Script> current_;               // owns what active_ points at
  std::vector<std::shared_ptr<Script>> retired_;  // replaced, maybe still pinned
};

// Pins a slot's script for one scope. [audio-thread]
class PinnedScript {
 public:
  explicit PinnedScript(ScriptSlot& slot) noexcept : slot_(slot), script_(slot.Pin()) {}
  ~PinnedScript() { slot_.Unpin(); }
  PinnedScript(const PinnedScript&) = delete;
  PinnedScript& operator=(const PinnedScript&) = delete;

  Script* Get() const noexcept { return script_; }

 private:
  ScriptSlot& slot_;
  Script* script_;
};

}  // namespace quirnel
