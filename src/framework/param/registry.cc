#include "framework/param/registry.h"

#include <mutex>
#include <stdexcept>

#include "base/format.h"
#include "framework/param/errors.h"

namespace tavrok::param {

base::Error Registry::Add(std::span<const std::shared_ptr<Parameter>> parameters) {
  std::lock_guard lock(mu);
  for (const std::shared_ptr<Parameter>& p : parameters) {
    if (!p) throw std::invalid_argument("param: registering a null parameter");
    if (params.contains(p->ID)) return base::Errorf("%w: %d", ErrDuplicateID, p->ID);
    params.emplace(p->ID, p);
    order.push_back(p->ID);
  }
  return base::Error();
}

std::shared_ptr<Parameter> Registry::GetOK(uint32_t id) const {
  std::lock_guard lock(mu);
  auto it = params.find(id);
  return it == params.end() ? nullptr : it->second;
}

std::optional<double> Registry::GetNormalized(uint32_t id) const {
  std::shared_ptr<Parameter> p = GetOK(id);
  if (!p) return std::nullopt;
  return p->GetNormalized();
}

std::shared_ptr<Parameter> Registry::GetByIndex(int32_t index) const {
  std::lock_guard lock(mu);
  if (index < 0 || static_cast<size_t>(index) >= order.size()) return nullptr;
  return params.at(order[static_cast<size_t>(index)]);
}

int32_t Registry::Count() const {
  std::lock_guard lock(mu);
  return static_cast<int32_t>(order.size());
}

std::vector<std::shared_ptr<Parameter>> Registry::All() const {
  std::lock_guard lock(mu);
  std::vector<std::shared_ptr<Parameter>> all;
  all.reserve(order.size());
  for (uint32_t id : order) all.push_back(params.at(id));
  return all;
}

}  // namespace tavrok::param
