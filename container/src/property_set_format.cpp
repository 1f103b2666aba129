// The property-set stream (integers little-endian):
//   0  u16 byte order 0xFFFE, u16 format 0, u32 OS version 0x00020004,
//      16 bytes class id (zero), u32 section count 1
//   28 16 bytes format id, u32 section offset 48
//   48 the section: u32 size (from its beginning to the end of the last
//      value), u32 property count, per property u32 id and u32 value offset
//      from the section's beginning, then the values: u32 platform type and
//      its data, each padded with zeros to a multiple of 4. The value of
//      property 0 is one u32 without a type.
#include <algorithm>
#include <bit>
#include <limits>
#include <vector>

#include "byte_order.h"
#include "kvl/failure_report.h"
#include "kvl/mem_file.h"
#include "kvl/ole_stream.h"
#include "kvl/property_set.h"

namespace kvl {

namespace {

// Platform types of values.
enum PlatformType : std::uint32_t {
  // These numbers are the codes written in the stream for each value's type.
  kNone = 0,
  kShort = 2,
  kLong = 3,
  kFloat = 4,
  kDouble = 5,
  kBool = 11,
  kChar = 16,
  kUShort = 18,
  kULong = 19,
  kString = 30,
  kWideString = 31,
  kFileTime = 64,
  kClipboard = 71,
};

// 28 bytes: u16, u16, u32, a 16-byte class id and the u32 section count.
constexpr std::uint32_t kHeaderBytes = 28;
// One section entry: a 16-byte format id and its u32 offset.
constexpr std::uint32_t kSectionEntryBytes = 20;
// 48, where the only section starts.
constexpr std::uint32_t kSectionOffset = kHeaderBytes + kSectionEntryBytes;
constexpr std::uint32_t kFileTimeBytes = 8;

// Pairs a fixed-width platform type with its Variant type and its data width in bytes.
struct Scalar {
  PlatformType platform;
  VariantType variant;
  std::uint32_t bytes;
};

// Types missing here, such as strings, file times and clipboard data, take their own paths on
// write and read.
constexpr Scalar kScalars[] = {
    {kShort, VariantType::Short, 2},  {kLong, VariantType::Long, 4},     {kFloat, VariantType::Float, 4},
    {kDouble, VariantType::Double, 8}, {kBool, VariantType::Bool, 1},    {kChar, VariantType::Char, 1},
    {kUShort, VariantType::UShort, 2}, {kULong, VariantType::ULong, 4},
};

// A linear search over eight entries; null means the type is not a fixed-width scalar.
const Scalar* ScalarOf(std::uint32_t platform) {
  const auto found = std::find_if(std::begin(kScalars), std::end(kScalars),
                                  [&](const Scalar& s) { return s.platform == platform; });
  return found != std::end(kScalars) ? found : nullptr;
}

const Scalar* ScalarOf(VariantType variant) {
  const auto found = std::find_if(std::begin(kScalars), std::end(kScalars),
                                  [&](const Scalar& s) { return s.variant == variant; });
  return found != std::end(kScalars) ? found : nullptr;
}

void PadToFour(MemFile& out, std::uint32_t from) {
  static constexpr unsigned char kZeros[3]{};
  // Padding counts from the value's own start: a value begun at 10 and now ending at 17 is 7 bytes
  // long, so one zero follows.
  if (const std::uint32_t over = (out.Size() - from) % 4) out.PutData(kZeros, 4 - over);
}

// One value as it is written: its platform type and data, padded.
void WriteValue(MemFile& out, const Variant& value) {
  const std::uint32_t from = out.Size();
  // A Short becomes 4 bytes of type and 2 of data, then 2 zeros: 8 bytes in all.
  if (const Scalar* scalar = ScalarOf(value.Type())) {
    le::Put32(out, scalar->platform);
    value.PutValue(out, scalar->bytes);
  } else if (value.Type() == VariantType::CharArray || value.Type() == VariantType::WCharArray) {
    le::Put32(out, value.Type() == VariantType::CharArray ? kString : kWideString);
    le::Put32(out, value.ArraySize());
    value.PutValue(out, value.ArraySize());
  } else {
    // Any other Variant type is written as kNone with no data, so its value is not kept.
    le::Put32(out, kNone);
  }
  PadToFour(out, from);
}

void WriteCarried(MemFile& out, std::uint32_t platform, const Variant& value) {
  const std::uint32_t from = out.Size();
  le::Put32(out, platform);
  // A file time is 8 bytes with no length, and clipboard data has a u32 length first. Any other
  // carried type is written as its type alone.
  if (platform == kFileTime) {
    value.PutValue(out, kFileTimeBytes);
  } else if (platform == kClipboard) {
    const std::uint32_t length = value.IsArray() ? value.ArraySize() : value.TypeSize();
    le::Put32(out, length);
    value.PutValue(out, length);
  }
  PadToFour(out, from);
}

// Reads the property-set stream at checked positions: every read must lie
// inside the stream, else the set is damaged.
class SetReader {
 public:
  // The size is capped at 32 bits, so every checked position fits the u32 seeks below.
  SetReader(OLEStream& stream, const std::u16string& name)
      : m_stream(stream),
        m_name(name),
        m_size(static_cast<std::uint32_t>(std::min<std::uint64_t>(stream.GetSize(), std::numeric_limits<std::uint32_t>::max()))) {}

  void Need(std::uint64_t position, std::uint64_t length) const {
    // Written as length > size - position so that position + length cannot wrap: with size 100,
    // position 96 and length 8, the test 8 > 4 fails the read.
    if (position > m_size || length > m_size - position) Error(PS_ErrorFormat, m_name.c_str());
  }
  void SeekTo(std::uint64_t position) {
    Need(position, 0);
    // OLEStream::Seek takes Begin offsets as unsigned, so a position above the int32 range
    // survives the double cast.
    m_stream.Seek(static_cast<std::int32_t>(static_cast<std::uint32_t>(position)), SeekOrigin::Begin);
    m_position = position;
  }
  void Read(void* buffer, std::uint32_t length) {
    Need(m_position, length);
    // A zero-length read is skipped rather than sent to the stream.
    if (length > 0 && m_stream.GetData(buffer, length) != length) Error(PS_ErrorFormat, m_name.c_str());
    m_position += length;
  }
  std::uint32_t Read32() {
    unsigned char bytes[4];
    Read(bytes, 4);
    return le::Load32(bytes);
  }
  std::vector<unsigned char> ReadBytes(std::uint32_t length) {
    // Checked before the vector is made, so a damaged length fails instead of allocating more than
    // the stream holds.
    Need(m_position, length);
    std::vector<unsigned char> bytes(length);
    Read(bytes.data(), length);
    return bytes;
  }
  std::uint64_t Left() const { return m_size - m_position; }

 private:
  OLEStream& m_stream;
  // A reference: the name must outlive the reader, as PropertySet::m_name does in Get.
  const std::u16string& m_name;
  std::uint32_t m_size;
  std::uint64_t m_position = 0;
};

Variant ScalarValue(VariantType type, const unsigned char* bytes) {
  switch (type) {
    case VariantType::Bool: return Variant(bytes[0] != 0);
    case VariantType::Char: return Variant(static_cast<char>(bytes[0]));
    case VariantType::Short: return Variant(static_cast<std::int16_t>(le::Load16(bytes)));
    case VariantType::UShort: return Variant(le::Load16(bytes));
    case VariantType::Long: return Variant(static_cast<std::int32_t>(le::Load32(bytes)));
    case VariantType::ULong: return Variant(le::Load32(bytes));
    case VariantType::Float: return Variant(std::bit_cast<float>(le::Load32(bytes)));
    case VariantType::Double:
      // The low 32 bits come first in the stream.
      return Variant(std::bit_cast<double>(std::uint64_t{le::Load32(bytes)} | std::uint64_t{le::Load32(bytes + 4)} << 32));
    default: return Variant();
  }
}

Variant CharBytes(const std::vector<unsigned char>& bytes) {
  // The bytes become a char array of their exact count; no NUL is needed or added.
  return Variant(reinterpret_cast<const char*>(bytes.data()), static_cast<std::uint32_t>(bytes.size()));
}

}  // namespace

void PropertySet::Put(const OLEStorage& storage) const {
  // Entries carried for platform types without a Variant, and the rest.
  struct Carried {
    std::uint32_t id;
    std::uint32_t platform;
    Variant value;
  };
  std::vector<Carried> carried;
  std::vector<const Property*> plain;
  for (const Property& property : m_properties) {
    // Only a ULongArray under PS_CarrierId is unpacked; a property with that id and another type
    // is written like any other.
    if (property.ID() != PS_CarrierId || property.Value().Type() != VariantType::ULongArray) {
      plain.push_back(&property);
      continue;
    }
    const Variant& carrier = property.Value();
    MemFile bytes;
    // The carrier is unpacked as Get builds it: a u32 count, then for each entry its id, its
    // platform type and the serialized Variant.
    bytes.PutData(carrier.ArrayData(), carrier.ArraySize());
    bytes.Seek(0, SeekOrigin::Begin);
    std::uint32_t count = 0;
    // A carrier too short for what its count promises is a format error.
    if (!le::Get32(bytes, count)) Error(PS_ErrorFormat, m_name.c_str());
    for (std::uint32_t i = 0; i < count; ++i) {
      Carried entry{0, 0, {}};
      if (!le::Get32(bytes, entry.id) || !le::Get32(bytes, entry.platform) || !(entry.value << bytes)) {
        Error(PS_ErrorFormat, m_name.c_str());
      }
      carried.push_back(std::move(entry));
    }
  }

  // The carrier itself is not counted, because its entries stand in for it.
  const auto count = static_cast<std::uint32_t>(carried.size() + plain.size());
  MemFile values;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;  // id, value offset
  // The section begins with its size and count, 8 bytes, then 8 bytes per property: with 3
  // properties the first value sits 32 bytes into the section.
  const std::uint64_t valuesStart = 8 + 8 * std::uint64_t{count};
  // Offsets must fit a u32; a count too large to lay out is reported as an allocation failure.
  if (valuesStart > std::numeric_limits<std::uint32_t>::max()) throw std::bad_alloc();
  // Carried entries come first, then the plain properties in id order; the offset table follows
  // that same order.
  for (const Carried& entry : carried) {
    pairs.emplace_back(entry.id, static_cast<std::uint32_t>(valuesStart) + values.Size());
    WriteCarried(values, entry.platform, entry.value);
  }
  for (const Property* property : plain) {
    pairs.emplace_back(static_cast<std::uint32_t>(property->ID()), static_cast<std::uint32_t>(valuesStart) + values.Size());
    if (property->ID() == 0) {
      // Property 0 is one u32 without a type, as Get reads it back; its value is cut to 32 bits.
      le::Put32(values, static_cast<std::uint32_t>(property->Value().ExpandedInteger()));
    } else {
      WriteValue(values, property->Value());
    }
  }

  MemFile out;
  le::Put16(out, 0xFFFE);
  le::Put16(out, 0);
  le::Put32(out, 0x00020004);
  const std::array<unsigned char, 16> classId{};
  out.PutData(classId.data(), classId.size());
  le::Put32(out, 1);
  // The format id fills bytes 28 to 43, and the section offset 48 follows it.
  m_stat.Write(out);
  le::Put32(out, kSectionOffset);
  // The section size runs from the section's start to the end of the last value, the same sum used
  // for the offsets.
  le::Put32(out, static_cast<std::uint32_t>(valuesStart) + values.Size());
  le::Put32(out, count);
  for (const auto& [id, offset] : pairs) {
    le::Put32(out, id);
    le::Put32(out, offset);
  }
  out.PutData(values.Data(), values.Size());

  // The whole stream is built in memory first, so the stream is opened and written only after
  // every value has encoded.
  OLEStream stream(storage, m_name.c_str(), CD_OpenCreate);
  stream.PutData(out.Data(), out.Size());
}

void PropertySet::Get(const OLEStorage& storage) {
  OLEStream stream(storage, m_name.c_str(), CD_OpenRead);
  // Properties are dropped before any read, so a damaged stream leaves the set empty or partly
  // filled.
  m_properties.clear();
  SetReader in(stream, m_name);
  std::array<unsigned char, kHeaderBytes> header;
  // The header bytes are read only to step past them; their contents are not checked.
  in.Read(header.data(), header.size());
  PS_Stat::FormatID format;
  in.Read(format.data(), format.size());
  m_stat.SetFormat(format);
  // The offset comes from the one section entry that is read; no other section is looked at.
  const std::uint64_t section = in.Read32();

  in.SeekTo(section);
  in.Read32();  // the section's size: the stream's own size bounds every read
  const std::uint32_t count = in.Read32();
  // Each pair takes 8 bytes, so a count above what is left fails before the vector is sized: 40
  // bytes left allow at most 5 pairs.
  if (count > in.Left() / 8) Error(PS_ErrorFormat, m_name.c_str());
  std::vector<std::pair<std::int32_t, std::uint32_t>> pairs(count);
  for (auto& [id, offset] : pairs) {
    id = static_cast<std::int32_t>(in.Read32());
    offset = in.Read32();
  }

  MemFile carrier;
  std::uint32_t carriedCount = 0;
  // Builds the carrier as Put unpacks it: id, platform type, then the Variant's own serialized
  // form.
  const auto carry = [&](std::int32_t id, std::uint32_t platform, const Variant& value) {
    le::Put32(carrier, static_cast<std::uint32_t>(id));
    le::Put32(carrier, platform);
    value >> carrier;
    ++carriedCount;
  };
  for (const auto& [id, offset] : pairs) {
    // Offsets count from the section's start; the sum is 64-bit, and SeekTo checks it against the
    // stream.
    in.SeekTo(section + offset);
    const std::uint32_t platform = in.Read32();
    // For property 0, the u32 read as a type is the value itself.
    if (id == 0) {
      *this += Property(0, Variant(platform));
      continue;
    }
    if (const Scalar* scalar = ScalarOf(platform)) {
      // Eight zeroed bytes fit the widest scalar, a Double; narrower types read fewer.
      std::array<unsigned char, 8> bytes{};
      in.Read(bytes.data(), scalar->bytes);
      *this += Property(id, ScalarValue(scalar->variant, bytes.data()));
      continue;
    }
    switch (platform) {
      case kNone: *this += Property(id); break;
      // A byte count, then that many bytes.
      case kString: *this += Property(id, CharBytes(in.ReadBytes(in.Read32()))); break;
      case kWideString: {
        // The length is in bytes, and an odd count drops its last byte: 7 gives 3 units read from
        // 6 bytes.
        const std::uint32_t units = in.Read32() / 2;
        const std::vector<unsigned char> bytes = in.ReadBytes(2 * units);
        std::u16string wide(units, u'\0');
        for (std::uint32_t i = 0; i < units; ++i) wide[i] = le::Load16(bytes.data() + 2 * i);
        *this += Property(id, Variant(wide.data(), units));
        break;
      }
      // Types without a Variant are gathered into the carrier with their platform type, so Put can
      // write them back.
      case kFileTime: carry(id, kFileTime, CharBytes(in.ReadBytes(kFileTimeBytes))); break;
      case kClipboard: carry(id, kClipboard, CharBytes(in.ReadBytes(in.Read32()))); break;
      // Any other type is carried as kNone with no value, so its data is not kept.
      default: carry(id, kNone, Variant()); break;
    }
  }
  // With nothing carried, no carrier property is added.
  if (carriedCount == 0) return;

  // The count leads, and zeros fill the carrier to whole unsigned longs.
  MemFile bytes;
  le::Put32(bytes, carriedCount);
  bytes.PutData(carrier.Data(), carrier.Size());
  // Padding is 1 to 4 bytes: a carrier of 13 bytes gets 3, and one of 12 gets a whole zero unit to
  // reach 16.
  const std::uint32_t padding = 4 - bytes.Size() % 4;
  static constexpr unsigned char kZeros[4]{};
  bytes.PutData(kZeros, padding);
  std::vector<std::uint32_t> units(bytes.Size() / 4);
  // Each four bytes, read little-endian, become one unsigned long of the carrier.
  for (std::size_t i = 0; i < units.size(); ++i) units[i] = le::Load32(reinterpret_cast<const unsigned char*>(bytes.Data()) + 4 * i);
  *this += Property(PS_CarrierId, Variant(units.data(), static_cast<std::uint32_t>(units.size())));
}

}  // namespace kvl
