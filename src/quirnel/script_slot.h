// The published script of a processor, with the knob values it starts with,
// and their safe hand-over between the threads that replace them and the
// audio thread that runs them.
//
// Replacing threads publish a new installation with one atomic exchange;
// they never wait for the audio thread. The audio thread pins the
// installation it runs for one block (a single hazard pointer); a replaced
// one is kept in a retired list until no block has it pinned and is then
// freed by a later publish or by the slot's destructor, always on a
// replacing thread. The audio thread therefore never frees memory, never
// touches a reference count and never takes the lock that orders the
// replacing threads among themselves.
#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/script.h"

namespace quirnel {

// One install: a script (null: pass-through) and the normalised values its
// knob slots take with it. The replacing thread publishes it, then moves the
// slots to `values` and only then sets `settled`: until then the audio thread
// feeds the script `values` itself, so a new script never runs a block with
// the values of the one it replaced. Nothing but `settled` changes once
// published.
struct Installation {
  std::shared_ptr<Script> script;
  std::array<double, kMaxParameters> values{};
  std::atomic<bool> settled{false};
};

class ScriptSlot {
 public:
  ScriptSlot() = default;
  ScriptSlot(const ScriptSlot&) = delete;
  ScriptSlot& operator=(const ScriptSlot&) = delete;

  // Pins the active installation for the caller's block; nullptr when none
  // was ever published. Pair every pin with unpin; pinning again drops the
  // earlier pin. One audio thread per slot.
  // [audio-thread] Lock-free, no allocation.
  Installation* Pin() noexcept;
  // [audio-thread]
  void Unpin() noexcept;
  // Whether `installation` is still the active one; read after the slot
  // values, it tells that none of them came from a later install.
  // [audio-thread]
  bool IsActive(const Installation* installation) const noexcept;

  // Makes `next` the active installation. The replaced one stays alive while
  // a block runs it. [thread-safe, not audio]
  void Publish(std::shared_ptr<Installation> next);

  // The active script, shared with the caller so it stays valid while held;
  // nullptr when none is active. [thread-safe, not audio]
  std::shared_ptr<Script> Current() const;

  // How many replaced installations still wait for the audio thread to let
  // go. [thread-safe, not audio]
  size_t RetiredCount() const;

 private:
  void Reclaim();  // writers_ held

  std::atomic<Installation*> active_{nullptr};
  std::atomic<Installation*> pinned_{nullptr};

  mutable std::mutex writers_;
  std::shared_ptr<Installation> current_;               // owns what active_ points at
  std::vector<std::shared_ptr<Installation>> retired_;  // replaced, maybe still pinned
};

// Pins a slot's installation for one scope. [audio-thread]
class PinnedInstallation {
 public:
  explicit PinnedInstallation(ScriptSlot& slot) noexcept : slot_(slot), installation_(slot.Pin()) {}
  ~PinnedInstallation() { slot_.Unpin(); }
  PinnedInstallation(const PinnedInstallation&) = delete;
  PinnedInstallation& operator=(const PinnedInstallation&) = delete;

  Installation* Get() const noexcept { return installation_; }
  Script* GetScript() const noexcept { return installation_ ? installation_->script.get() : nullptr; }
  bool StillActive() const noexcept { return slot_.IsActive(installation_); }
  // Drops the pin and takes the installation active now.
  void Repin() noexcept { installation_ = slot_.Pin(); }

 private:
  ScriptSlot& slot_;
  Installation* installation_;
};

}  // namespace quirnel
