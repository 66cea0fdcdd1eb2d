// Product registration and the shared class registry: the plug-in classes
// the factory offers, the vendor information it reports, and the answers to
// the factory's questions.
//
// [main-thread] Registration runs once at start-up, before the host reaches
// any entry point; the lists it publishes are read, never changed, later.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "framework/plugin/info.h"
#include "framework/plugin/processor.h"

namespace tavrok::component {

// What the factory tells the host about the vendor.
struct FactoryInfo {
  std::string vendor;
  std::string url;
  std::string email;

  bool Empty() const { return vendor.empty() && url.empty() && email.empty(); }
};

// The framework's own vendor information, reported until a product replaces it.
inline constexpr char kDefaultVendor[] = "Tavrok";
inline constexpr char kDefaultUrl[] = "https://tavrok.dev";
inline constexpr char kDefaultEmail[] = "plugins@tavrok.dev";

// A product: its name, vendor information and plug-in classes.
struct Product {
  std::string name;
  FactoryInfo info;
  std::vector<std::shared_ptr<plugin::Plugin>> plugins;

  // Publishes the vendor information (when not entirely empty) and the
  // classes. Fails with "%s: %w" (product name, RegisterClasses' error).
  base::Error Register() const;
  // Register, and on failure write the error to standard error and abort:
  // a module that cannot describe its classes must not start.
  void RegisterOrAbort() const;
};

// Validates the plug-ins, derives their class identifiers and publishes
// them as the factory's class list; a failed call leaves the previous list.
base::Error RegisterClasses(const std::vector<std::shared_ptr<plugin::Plugin>>& plugins);

// One registered class.
struct FactoryClass {
  std::shared_ptr<plugin::Plugin> plugin;
  std::array<uint8_t, 16> cid{};
  std::string name;
  std::string version;
  std::string vendor;
  std::string sub_categories;  // "Fx|Tools"
};

// The published class list, or null before registration. [thread-safe]
std::shared_ptr<const std::vector<FactoryClass>> PublishedClasses();
// The vendor information the factory reports. [thread-safe]
FactoryInfo GlobalFactoryInfo();

// Copies `text` into a buffer of `size` bytes: cut to at most size-1 bytes
// on a UTF-8 character boundary, the rest zero-filled. [thread-safe]
void CopyCutText(char* buffer, size_t size, const std::string& text);

}  // namespace tavrok::component
