/*
 * Copies a factory's C records into C++ values, so that callers can inspect them without touching
 * the plug-in again. Both readers prefill a record, call the factory and convert the result, and
 * both stop at the first failing call. FindClass then searches the list by name.
 */
#include "vsthost/factory_info.h"

#include <cstring>

#include "base/format.h"
#include "vsthost/errors.h"
#include "vsthost/strings.h"

namespace vsthost {
namespace {

// Numeric fields show the pattern too: an untouched 32-bit field reads 0x3F3F3F3F, which is
// 1061109567.
constexpr int kUnwrittenPattern = '?';

}  // namespace

base::Result<FactoryInfo> ReadFactoryInfo(abi::IPluginFactory* factory) {
  if (factory == nullptr) return base::Error::Wrap("read factory info: no factory", kErrMisuse);
  abi::PFactoryInfo record;
  std::memset(&record, kUnwrittenPattern, sizeof record);
  if (base::Error err = CallError("getFactoryInfo", factory->vtbl->getFactoryInfo(factory, &record))) {
    return base::Errorf("read factory info: %w", err);
  }
  return FactoryInfo{FromFixedChars(record.vendor), FromFixedChars(record.url), FromFixedChars(record.email),
                     record.flags};
}

base::Result<std::vector<ClassInfo>> ReadClassInfos(abi::IPluginFactory* factory) {
  if (factory == nullptr) return base::Error::Wrap("read class infos: no factory", kErrMisuse);
  const int32_t count = factory->vtbl->countClasses(factory);
  std::vector<ClassInfo> classes;
  // A count of zero or below skips the loop and yields an empty list, not an error.
  for (int32_t i = 0; i < count; ++i) {
    abi::PClassInfo record;
    std::memset(&record, kUnwrittenPattern, sizeof record);
    const abi::tresult result = factory->vtbl->getClassInfo(factory, i, &record);
    if (base::Error err = CallError(base::Sprintf("getClassInfo(%d)", i), result)) {
      // One failing index discards the classes already read, so a caller gets the complete list or
      // none.
      return base::Errorf("read class infos: %w", err);
    }
    classes.push_back(
        {record.cid, record.cardinality, FromFixedChars(record.category), FromFixedChars(record.name)});
  }
  return classes;
}

const ClassInfo* FindClass(const std::vector<ClassInfo>& classes, std::string_view name) {
  for (const ClassInfo& info : classes) {
    // The pointer refers into the caller's vector and dangles once that vector is changed or
    // destroyed.
    if (info.name == name) return &info;
  }
  return nullptr;
}

}  // namespace vsthost
