#include <string>

#include "kvl/mem_file.h"
#include "kvl/variant.h"
#include "storage_fuzz.h"

namespace storage_fuzz {

namespace {

// Enough values per input to reach every pair of types.
constexpr int kMaxValues = 64;

std::string Serialised(const kvl::Variant& value) {
  kvl::MemFile out;
  value >> out;
  return std::string(out.Data(), out.Size());
}

}  // namespace

void FuzzVariant(const std::uint8_t* data, std::size_t size) {
  kvl::MemFile in;
  in.PutData(data, static_cast<std::uint32_t>(size));
  in.Seek(0, kvl::SeekOrigin::Begin);
  kvl::Variant previous;
  for (int i = 0; i < kMaxValues; ++i) {
    kvl::Variant value;
    if (!(value << in)) return;
    kvl::Variant converted;
    value.ToInteger(converted);
    value.ToReal(converted);
    value.ToString(converted, true);
    value.ToString(converted, false);
    (void)(value == previous);
    (void)(value < previous);
    (void)(previous < value);

    // A value read must read back from its own serialisation unchanged.
    const std::string bytes = Serialised(value);
    kvl::MemFile back;
    back.PutData(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    back.Seek(0, kvl::SeekOrigin::Begin);
    kvl::Variant again;
    if (!(again << back) || Serialised(again) != bytes) __builtin_trap();
    previous = std::move(value);
  }
}

}  // namespace storage_fuzz
