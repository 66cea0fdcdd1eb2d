#include "base/error.h"

namespace base {

Error Error::New(std::string message) {
  return Error(std::make_shared<const Node>(Node{std::move(message), {}}));
}

Error Error::Wrap(std::string message, Error cause) {
  std::vector<Error> causes;
  if (cause) causes.push_back(std::move(cause));
  return Error(std::make_shared<const Node>(Node{std::move(message), std::move(causes)}));
}

Error Error::Wrap(std::string message, std::vector<Error> causes) {
  std::erase_if(causes, [](const Error& e) { return !e; });
  return Error(std::make_shared<const Node>(Node{std::move(message), std::move(causes)}));
}

Error Error::Join(const std::vector<Error>& errors) {
  std::vector<Error> present;
  std::string text;
  for (const Error& e : errors) {
    if (!e) continue;
    if (!present.empty()) text += '\n';
    text += e.Message();
    present.push_back(e);
  }
  if (present.empty()) return Error();
  return Error(std::make_shared<const Node>(Node{std::move(text), std::move(present)}));
}

const Error& Sentinel(std::string message) { return *new Error(Error::New(std::move(message))); }

const std::string& Error::Message() const {
  // Never destroyed: a late call during the process's exit still finds it.
  static const std::string& empty = *new std::string;
  return node_ ? node_->message : empty;
}

std::vector<Error> Error::Causes() const { return node_ ? node_->causes : std::vector<Error>{}; }

bool Error::Is(const Error& target) const {
  if (!node_ || !target.node_) return node_ == target.node_;
  if (node_ == target.node_) return true;
  for (const Error& cause : node_->causes) {
    if (cause.Is(target)) return true;
  }
  return false;
}

}  // namespace base
