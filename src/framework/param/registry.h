// The parameters of one processor, by identifier, in registration order.
//
// [thread-safe] Every operation takes the registry's lock, so none of them
// belongs on the audio thread; the lock guards the table and the order, not
// the parameters, whose values are atomic. A plain mutex: every hold is
// short, and MinGW's reader/writer lock sometimes fails a contended shared
// lock with EDEADLK, which std::shared_mutex turns into an exception.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "base/error.h"
#include "framework/param/parameter.h"

namespace tavrok::param {

class Registry {
 public:
  Registry() = default;
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  // Adds in order; a taken identifier stops the call with "%w: %d"
  // (ErrDuplicateID, id), keeping the parameters added before it.
  base::Error Add(std::span<const std::shared_ptr<Parameter>> parameters);
  base::Error Add(std::initializer_list<std::shared_ptr<Parameter>> parameters) {
    return Add(std::span<const std::shared_ptr<Parameter>>(parameters.begin(), parameters.size()));
  }

  // Null when the identifier is not registered.
  std::shared_ptr<Parameter> GetOk(uint32_t id) const;
  std::optional<double> GetNormalized(uint32_t id) const;
  // Null when `index` is outside 0..Count()-1.
  std::shared_ptr<Parameter> GetByIndex(int32_t index) const;
  int32_t Count() const;
  std::vector<std::shared_ptr<Parameter>> All() const;

 private:
  mutable std::mutex mu_;
  std::unordered_map<uint32_t, std::shared_ptr<Parameter>> params_;
  std::vector<uint32_t> order_;
};

}  // namespace tavrok::param
