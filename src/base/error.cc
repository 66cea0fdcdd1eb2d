#include "base/error.h"

#include <new>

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

namespace {

// Sentinels live until the library that holds them is unloaded: a host may
// still test for them from its exit handlers, after the library's static
// destructors would have run; the list itself is a plain pointer, which
// needs no destructor.
struct SentinelLink {
  Error error;
  SentinelLink* next;
};
SentinelLink* sentinels = nullptr;

// Runs when the library is unloaded, or after every exit handler of the
// process: nothing can reach a sentinel afterwards. Freeing them keeps a host
// that loads and unloads the plug-in again and again from growing.
[[gnu::destructor]] void ReleaseSentinels() {
  while (sentinels != nullptr) {
    SentinelLink* next = sentinels->next;
    delete sentinels;
    sentinels = next;
  }
}

}  // namespace

// Sentinels are made during static initialisation, which runs on one thread.
const Error& Sentinel(std::string message) {
  sentinels = new SentinelLink{Error::New(std::move(message)), sentinels};
  return sentinels->error;
}

const std::string& Error::Message() const {
  // In static storage and never destroyed: a late call during the process's
  // exit still finds it, and nothing is left on the heap at unload.
  alignas(std::string) static unsigned char storage[sizeof(std::string)];
  static const std::string& empty = *new (storage) std::string;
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
