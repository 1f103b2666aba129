// The serialised form of an element: a kind byte (1 storage, 0 stream), the
// name as a u32 count of UTF-16 units with its NUL and the units; then a
// stream's u32 length and bytes, or a storage's 16-byte class id, its
// elements in enumeration order and the end mark 0xFF. Both directions walk
// without recursion: a file may nest storages deeply.
#include <algorithm>
#include <array>
#include <limits>
#include <string>
#include <vector>

#include "byte_order.h"
#include "kvl/ole_storage_enumerator.h"
#include "ole_handler.h"

namespace kvl {

namespace {

constexpr std::uint8_t kStreamKind = 0;
constexpr std::uint8_t kStorageKind = 1;
constexpr std::uint8_t kEndMark = 0xFF;
// Data moves through a buffer of this size.
constexpr std::uint32_t kBlock = 1024;
// Element names hold at most 31 units; the count includes the NUL.
constexpr std::uint32_t kMaxNameUnits = 32;
// Far deeper than any container nests (three levels), yet every level read
// holds a storage open, so input cannot make the walk hold thousands.
constexpr std::size_t kMaxDepth = 64;

void WriteHeader(OutStream& out, bool storage, const OLECHAR* name) {
  const std::u16string_view units(name);
  le::Put8(out, storage ? kStorageKind : kStreamKind);
  le::Put32(out, static_cast<std::uint32_t>(units.size() + 1));
  std::vector<unsigned char> bytes(2 * (units.size() + 1), 0);
  for (std::size_t i = 0; i < units.size(); ++i) le::Store16(bytes.data() + 2 * i, units[i]);
  out.PutData(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

void WriteStreamData(OLEStream stream, OutStream& out) {
  const std::uint64_t size = stream.GetSize();
  if (size > std::numeric_limits<std::uint32_t>::max()) OLEObject::Abort(STG_E_DOCFILETOOLARGE, stream.Name().c_str());
  le::Put32(out, static_cast<std::uint32_t>(size));
  std::array<char, kBlock> buffer;
  for (auto left = static_cast<std::uint32_t>(size); left > 0;) {
    const std::uint32_t piece = std::min(left, kBlock);
    if (stream.GetData(buffer.data(), piece) != piece) OLEObject::Abort(STG_E_READFAULT, stream.Name().c_str());
    out.PutData(buffer.data(), piece);
    left -= piece;
  }
}

enum class Header { Element, EndMark, Broken };

Header ReadHeader(InStream& in, bool& storage, std::u16string& name) {
  std::uint8_t kind = 0;
  if (!le::Get8(in, kind)) return Header::Broken;
  if (kind != kStreamKind && kind != kStorageKind) return Header::EndMark;
  storage = kind == kStorageKind;
  std::uint32_t units = 0;
  if (!le::Get32(in, units) || units == 0 || units > kMaxNameUnits) return Header::Broken;
  std::array<unsigned char, 2 * kMaxNameUnits> bytes;
  if (in.GetData(bytes.data(), 2 * units) != 2 * units) return Header::Broken;
  name.clear();
  for (std::uint32_t i = 0; i + 1 < units; ++i) name.push_back(static_cast<char16_t>(le::Load16(bytes.data() + 2 * i)));
  // The count includes exactly one NUL, at the end.
  if (le::Load16(bytes.data() + 2 * (units - 1)) != 0 || name.find(u'\0') != std::u16string::npos) return Header::Broken;
  return Header::Element;
}

// False when the length is cut short; data cut short cannot be saved.
bool ReadStreamData(InStream& in, OLEStream stream) {
  std::uint32_t size = 0;
  if (!le::Get32(in, size)) return false;
  std::array<char, kBlock> buffer;
  while (size > 0) {
    const std::uint32_t piece = std::min(size, kBlock);
    const std::uint32_t got = in.GetData(buffer.data(), piece);
    stream.PutData(buffer.data(), got);
    if (got != piece) OLEObject::Abort(STG_E_CANTSAVE, stream.Name().c_str());
    size -= piece;
  }
  return true;
}

}  // namespace

void OLEStorageEnumerator::operator>>(OutStream& out) const {
  if (!m_itemName) Abort(STG_E_INVALIDPOINTER, nullptr);
  WriteHeader(out, m_itemIsStorage, ItemName());
  if (!m_itemIsStorage) {
    WriteStreamData(OpenStream(CD_OpenRead), out);
    return;
  }
  const OLEStorage top = OpenStorage(CD_OpenRead);
  top.Stat().WriteClass(out);
  std::vector<OLEStorageEnumerator> levels;
  levels.emplace_back(top);
  while (!levels.empty()) {
    OLEStorageEnumerator& level = levels.back();
    if (!level.Next()) {
      le::Put8(out, kEndMark);
      levels.pop_back();
      continue;
    }
    WriteHeader(out, level.ItemIsStorage(), level.ItemName());
    if (!level.ItemIsStorage()) {
      WriteStreamData(level.OpenStream(CD_OpenRead), out);
      continue;
    }
    const OLEStorage child = level.OpenStorage(CD_OpenRead);
    child.Stat().WriteClass(out);
    levels.emplace_back(child);
  }
}

bool OLEStorageEnumerator::operator<<(InStream& in) {
  bool storage = false;
  std::u16string name;
  if (ReadHeader(in, storage, name) != Header::Element) return false;
  if (!storage) return ReadStreamData(in, OLEStream(m_storage, name.c_str(), CD_OpenCreate));

  std::vector<OLEStorage> levels{OLEStorage(m_storage, name.c_str(), CD_OpenCreate)};
  if (!levels.back().Stat().ReadClass(in)) return false;
  while (!levels.empty()) {
    switch (ReadHeader(in, storage, name)) {
      case Header::Broken: return false;
      case Header::EndMark: levels.pop_back(); continue;
      case Header::Element: break;
    }
    if (!storage) {
      if (!ReadStreamData(in, OLEStream(levels.back(), name.c_str(), CD_OpenCreate))) return false;
      continue;
    }
    if (levels.size() == kMaxDepth) return false;
    levels.push_back(OLEStorage(levels.back(), name.c_str(), CD_OpenCreate));
    if (!levels.back().Stat().ReadClass(in)) return false;
  }
  return true;
}

}  // namespace kvl
