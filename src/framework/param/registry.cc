/*
 * Looks parameters up by identifier through a map and by position through a list of identifiers.
 * Add fills both under one lock, and the getters hand out shared pointers, so a parameter stays
 * alive for its caller after the lock is released.
 */
#include "framework/param/registry.h"

#include <mutex>
#include <stdexcept>

#include "base/format.h"
#include "framework/param/errors.h"

namespace tavrok::param {

base::Error Registry::Add(std::span<const std::shared_ptr<Parameter>> parameters) {
  std::lock_guard lock(mu_);
  for (const std::shared_ptr<Parameter>& p : parameters) {
    if (!p) throw std::invalid_argument("param: registering a null parameter");
    // Each parameter is stored before the next is checked, so a repeat within the same call is
    // caught too.
    if (params_.contains(p->id)) return base::Errorf("%w: %d", err_duplicate_id, p->id);
    params_.emplace(p->id, p);
    order_.push_back(p->id);
  }
  return base::Error();
}

std::shared_ptr<Parameter> Registry::GetOk(uint32_t id) const {
  std::lock_guard lock(mu_);
  auto it = params_.find(id);
  return it == params_.end() ? nullptr : it->second;
}

std::optional<double> Registry::GetNormalized(uint32_t id) const {
  // GetOk locks and unlocks by itself; holding mu_ here as well would lock a non-recursive mutex
  // twice. The value is atomic and needs no lock.
  std::shared_ptr<Parameter> p = GetOk(id);
  if (!p) return std::nullopt;
  return p->GetNormalized();
}

std::shared_ptr<Parameter> Registry::GetByIndex(int32_t index) const {
  std::lock_guard lock(mu_);
  if (index < 0 || static_cast<size_t>(index) >= order_.size()) return nullptr;
  // Identifiers enter order_ only after params_, so at() finds them.
  return params_.at(order_[static_cast<size_t>(index)]);
}

int32_t Registry::Count() const {
  std::lock_guard lock(mu_);
  return static_cast<int32_t>(order_.size());
}

std::vector<std::shared_ptr<Parameter>> Registry::All() const {
  std::lock_guard lock(mu_);
  std::vector<std::shared_ptr<Parameter>> all;
  all.reserve(order_.size());
  for (uint32_t id : order_) all.push_back(params_.at(id));
  return all;
}

}  // namespace tavrok::param
