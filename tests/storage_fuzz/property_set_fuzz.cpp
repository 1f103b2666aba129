#include <string>
#include <utility>

#include "fuzz_files.h"
#include "kvl/filter_exception.h"
#include "kvl/ole.h"
#include "kvl/property_set.h"
#include "storage_fuzz.h"

namespace storage_fuzz {

namespace {

constexpr const char16_t* kName = u"\u0005Fuzzed";

}  // namespace

void FuzzPropertySet(const std::uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  // A set read and written settles after one round: an entry without a
  // Variant type comes back as a plain empty property, and the second
  // round must then write exactly what the first did.
  std::string previous;
  for (int round = 0; round < 3; ++round) {
    {
      const kvl::OLEStorage file(InputPath().c_str(), kvl::CD_OpenCreate);
      kvl::OLEStream(file, kName, kvl::CD_OpenCreate).PutData(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    }
    kvl::PropertySet set(kName);
    try {
      set.Get(kvl::OLEStorage(InputPath().c_str(), kvl::CD_OpenRead));
    } catch (const kvl::FilterException&) {
      if (round == 0) return;
      __builtin_trap();
    }
    set.Put(kvl::OLEStorage(OutputPath().c_str(), kvl::CD_OpenCreate));
    kvl::OLEStream written(kvl::OLEStorage(OutputPath().c_str(), kvl::CD_OpenRead), kName, kvl::CD_OpenRead);
    previous = std::exchange(bytes, std::string(static_cast<std::size_t>(written.GetSize()), '\0'));
    written.GetData(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  }
  if (bytes != previous) __builtin_trap();
}

}  // namespace storage_fuzz
