// The factory's description of itself and of its classes, as plain values.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "vst3/abi/factory.h"

namespace vsthost {

namespace abi = tavrok::vst3::abi;

struct FactoryInfo {
  std::string vendor;
  std::string url;
  std::string email;
  int32_t flags = 0;
};

struct ClassInfo {
  abi::TUID cid{};
  int32_t cardinality = 0;
  std::string category;
  std::string name;
};

// [main-thread] The records are filled with a '?' pattern before the call,
// so fields the plug-in leaves unwritten show up in the texts.
base::Result<FactoryInfo> ReadFactoryInfo(abi::IPluginFactory* factory);
base::Result<std::vector<ClassInfo>> ReadClassInfos(abi::IPluginFactory* factory);

// The first class with that name, or null.
const ClassInfo* FindClass(const std::vector<ClassInfo>& classes, std::string_view name);

}  // namespace vsthost
