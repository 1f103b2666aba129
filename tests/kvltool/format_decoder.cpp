/*
 * Decodes a compound-file book into a text dump for tests. Run checks that the expected storages
 * and streams exist, takes the version and layout from the summary property set, and parses the
 * code file's directory into records keyed by (name, index). Walker then descends through Folder
 * tables from the root into the book, its documents, stories, paragraphs and runs, and prints
 * attribute pairs through Printer. A record's pieces are joined into one Stream and inflated when
 * its mode is 1, and Projects adds each numeric stream under the templates storage with its
 * inflated size and CRC-32. Structural faults throw Damage with an error number, which Decode
 * turns into an Outcome; LayoutOf and PiecesOf expose the directory's byte layout.
 */
#include "format_decoder.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string_view>

#include "kvl/filter_exception.h"
#include "kvl/ole_object.h"
#include "kvl/ole_storage.h"
#include "kvl/ole_storage_enumerator.h"
#include "kvl/ole_stream.h"

namespace format_decoder {

void Unit(std::string& out, char16_t unit, bool equalsToo) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  if (unit == u'\\' || unit == u'"') {
    out += '\\';
    out += static_cast<char>(unit);
  } else if (unit >= 0x20 && unit < 0x7F && !(equalsToo && unit == u'=')) {
    out += static_cast<char>(unit);
  } else {
    out += "\\u";
    // Shifts of 12, 8, 4 and 0 take the four nibbles, high first.
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(unit >> shift) & 0xF];
  }
}

// Same scheme for a byte, using \x and two hex digits: 0x0A becomes \x0A.
void Byte(std::string& out, unsigned char byte) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  if (byte == '\\' || byte == '"') {
    out += '\\';
    out += static_cast<char>(byte);
  } else if (byte >= 0x20 && byte < 0x7F) {
    out += static_cast<char>(byte);
  } else {
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
  }
}

std::string Escaped(std::u16string_view text, bool equalsToo) {
  std::string out;
  for (const char16_t unit : text) Unit(out, unit, equalsToo);
  return out;
}

std::string EscapedByte(unsigned char byte) {
  std::string out;
  Byte(out, byte);
  return out;
}

namespace {

// The error numbers of the container library (its streams, property sets and code file),
// as the format's description gives them.
constexpr int kVersion = 34000;
// kVersion is thrown for an unknown summary version, kDamage for any structural fault in the code
// file, and kPropertySet for a property set that runs past its end.
constexpr int kDamage = 34001;
constexpr int kPropertySet = 33010;
constexpr int kCutData = 44004;  // LZ_ErrorBuffer

// Thrown by Fail and caught in Decode and LayoutOf; the error number becomes the Outcome's.
struct Damage {
  int error;
  std::string what;
};

// Every check in the decoder reports through here, so the first fault found ends the decode.
[[noreturn]] void Fail(int error, std::string what) { throw Damage{error, std::move(what)}; }

// Little-endian loads with no bounds check of their own; the callers check the range first.
std::uint16_t Load16(const unsigned char* at) { return static_cast<std::uint16_t>(at[0] | at[1] << 8); }
std::uint32_t Load32(const unsigned char* at) {
  return std::uint32_t{at[0]} | std::uint32_t{at[1]} << 8 | std::uint32_t{at[2]} << 16 | std::uint32_t{at[3]} << 24;
}
const unsigned char* Bytes(const std::string& text, std::size_t at = 0) {
  return reinterpret_cast<const unsigned char*>(text.data()) + at;
}

// ---- The compound file, through the storage wrappers -----------------------

std::string ReadStream(kvl::OLEStream& stream) {
  std::string bytes;
  std::array<char, 4096> block;
  // Reads 4096 bytes at a time until a short read, which is taken as the end; a stream of exactly
  // 8192 bytes ends with a zero-length read.
  for (;;) {
    const std::uint32_t got = stream.GetData(block.data(), block.size());
    bytes.append(block.data(), got);
    if (got < block.size()) return bytes;
  }
}

// ---- Property set: the two version properties -----------------

// The low 16 bits of properties 3001 and 3000 (0 when absent).
std::pair<std::uint16_t, std::uint16_t> Versions(const std::string& set) {
  // Fails unless [at, at + length) lies inside the set; written as length > size - at so that no
  // sum can wrap.
  const auto need = [&](std::uint64_t at, std::uint64_t length) {
    if (at > set.size() || length > set.size() - at) Fail(kPropertySet, "property set cut short");
  };
  // 48 bytes reach the first section's offset, the 32-bit field at 44 in the set's header.
  need(0, 48);
  const std::uint64_t section = Load32(Bytes(set, 44));
  need(section, 8);
  // The section holds its size at +0 and the property count at +4, then count pairs of (id, offset
  // from the section start).
  const std::uint32_t count = Load32(Bytes(set, section + 4));
  // Each pair takes 8 bytes, so the count may not exceed what is left after the section's 8-byte
  // header; 40 bytes left allow 5.
  if (count > (set.size() - section - 8) / 8) Fail(kPropertySet, "property count beyond the set");
  std::map<std::int32_t, std::uint16_t> low;  // the last of an id wins
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint64_t pair = section + 8 + 8 * std::uint64_t{i};
    const auto id = static_cast<std::int32_t>(Load32(Bytes(set, pair)));
    const std::uint64_t at = section + Load32(Bytes(set, pair + 4));
    need(at, 4);
    const std::uint32_t type = Load32(Bytes(set, at));
    const std::uint64_t data = at + 4;
    std::optional<std::uint16_t> value;  // nullopt: carried, so no property of this id
    // For id 0 the 32-bit word at the entry is kept directly as the value instead of being read as
    // a type.
    if (id == 0) {
      value = static_cast<std::uint16_t>(type);
    } else {
      // Each known type is bounds-checked, so a short set fails here. Only the integer types give
      // a real value; the others record 0, which still replaces an earlier entry of the same id.
      switch (type) {
        case 2:   // short
        case 18:  // unsigned short
          need(data, 2);
          value = Load16(Bytes(set, data));
          break;
        case 3:   // long
        case 19:  // unsigned long
          need(data, 4);
          // Truncated to the low 16 bits: 0x00010002 reads as 2.
          value = static_cast<std::uint16_t>(Load32(Bytes(set, data)));
          break;
        case 4:  // float
          need(data, 4);
          value = 0;
          break;
        case 5:  // double
          need(data, 8);
          value = 0;
          break;
        case 11:  // bool
        case 16:  // char
          need(data, 1);
          value = 0;
          break;
        case 0:
          value = 0;
          break;
        case 30: {  // char string
          need(data, 4);
          need(data + 4, Load32(Bytes(set, data)));
          value = 0;
          break;
        }
        case 31: {  // wide string
          need(data, 4);
          // The length word is checked rounded down to an even count: 7 checks 6 bytes.
          need(data + 4, Load32(Bytes(set, data)) / 2 * 2);
          value = 0;
          break;
        }
        case 64:  // carried: file time
          need(data, 8);
          break;
        case 71:  // carried: clipboard data
          need(data, 4);
          need(data + 4, Load32(Bytes(set, data)));
          break;
        // Any other type is neither checked nor counted, just like a carried one.
        default:
          break;
      }
    }
    // A carried entry leaves any property of its id as it was.
    if (value) low[id] = *value;
  }
  // Absent ids read as 0, so a set without them gives version 0 and layout 0.
  const auto get = [&](std::int32_t id) -> std::uint16_t {
    const auto found = low.find(id);
    return found != low.end() ? found->second : 0;
  };
  // Version (3001) first and layout (3000) second, the order in which Run unpacks them.
  return {get(3001), get(3000)};
}

// ---- Code file --------------------------------------------------

std::uint32_t NameHash(std::string_view name) {
  // The first up to four bytes go little-endian into the top of the word: "ab" gives 0x62610000
  // and "abcd" gives 0x64636261. Each later byte XORs the top byte's high nibble into bits 4 to 7,
  // shifts left by 4 and adds itself: "abcde" gives 0x46362075.
  if (name.empty()) return 0;
  std::uint32_t h = 0;
  const std::size_t k = std::min<std::size_t>(4, name.size());
  for (std::size_t i = 0; i < k; ++i) h |= std::uint32_t{static_cast<unsigned char>(name[i])} << (8 * (4 - k + i));
  for (std::size_t i = 4; i < name.size(); ++i) {
    // Bytes past the fourth are sign-extended, so 0x80 adds 0xFFFFFF80.
    const auto c = static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(name[i])));
    h = ((h ^ ((h >> 24) & 0xF0)) << 4) + c;
  }
  return h;
}

// Unsigned byte order, a proper prefix first.
bool NameLess(std::string_view a, std::string_view b) {
  // memcmp compares as unsigned char, and on equal prefixes the shorter name sorts first: "ab" <
  // "abc" < "b". When either name is empty, memcmp is skipped.
  const std::size_t n = std::min(a.size(), b.size());
  const int order = n == 0 ? 0 : std::memcmp(a.data(), b.data(), n);
  return order != 0 ? order < 0 : a.size() < b.size();
}

// mode 0 is raw and mode 1 deflated; pieceList is the body offset of the stream's piece list.
struct Record {
  std::uint8_t mode;
  std::uint32_t pieceList;
};

using Key = std::pair<std::string, std::int32_t>;

// Parses the code file: an 8-byte header (record count, body end), a body of pieces and piece
// lists from offset 8 up to body end, then the directory past body end in one of two layouts.
// Every record lands in m_records keyed by (name, index).
class CodeFile {
 public:
  CodeFile(std::string bytes, bool oldLayout) : m_bytes(std::move(bytes)) {
    const std::uint64_t size = m_bytes.size();
    if (size < 8) Fail(kDamage, "header cut short");
    const std::uint32_t records = Load32(Bytes(m_bytes, 0));
    m_bodyEnd = Load32(Bytes(m_bytes, 4));
    // The body starts at 8, right after the header, so a body end below 8 would put the directory
    // inside the header.
    if (m_bodyEnd < 8 || m_bodyEnd > size) Fail(kDamage, "directory outside the stream");
    if (oldLayout) {
      ReadOld(records);
    } else {
      ReadNew(records);
    }
  }

  std::uint32_t BodyEnd() const { return m_bodyEnd; }
  const std::string& Data() const { return m_bytes; }
  const std::map<Key, Record>& Records() const { return m_records; }

  // The stream's pieces, first piece first, checked as a reader opens it:
  // each in the body, no two (nor the list) sharing a byte.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> Pieces(const Record& record) const {
    const std::uint64_t list = record.pieceList;
    // The list is a 32-bit count followed by count (offset, length) pairs of 8 bytes each, and all
    // of it must lie inside [8, body end).
    if (list < 8 || list + 4 > m_bodyEnd) Fail(kDamage, "piece list outside the body");
    const std::uint32_t count = Load32(Bytes(m_bytes, list));
    // Division bounds the count without overflow: with 20 bytes after the count word, at most 2
    // pairs fit.
    if (count > (m_bodyEnd - list - 4) / 8) Fail(kDamage, "piece list runs past the body");
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pieces;  // as listed: last first
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint32_t offset = Load32(Bytes(m_bytes, list + 4 + 8 * i));
      const std::uint32_t length = Load32(Bytes(m_bytes, list + 8 + 8 * i));
      // The 64-bit sum keeps offset + length from wrapping past body end.
      if (offset < 8 || std::uint64_t{offset} + length > m_bodyEnd) Fail(kDamage, "piece outside the body");
      pieces.emplace_back(offset, length);
    }
    // The list's own span joins the pieces, and empty pieces are left out since they hold no byte.
    // After sorting by start, any start before the previous end is an overlap: (8,10) then (15,4)
    // fails, while (8,10) then (18,4) passes.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> spans{{list, 4 + 8 * std::uint64_t{count}}};
    for (const auto& [offset, length] : pieces) {
      if (length > 0) spans.emplace_back(offset, length);
    }
    std::sort(spans.begin(), spans.end());
    for (std::size_t i = 1; i < spans.size(); ++i) {
      if (spans[i].first < spans[i - 1].first + spans[i - 1].second) Fail(kDamage, "pieces overlap");
    }
    // Returned in reading order, which Stream and LayoutOf take as given.
    std::reverse(pieces.begin(), pieces.end());
    return pieces;
  }

 private:
  void ReadNew(std::uint32_t records) {
    const std::uint64_t size = m_bytes.size();
    // Records are 13 bytes each right after body end (id 4, index 4, mode 1, piece list 4),
    // followed by a name count and entries of a 16-bit length, the name bytes and a 32-bit id;
    // together they must fill the stream exactly.
    const std::uint64_t namesAt = m_bodyEnd + 13 * std::uint64_t{records};
    if (namesAt + 4 > size) Fail(kDamage, "records or name count past the stream");
    const std::uint32_t count = Load32(Bytes(m_bytes, namesAt));
    std::map<std::uint32_t, std::string> nameOf;
    std::uint64_t at = namesAt + 4;
    std::string previous;
    std::uint32_t previousHash = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
      if (at + 2 > size) Fail(kDamage, "name table cut inside an entry");
      const std::uint16_t length = Load16(Bytes(m_bytes, at));
      if (at + 2 + length + 4 > size) Fail(kDamage, "name table cut inside an entry");
      std::string name = m_bytes.substr(at + 2, length);
      const std::uint32_t id = Load32(Bytes(m_bytes, at + 2 + length));
      const std::uint32_t hash = NameHash(name);
      // Names must come sorted by NameHash and, within one hash, strictly by NameLess, so a
      // repeated name also fails here.
      if (i > 0 && (hash < previousHash || (hash == previousHash && !NameLess(previous, name)))) {
        Fail(kDamage, "names out of order or twice");
      }
      // Each id names one string, and records refer to names only through these ids.
      if (!nameOf.emplace(id, name).second) Fail(kDamage, "an id named twice");
      previous = std::move(name);
      previousHash = hash;
      at += 2 + length + 4;
    }
    if (at != size) Fail(kDamage, "bytes after the name table");
    std::set<std::uint32_t> used;
    std::set<std::pair<std::uint32_t, std::int32_t>> keys;
    for (std::uint32_t i = 0; i < records; ++i) {
      // The namesAt check above already bounds the whole record region, so these reads stay inside
      // the stream.
      const unsigned char* record = Bytes(m_bytes, m_bodyEnd + 13 * std::uint64_t{i});
      const std::uint32_t id = Load32(record);
      const auto index = static_cast<std::int32_t>(Load32(record + 4));
      const std::uint8_t mode = record[8];
      if (mode > 1) Fail(kDamage, "a stream of an unknown mode");
      const auto name = nameOf.find(id);
      if (name == nameOf.end()) Fail(kDamage, "a record of an unnamed id");
      // A repeated (id, index) pair fails; since each id has one name, this also keeps the map's
      // keys unique.
      if (!keys.emplace(id, index).second) Fail(kDamage, "a key recorded twice");
      used.insert(id);
      m_records.emplace(Key{name->second, index}, Record{mode, Load32(record + 9)});
    }
    // Every named id must be used by at least one record.
    if (used.size() != nameOf.size()) Fail(kDamage, "a name no record uses");
  }

  // In the old layout the records follow body end directly, each a length byte, that many name
  // bytes, then 9 bytes of index (4), mode (1) and piece list (4). Names are inline, so no hash
  // order applies.
  void ReadOld(std::uint32_t records) {
    const std::uint64_t size = m_bytes.size();
    std::uint64_t at = m_bodyEnd;
    for (std::uint32_t i = 0; i < records; ++i) {
      if (at + 1 > size) Fail(kDamage, "old record cut short");
      const std::uint8_t length = Bytes(m_bytes, at)[0];
      if (at + 1 + length + 9 > size) Fail(kDamage, "old record cut short");
      const unsigned char* fields = Bytes(m_bytes, at + 1 + length);
      if (fields[4] > 1) Fail(kDamage, "a stream of an unknown mode");
      Key key{m_bytes.substr(at + 1, length), static_cast<std::int32_t>(Load32(fields))};
      if (!m_records.emplace(std::move(key), Record{fields[4], Load32(fields + 5)}).second) {
        Fail(kDamage, "a key recorded twice");
      }
      at += 1 + length + 9;
    }
    if (at != size) Fail(kDamage, "bytes after the old records");
  }

  std::string m_bytes;
  std::uint32_t m_bodyEnd = 0;
  std::map<Key, Record> m_records;
};

// A stream being read: raw, or deflated with window bits 10 and fed from
// its pieces 512 bytes at a time, as the library reads them. A deflated
// stream whose pieces end before its data is damaged (34001) when more is
// asked.
class Stream {
 public:
  // The pieces are concatenated once, up front, into m_raw; both raw and deflated reads then draw
  // from that copy.
  Stream(const CodeFile& file, const Record& record) : m_mode(record.mode) {
    for (const auto& [offset, length] : file.Pieces(record)) m_raw.append(file.Data(), offset, length);
    if (m_mode == 1) {
      m_zlib = std::make_unique<z_stream>();
      std::memset(m_zlib.get(), 0, sizeof(z_stream));
      // Window bits 10 take a zlib-wrapped stream with at most a 1 KiB window; inflate rejects a
      // header that claims a larger window as a data error.
      if (inflateInit2(m_zlib.get(), 10) != Z_OK) Fail(44001, "zlib");
    }
  }
  ~Stream() {
    if (m_zlib) inflateEnd(m_zlib.get());
  }
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  // Up to `length` bytes; fewer at the end.
  std::uint32_t Read(void* buffer, std::uint32_t length) {
    if (m_mode != 1) return ReadRaw(buffer, length);
    // After Z_STREAM_END every read returns 0, even when raw bytes remain.
    if (length == 0 || m_ended) return 0;
    z_stream& z = *m_zlib;
    z.next_out = static_cast<Bytef*>(buffer);
    z.avail_out = length;
    while (z.avail_out > 0) {
      // Input is refilled in 512-byte slices; when the raw bytes are used up, the loop stops with
      // the output short.
      if (z.avail_in == 0) {
        const std::uint32_t got = ReadRaw(m_input.data(), m_input.size());
        z.next_in = m_input.data();
        z.avail_in = got;
        if (got == 0) break;
      }
      const int result = inflate(&z, Z_NO_FLUSH);
      if (result == Z_STREAM_END) {
        m_ended = true;
        break;
      }
      if (result == Z_NEED_DICT) Fail(44005, "deflated data need a dictionary");
      if (result == Z_DATA_ERROR) Fail(44006, "damaged deflated data");
      if (result == Z_MEM_ERROR) Fail(44001, "zlib memory");
      // Z_BUF_ERROR here means inflate could make no progress with the input it had.
      if (result == Z_BUF_ERROR) Fail(kCutData, "zlib buffer");
      if (result == Z_STREAM_ERROR) Fail(44003, "zlib stream");
    }
    const std::uint32_t got = length - z.avail_out;
    // Short output without the end marker means the pieces ran out mid-stream; a short read after
    // the end is the normal end.
    if (got < length && !m_ended) Fail(kDamage, "deflated data cut short");
    return got;
  }

 private:
  std::uint32_t ReadRaw(void* buffer, std::uint32_t length) {
    // Clamps to what remains, so past the end it copies nothing and returns 0.
    const std::uint32_t count = static_cast<std::uint32_t>(std::min<std::size_t>(length, m_raw.size() - m_at));
    std::memcpy(buffer, m_raw.data() + m_at, count);
    m_at += count;
    return count;
  }

  std::uint8_t m_mode;
  std::string m_raw;
  std::size_t m_at = 0;
  std::unique_ptr<z_stream> m_zlib;
  std::array<Bytef, 512> m_input{};
  bool m_ended = false;
};

// ---- Folders ----------------------------------------------------

constexpr char kSeparator = '\x01';
// A member's record name is its folder's prefix, then \x01 and the member's name; a folder's own
// table is the prefix followed by \x02 alone.
constexpr char kTableMarker = '\x02';

// Upper-case hex without padding: 26 gives "1A". Sub-folder prefixes are built from it.
std::string Hex(std::uint32_t id) {
  char text[16];
  std::snprintf(text, sizeof text, "%X", id);
  return text;
}

// A folder is a record-name prefix. The root's is empty, and a sub-folder's is its parent's plus
// \x01 plus its table id in hex, so an entry with id 3 in the root gives "\x013". The table,
// stored as record (prefix + \x02, 0), maps (name, index) keys to those ids.
class Folder {
 public:
  // Reads the folder's table; a folder without one is damaged.
  Folder(const CodeFile& file, std::string prefix) : m_file(&file), m_prefix(std::move(prefix)) {
    const auto record = file.Records().find({m_prefix + kTableMarker, 0});
    if (record == file.Records().end()) Fail(kDamage, "a folder without its table");
    Stream stream(file, record->second);
    std::string table;
    std::array<char, 256> part;
    // The table is read in 256-byte reads until a short one.
    for (;;) {
      const std::uint32_t got = stream.Read(part.data(), part.size());
      table.append(part.data(), got);
      if (got < part.size()) break;
    }
    std::size_t at = 0;
    const Key* previous = nullptr;
    std::vector<bool> ids;
    std::vector<std::uint32_t> allIds;
    while (at < table.size()) {
      if (table.size() - at < 4) Fail(kDamage, "table cut inside an entry");
      // An entry is a 32-bit length L, then L name bytes (the last dropped and the name cut at its
      // first NUL), a 32-bit index and a 32-bit id, so each entry takes L + 12 bytes.
      const std::uint32_t length = Load32(Bytes(table, at));
      // L must be at least 1 for the name length L - 1 and at most 64 KiB, and the index and id
      // words must still fit in the table.
      if (length == 0 || length > 0x10000 || table.size() - at - 4 < std::uint64_t{length} + 8) {
        Fail(kDamage, "table entry of a bad length or cut");
      }
      std::string name = table.substr(at + 4, length - 1);
      name.resize(std::min(name.find('\0'), name.size()));
      const auto index = static_cast<std::int32_t>(Load32(Bytes(table, at + 4 + length)));
      const std::uint32_t id = Load32(Bytes(table, at + 8 + length));
      Key key{std::move(name), index};
      // Keys must strictly increase, by name under NameLess and then by index, which also refuses
      // a repeated key.
      if (previous != nullptr &&
          !(NameLess(previous->first, key.first) || (previous->first == key.first && previous->second < key.second))) {
        Fail(kDamage, "table keys out of order or twice");
      }
      const auto [where, added] = m_table.emplace(std::move(key), id);
      // Points into the map node, which stays valid while more keys are inserted.
      previous = &where->first;
      allIds.push_back(id);
      at += 4 + length + 8;
    }
    // The ids must be a permutation of 0 to n-1: with 3 entries, {2, 0, 1} passes, while {0, 0, 1}
    // and {0, 1, 3} fail.
    ids.assign(allIds.size(), false);
    for (const std::uint32_t id : allIds) {
      if (id >= allIds.size() || ids[id]) Fail(kDamage, "table ids out of range or twice");
      ids[id] = true;
    }
  }

  // The sub-folder (name, index); nullopt when the table lacks it.
  std::optional<Folder> Sub(const std::string& name, std::int32_t index) const {
    const auto found = m_table.find({name, index});
    if (found == m_table.end()) return std::nullopt;
    // Building the Folder reads its table at once, so a listed sub-folder without a table throws
    // instead of returning nullopt.
    return Folder(*m_file, m_prefix + kSeparator + Hex(found->second));
  }

  // The record of the stream (name, index); null when absent.
  const Record* Find(const std::string& name, std::int32_t index) const {
    const auto found = m_file->Records().find({m_prefix + kSeparator + name, index});
    return found != m_file->Records().end() ? &found->second : nullptr;
  }

  // The stream (name, index) of the folder; null when absent.
  std::unique_ptr<Stream> Open(const std::string& name, std::int32_t index) const {
    // The Stream checks the pieces when it is built, so opening a damaged record throws here.
    const auto found = m_file->Records().find({m_prefix + kSeparator + name, index});
    if (found == m_file->Records().end()) return nullptr;
    return std::make_unique<Stream>(*m_file, found->second);
  }

 private:
  const CodeFile* m_file;
  std::string m_prefix;
  std::map<Key, std::uint32_t> m_table;
};

// ---- Typed fields and bundles -------------------------------------

enum FieldType : std::uint16_t { kLong = 6, kWideString = 11, kChar = 2, kUShort = 5 };

// A typed field of the type asked for; null when absent, unreadable or of
// another type.
std::unique_ptr<Stream> OpenField(const Folder& folder, const std::string& name, FieldType type) {
  // A typed field is the index 0 stream of the name, starting with a 16-bit type code; the stream
  // is returned positioned just after that code.
  std::unique_ptr<Stream> stream = folder.Open(name, 0);
  if (!stream) return nullptr;
  unsigned char code[2];
  if (stream->Read(code, 2) != 2) return nullptr;
  if (Load16(code) != type) return nullptr;
  return stream;
}

// A short read returns false and leaves value as it was.
bool ReadLong(Stream& stream, std::int32_t& value) {
  unsigned char bytes[4];
  if (stream.Read(bytes, 4) != 4) return false;
  value = static_cast<std::int32_t>(Load32(bytes));
  return true;
}

// A 16-bit unit count, then that many little-endian units, read at most 256 units (512 bytes) at a
// time: 300 units are read as 256, then 44.
bool ReadWide(Stream& stream, std::u16string& text) {
  text.clear();
  unsigned char length[2];
  if (stream.Read(length, 2) != 2) return false;
  std::array<unsigned char, 512> part;
  for (std::uint32_t left = Load16(length); left > 0;) {
    const std::uint32_t units = std::min<std::uint32_t>(left, 256);
    if (stream.Read(part.data(), 2 * units) != 2 * units) return false;
    for (std::uint32_t i = 0; i < units; ++i) text.push_back(static_cast<char16_t>(Load16(part.data() + 2 * i)));
    left -= units;
  }
  return true;
}

struct Column {
  const char* name;
  FieldType type;
};

// A bundle: the sub-folder's columns present and of their type, in field
// order; absent without its first (key) column.
class Bundle {
 public:
  // A missing column, or one of another type, is dropped, except the first, whose absence makes
  // the whole bundle absent. Each kept column remembers its position, so Next fills the right
  // slot.
  static std::optional<Bundle> Open(const Folder& folder, const std::string& name, std::vector<Column> columns) {
    const std::optional<Folder> sub = folder.Sub(name, 0);
    if (!sub) return std::nullopt;
    Bundle bundle;
    for (std::size_t i = 0; i < columns.size(); ++i) {
      std::unique_ptr<Stream> stream = OpenField(*sub, columns[i].name, columns[i].type);
      if (stream) {
        bundle.m_columns.emplace_back(i, std::move(stream));
      } else if (i == 0) {
        return std::nullopt;
      }
    }
    return bundle;
  }

  // The next record's long fields, those of left-out columns unchanged;
  // false after the last.
  bool Next(std::vector<std::int32_t>& fields) {
    // fields needs one slot per column position; only the slots of kept columns are written.
    return NextRecord([&](std::size_t index, Stream& stream) { return ReadLong(stream, fields[index]); });
  }
  // The next record of a pool: (id, text).
  bool Next(std::int32_t& id, std::u16string& text) {
    // Position 0 is the id column; any other kept column is the text.
    return NextRecord([&](std::size_t index, Stream& stream) {
      return index == 0 ? ReadLong(stream, id) : ReadWide(stream, text);
    });
  }

 private:
  // The records end with the key column; a column present that ends
  // before it or goes on past it is damage.
  template <typename Read>
  bool NextRecord(const Read& read) {
    // Reads one value from each kept column in order. The first column's failure marks the end,
    // and every other column must then be at its end too: with 3 ids but only 2 texts, the third
    // record fails on the text column and throws.
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
      if (read(m_columns[i].first, *m_columns[i].second)) continue;
      if (i != 0) Fail(kDamage, "a bundle's column ends before its key column");
      for (std::size_t j = 1; j < m_columns.size(); ++j) {
        if (read(m_columns[j].first, *m_columns[j].second)) Fail(kDamage, "a bundle's column goes on past its key column");
      }
      return false;
    }
    return true;
  }

  std::vector<std::pair<std::size_t, std::unique_ptr<Stream>>> m_columns;
};

// ---- String pool and attribute sets ------------------------------

class Pool {
 public:
  // Restores "StringsMap{}": each text once, under the ids 0 to n - 1.
  explicit Pool(const Folder& book) {
    // A book without this bundle has an empty pool, and every text then enters through Intern.
    std::optional<Bundle> bundle = Bundle::Open(book, "StringsMap{}", {{"m_Ref", kLong}, {"m_String", kWideString}});
    if (!bundle) return;
    std::int32_t id = -1;
    std::u16string text;
    std::vector<std::int32_t> ids;
    while (bundle->Next(id, text)) {
      // The text is cut at its first NUL before it is keyed, so texts that differ only after a NUL
      // count as a repeat.
      text.resize(std::min(text.find(u'\0'), text.size()));
      if (!m_ids.emplace(text, id).second) Fail(kDamage, "a pool text twice");
      ids.push_back(id);
    }
    std::vector<bool> seen(ids.size());
    // Ids must be 0 to n-1, each once: {1, 0} passes, while {0, 2} fails.
    for (const std::int32_t each : ids) {
      if (each < 0 || static_cast<std::size_t>(each) >= ids.size() || seen[each])
        Fail(kDamage, "pool ids not 0 to n-1");
      seen[each] = true;
    }
    for (const auto& [stored, storedId] : m_ids) m_texts.emplace(storedId, stored);
    // Later texts are numbered after the stored ones: with 5 stored, the next one gets id 5.
    m_next = static_cast<std::int32_t>(ids.size());
  }

  // Returns the id of a text already present, or assigns m_next; the default attributes enter the
  // pool this way.
  std::int32_t Intern(const std::u16string& text) {
    const auto [where, added] = m_ids.emplace(text, m_next);
    if (added) m_texts.emplace(m_next++, text);
    return where->second;
  }
  const std::u16string* Text(std::int32_t id) const {
    const auto found = m_texts.find(id);
    return found != m_texts.end() ? &found->second : nullptr;
  }
  std::int32_t Find(const std::u16string& text) const {
    const auto found = m_ids.find(text);
    return found != m_ids.end() ? found->second : -1;
  }
  // In id order.
  const std::map<std::int32_t, std::u16string>& Texts() const { return m_texts; }

 private:
  std::map<std::u16string, std::int32_t> m_ids;
  std::map<std::int32_t, std::u16string> m_texts;
  std::int32_t m_next = 0;
};

// pairs holds pool ids, and base links to the enclosing level's set, which Visible follows; stored
// records whether an Attrs{} bundle was present.
struct Attrs {
  std::map<std::int32_t, std::int32_t> pairs;  // name id to value id
  const Attrs* base = nullptr;
  bool stored = false;
};

// Restores "Attrs{}" of a folder over `attrs`; every id must be in the pool.
void LoadAttrs(const Folder& folder, const Pool& pool, Attrs& attrs) {
  // A later record with the same name id replaces an earlier one.
  std::optional<Bundle> bundle = Bundle::Open(folder, "Attrs{}", {{"m_NameRef", kLong}, {"m_ValueRef", kLong}});
  if (!bundle) return;
  attrs.stored = true;
  // A record whose value column was dropped keeps -1 here, which no pool id matches, so the check
  // below fails.
  std::vector<std::int32_t> record{-1, -1};
  while (bundle->Next(record)) attrs.pairs[record[0]] = record[1];
  for (const auto& [name, value] : attrs.pairs) {
    if (pool.Text(name) == nullptr || pool.Text(value) == nullptr) Fail(kDamage, "an attribute id the pool lacks");
  }
}

// Every name visible from a set with its value, the nearest set winning.
std::map<std::u16string, std::u16string> Visible(const Attrs& attrs, const Pool& pool) {
  std::map<std::int32_t, std::int32_t> byId;
  // emplace keeps the first value seen and the walk starts at the nearest set, so a child's value
  // hides its base's.
  for (const Attrs* set = &attrs; set != nullptr; set = set->base) {
    for (const auto& [name, value] : set->pairs) byId.emplace(name, value);
  }
  std::map<std::u16string, std::u16string> out;
  // The texts are taken without a check, relying on LoadAttrs and Intern having put every id in
  // the pool.
  for (const auto& [name, value] : byId) out.emplace(*pool.Text(name), *pool.Text(value));
  return out;
}

std::map<std::u16string, std::u16string> Own(const Attrs& attrs, const Pool& pool) {
  std::map<std::u16string, std::u16string> out;
  for (const auto& [name, value] : attrs.pairs) out.emplace(*pool.Text(name), *pool.Text(value));
  return out;
}

// The default attributes, in their order.
constexpr std::array<std::pair<const char16_t*, const char16_t*>, 18> kDefaults{{
    {u"source_data_type", u"unknown"},
    {u"field_id", u"-1"},
    {u"index_id", u"-1"},
    {u"table_id", u"-1"},
    {u"row_id", u"-1"},
    {u"cell_id", u"-1"},
    {u"cell_width", u"-1"},
    {u"listlevel", u"0"},
    {u"codepage", u"0xFFFF"},
    {u"direction", u"left-to-right"},
    {u"bold", u"off"},
    {u"italic", u"off"},
    {u"outline", u"off"},
    {u"overline", u"off"},
    {u"strike", u"off"},
    {u"shadow", u"off"},
    {u"hidden", u"off"},
    {u"variable_name", u""},
}};

// ---- The dump's text (kvl dump --help) -------------------------------------------


// ---- The walk --------------------------------------------------------------------

class Printer {
 public:
  // Holds a reference to the options, which must outlive the Printer.
  explicit Printer(const Options& options) : m_options(options) {}

  void Line(const std::string& text) {
    // Two spaces per open level.
    m_text.append(2 * m_depth, ' ');
    m_text += text;
    m_text += '\n';
  }
  void Open(const std::string& text) {
    Line(text);
    ++m_depth;
  }
  // Each Open in the walk is paired with exactly one Close.
  void Close() { --m_depth; }

  // Own pairs, then (when asked) the inherited ones.
  void Pairs(const std::map<std::u16string, std::u16string>& own, const Attrs* visibleFrom, const Pool& pool) {
    for (const auto& [name, value] : own) Line(Escaped(name, true) + "=" + Escaped(value));
    // Inherited pairs are printed only for a non-null set with the inherited option on, marked
    // with ^; a name the node sets itself is not printed twice.
    if (visibleFrom == nullptr || !m_options.inherited) return;
    for (const auto& [name, value] : Visible(*visibleFrom, pool)) {
      if (!own.contains(name)) Line("^" + Escaped(name, true) + "=" + Escaped(value));
    }
  }
  // What the import answers for a node: every pool text it gives a value.
  void Effective(const Attrs& attrs, const Pool& pool) {
    // Prints the whole inherited view with an "a " prefix and makes no difference between own and
    // inherited pairs.
    const auto visible = Visible(attrs, pool);
    for (const auto& [name, value] : visible) Line("a " + Escaped(name, true) + "=" + Escaped(value));
  }

  std::string& Text() { return m_text; }

 private:
  const Options& m_options;
  std::string m_text;
  std::size_t m_depth = 0;
};

class Walker {
 public:
  Walker(const CodeFile& file, const Options& options) : m_file(file), m_options(options), m_out(options) {}

  // False when the code file holds no book.
  bool Book() {
    // The root's table is read first; a root without Book/ gives the "no book" outcome, not
    // damage.
    const Folder root(m_file, "");
    const std::optional<Folder> book = root.Sub("Book/", 0);
    if (!book) return false;
    // m_pool points at this local, so it is valid only while Book runs.
    Pool pool(*book);
    m_pool = &pool;
    // ObjectsPool/ is opened only so that its table gets read; a damaged one therefore fails the
    // dump.
    book->Sub("ObjectsPool/", 0);
    Attrs bookAttrs;
    // The defaults are interned after the stored texts, so their ids follow them when they are
    // new.
    for (const auto& [name, value] : kDefaults) bookAttrs.pairs[pool.Intern(name)] = pool.Intern(value);
    Attrs stored;
    LoadAttrs(*book, pool, stored);
    // Stored pairs override the defaults by name id; stored itself keeps only the stored pairs,
    // which the dump prints as the book's own.
    for (const auto& [name, value] : stored.pairs) bookAttrs.pairs[name] = value;

    const std::optional<Folder> documentsFolder = book->Sub("DocumentsSet/", 0);
    Attrs documents;
    if (documentsFolder) {
      LoadAttrs(*documentsFolder, pool, documents);
      // The documents set inherits from the book's defaults plus its stored pairs.
      documents.base = &bookAttrs;
    }
    if (m_options.importOnly) {
      m_out.Open("book");
      // In import mode the book line shows the deepest set available: the documents set when
      // present, otherwise the book's.
      m_out.Effective(documentsFolder ? documents : bookAttrs, pool);
    } else {
      m_out.Open("book");
      // The book's own pairs are the stored ones; the defaults appear only as inherited ^ lines,
      // and only when asked.
      m_out.Pairs(Own(stored, pool), &bookAttrs, pool);
    }
    if (documentsFolder) {
      if (!m_options.importOnly) {
        m_out.Open("documents");
        m_out.Pairs(Own(documents, pool), nullptr, pool);
      }
      // Elements are probed by index from 0 up to the first missing one, so a gap ends the list.
      for (std::int32_t d = 0;; ++d) {
        const std::optional<Folder> element = documentsFolder->Sub("Document[]/", d);
        if (!element) break;
        Document(d, *element, documents);
      }
      if (!m_options.importOnly) m_out.Close();
    }
    m_out.Close();
    return true;
  }

  std::string& Text() { return m_out.Text(); }
  const Pool& ThePool() const { return *m_pool; }

 private:
  // Each level loads its own Attrs with base set to its parent's, so the chain reaches up to the
  // book for Visible.
  void Document(std::int32_t index, const Folder& folder, const Attrs& base) {
    Attrs attrs;
    LoadAttrs(folder, *m_pool, attrs);
    attrs.base = &base;
    const std::optional<Folder> storiesFolder = folder.Sub("StoriesSet/", 0);
    Attrs stories;
    if (storiesFolder) {
      LoadAttrs(*storiesFolder, *m_pool, stories);
      stories.base = &attrs;
    }
    m_out.Open("document " + std::to_string(index));
    if (m_options.importOnly) {
      m_out.Effective(storiesFolder ? stories : attrs, *m_pool);
    } else {
      m_out.Pairs(Own(attrs, *m_pool), &attrs, *m_pool);
      // Styles are dumped only outside import mode.
      if (const std::optional<Folder> styles = folder.Sub("StylesSet/", 0)) Styles(*styles);
    }
    if (storiesFolder) {
      if (!m_options.importOnly) {
        m_out.Open("stories");
        m_out.Pairs(Own(stories, *m_pool), nullptr, *m_pool);
      }
      for (std::int32_t s = 0;; ++s) {
        const std::optional<Folder> element = storiesFolder->Sub("Story[]/", s);
        if (!element) break;
        Story(s, *element, stories);
      }
      if (!m_options.importOnly) m_out.Close();
    }
    m_out.Close();
  }

  void Styles(const Folder& folder) {
    Attrs attrs;
    LoadAttrs(folder, *m_pool, attrs);
    m_out.Open("styles");
    m_out.Pairs(Own(attrs, *m_pool), nullptr, *m_pool);
    for (std::int32_t s = 0;; ++s) {
      const std::optional<Folder> element = folder.Sub("StyleInfo[]/", s);
      if (!element) break;
      // A style ref reads as -1 when it is absent or empty.
      const std::int32_t thisRef = StyleRef(*element, "ThisStyleRef");
      const std::int32_t baseRef = StyleRef(*element, "BaseStyleRef");
      Attrs style;
      LoadAttrs(*element, *m_pool, style);
      m_out.Open("style " + std::to_string(s) + " this=" + std::to_string(thisRef) +
                 " base=" + std::to_string(baseRef));
      m_out.Pairs(Own(style, *m_pool), nullptr, *m_pool);
      m_out.Close();
    }
    m_out.Close();
  }

  void Story(std::int32_t index, const Folder& folder, const Attrs& base) {
    Attrs attrs;
    LoadAttrs(folder, *m_pool, attrs);
    attrs.base = &base;
    const std::optional<Folder> parasFolder = folder.Sub("ParagraphsSet/", 0);
    Attrs paras;
    if (parasFolder) {
      LoadAttrs(*parasFolder, *m_pool, paras);
      paras.base = &attrs;
    }
    m_out.Open("story " + std::to_string(index));
    if (m_options.importOnly) {
      m_out.Effective(parasFolder ? paras : attrs, *m_pool);
    } else {
      m_out.Pairs(Own(attrs, *m_pool), &attrs, *m_pool);
    }
    if (parasFolder) {
      if (!m_options.importOnly) {
        m_out.Open("paragraphs");
        m_out.Pairs(Own(paras, *m_pool), nullptr, *m_pool);
      }
      for (std::int32_t p = 0;; ++p) {
        const std::optional<Folder> element = parasFolder->Sub("Paragraph[]/", p);
        if (!element) break;
        // Each paragraph's base is the paragraphs set, so the set's own pairs show as inherited.
        Paragraph(p, *element, paras);
      }
      if (!m_options.importOnly) m_out.Close();
    }
    m_out.Close();
  }

  void Paragraph(std::int32_t index, const Folder& folder, const Attrs& base) {
    const std::int32_t styleRef = StyleRef(folder, "StyleRef");
    Attrs attrs;
    LoadAttrs(folder, *m_pool, attrs);
    attrs.base = &base;
    if (m_options.importOnly) {
      m_out.Open("paragraph " + std::to_string(index));
      m_out.Effective(attrs, *m_pool);
    } else {
      m_out.Open("paragraph " + std::to_string(index) + " style=" + std::to_string(styleRef));
      m_out.Pairs(Own(attrs, *m_pool), &attrs, *m_pool);
    }
    for (std::int32_t r = 0;; ++r) {
      const std::optional<Folder> element = folder.Sub("TextRun[]/", r);
      if (!element) break;
      // A run's base is its paragraph's Attrs, since no set folder sits between them.
      Run(r, *element, attrs);
    }
    m_out.Close();
  }

  // The run's content, probed in the import's order.
  void Run(std::int32_t index, const Folder& folder, const Attrs& base) {
    Attrs attrs;
    LoadAttrs(folder, *m_pool, attrs);
    attrs.base = &base;
    const std::int32_t styleRef = StyleRef(folder, "StyleRef");
    enum Kind { kNone, kUnicodes, kMultibytes, kWide, kSpecial, kRefPoints, kPlaceHolders } kind = kNone;
    std::unique_ptr<Stream> text;
    std::optional<Bundle> records;
    // The first probe that succeeds decides the kind, so a run that holds both Multibytes and
    // Unicodes shows as Multibytes; WideMultibytes is tried last.
    if ((text = OpenField(folder, "!1:Multibytes", kChar))) {
      kind = kMultibytes;
    } else if ((text = OpenField(folder, "!1:Unicodes", kUShort))) {
      kind = kUnicodes;
    } else if ((records = Bundle::Open(folder, "!1:SpecialChars{}", {{"m_NameRef", kLong}, {"m_DataRef", kLong}}))) {
      kind = kSpecial;
    } else if ((records =
                    Bundle::Open(folder, "!1:RefPoints{}",
                                 {{"m_ObjectFolderID", kLong}, {"m_ObjectTypeRef", kLong}, {"m_RefTypeRef", kLong}}))) {
      kind = kRefPoints;
    } else if ((records = Bundle::Open(folder, "!1:PlaceHolders{}",
                                       {{"m_ObjectFolderID", kLong}, {"m_ObjectTypeRef", kLong}}))) {
      kind = kPlaceHolders;
    } else if ((text = OpenField(folder, "!1:WideMultibytes", kUShort))) {
      kind = kWide;
    }
    static constexpr const char* kNames[] = {"none",         "Unicodes",  "Multibytes",  "WideMultibytes",
                                             "SpecialChars", "RefPoints", "PlaceHolders"};
    // Import mode prints the kind's number and the full dump its name, both indexed by the enum's
    // value.
    static constexpr int kNumbers[] = {0, 1, 2, 3, 4, 5, 6};
    if (m_options.importOnly) {
      m_out.Open("run " + std::to_string(index) + " kind=" + std::to_string(kNumbers[kind]) +
                 " style=" + std::to_string(styleRef));
      m_out.Effective(attrs, *m_pool);
    } else {
      m_out.Open("run " + std::to_string(index) + " " + kNames[kind] + " style=" + std::to_string(styleRef));
      m_out.Pairs(Own(attrs, *m_pool), &attrs, *m_pool);
    }
    switch (kind) {
      case kUnicodes:
      case kWide:
        m_out.Line(std::string(kind == kUnicodes ? "text" : "wide") + " \"" + Units(*text) + "\"");
        break;
      case kMultibytes:
        m_out.Line("bytes \"" + Chars(*text) + "\"");
        break;
      case kSpecial:
        // The fields are reset to -1 before each record, so a dropped column prints as (none).
        for (std::vector<std::int32_t> r{-1, -1}; records->Next(r); r = {-1, -1}) {
          m_out.Line("special name=" + Ref(r[0]) + " data=" + Ref(r[1]));
        }
        break;
      case kRefPoints:
        // The object id prints as a number, 0 when its column is dropped; type and ref go through
        // the pool.
        for (std::vector<std::int32_t> r{0, -1, -1}; records->Next(r); r = {0, -1, -1}) {
          m_out.Line("refpoint object=" + std::to_string(r[0]) + " type=" + Ref(r[1]) + " ref=" + Ref(r[2]));
        }
        break;
      case kPlaceHolders:
        for (std::vector<std::int32_t> r{0, -1}; records->Next(r); r = {0, -1}) {
          m_out.Line("placeholder object=" + std::to_string(r[0]) + " type=" + Ref(r[1]));
        }
        break;
      case kNone:
        break;
    }
    m_out.Close();
  }

  // A long field's single value: -1 when it holds none, and when absent.
  std::int32_t StyleRef(const Folder& folder, const char* name) {
    std::unique_ptr<Stream> field = OpenField(folder, name, kLong);
    std::int32_t value = -1;
    // A field that is present but empty also gives -1.
    if (field && !ReadLong(*field, value)) value = -1;
    return value;
  }

  // A run's text, read as the import reads it: 1000 units at a time, each
  // as 1024 and 976 bytes.
  std::string Units(Stream& stream) {
    std::string out;
    std::array<unsigned char, 2000> buffer;
    for (;;) {
      std::uint32_t got = 0;
      // Each 2000-byte chunk is read as 1024 bytes, then 976. An odd trailing byte of a read is
      // dropped, and a short read ends the chunk: 2500 bytes give one full chunk, then 500 bytes,
      // or 250 units.
      for (const std::uint32_t part : {1024u, 976u}) {
        const std::uint32_t read = stream.Read(buffer.data() + got, part);
        got += read / 2 * 2;
        if (read < part) break;
      }
      for (std::uint32_t i = 0; i < got; i += 2) Unit(out, static_cast<char16_t>(Load16(buffer.data() + i)));
      if (got < 2000) return out;
    }
  }
  std::string Chars(Stream& stream) {
    std::string out;
    std::array<unsigned char, 1000> buffer;
    for (;;) {
      // 1000 bytes at a time until a short read, each byte escaped by Byte.
      const std::uint32_t got = stream.Read(buffer.data(), 1000);
      for (std::uint32_t i = 0; i < got; ++i) Byte(out, buffer[i]);
      if (got < 1000) return out;
    }
  }

  // A record's text: quoted, or "(none)" for -1; another id the pool
  // lacks is damage.
  std::string Ref(std::int32_t id) {
    if (id == -1) return "(none)";
    const std::u16string* text = m_pool->Text(id);
    if (text == nullptr) Fail(kDamage, "a record's id the pool lacks");
    return "\"" + Escaped(*text) + "\"";
  }

  const CodeFile& m_file;
  const Options& m_options;
  Printer m_out;
  const Pool* m_pool = nullptr;
};

// ---- Stored projects ------------------------------------------------

// A project's size and CRC-32: its stream inflated with window bits 15,
// taken 512 bytes at a time; data that end before the zlib stream does are
// cut (44004).
std::string Project(std::int32_t id, const std::string& stored) {
  // Window bits 15 take a zlib-wrapped stream with at most a 32 KiB window. The stored bytes are
  // fed 512 at a time into 1024-byte output blocks, and each block is counted and folded into the
  // CRC.
  z_stream z{};
  if (inflateInit2(&z, 15) != Z_OK) Fail(44001, "zlib");
  // inflateEnd runs as the deleter on every exit, including a throw.
  std::unique_ptr<z_stream, int (*)(z_stream*)> end(&z, inflateEnd);
  std::array<Bytef, 1024> out;
  std::size_t at = 0;
  bool ended = false;
  std::uint64_t bytes = 0;
  uLong crc = crc32(0L, Z_NULL, 0);
  while (!ended) {
    z.next_out = out.data();
    z.avail_out = out.size();
    while (z.avail_out > 0) {
      if (z.avail_in == 0) {
        const std::size_t got = std::min<std::size_t>(512, stored.size() - at);
        z.next_in = const_cast<Bytef*>(Bytes(stored, at));
        z.avail_in = static_cast<uInt>(got);
        at += got;
        // Input used up: leave with whatever output this block got.
        if (got == 0) break;
      }
      const int result = inflate(&z, Z_NO_FLUSH);
      if (result == Z_STREAM_END) {
        ended = true;
        break;
      }
      // Any result other than Z_OK or the end is damage; Z_NEED_DICT gets its own number.
      if (result != Z_OK) Fail(result == Z_NEED_DICT ? 44005 : 44006, "damaged project");
    }
    const std::size_t produced = out.size() - z.avail_out;
    // A block with no output means the input ran dry before the end marker; the cut-short check
    // below then reports it.
    if (produced == 0) break;
    crc = crc32(crc, out.data(), static_cast<uInt>(produced));
    bytes += produced;
  }
  if (!ended) Fail(kCutData, "project cut short");
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(crc));
  // A 1 MiB project stored as 2 prints "project 2 bytes=1048576 crc32=" followed by eight
  // lower-case hex digits.
  return "project " + std::to_string(id) + " bytes=" + std::to_string(bytes) + " crc32=" + hex + "\n";
}

// Numeric stream names become projects, printed in numeric order; storages and other names follow
// as "other" lines, in name order.
std::string Projects(const kvl::OLEStorage& file) {
  const kvl::OLEStorage privateData(file, u"MorvanePluginPrivateData", kvl::CD_OpenRead);
  const kvl::OLEStorage templates(privateData, u"DurnoExportTemplates", kvl::CD_OpenRead);
  std::vector<std::int32_t> ids;
  std::set<std::u16string> others;
  kvl::OLEStorageEnumerator items(templates);
  while (items.Next()) {
    const std::u16string name = items.ItemName();
    // A storage never counts as a project, even with a numeric name.
    const std::optional<std::int32_t> id = items.ItemIsStorage() ? std::nullopt : ProjectId(name);
    if (id) {
      ids.push_back(*id);
    } else {
      others.insert(name);
    }
  }
  std::sort(ids.begin(), ids.end());
  std::string out;
  for (const std::int32_t id : ids) {
    const std::string name = std::to_string(id);
    // The name is rebuilt from the id; it matches the stored name because ProjectId accepts only
    // the canonical decimal form.
    kvl::OLEStream stream(templates, std::u16string(name.begin(), name.end()).c_str(), kvl::CD_OpenRead);
    out += Project(id, ReadStream(stream));
  }
  for (const std::u16string& name : others) out += "other \"" + Escaped(name) + "\"\n";
  return out;
}

Outcome Run(const std::string& path, const Options& options) {
  // A missing part gives an outcome with error 0 and a reason rather than damage; only a broken
  // structure throws.
  if (!kvl::OLEObject::Exists(path.c_str())) return {true, 0, "no such file", {}};
  const kvl::OLEStorage file(path.c_str(), kvl::CD_OpenRead);
  if (!file.StorageExists(u"MorvaneTextAndCode")) return {true, 0, "no code file storage", {}};
  const kvl::OLEStorage text(file, u"MorvaneTextAndCode", kvl::CD_OpenRead);
  if (!text.StreamExists(u"MorvaneCodeFile") || !text.StreamExists(u"\u0005MorvaneSummaryInformation")) {
    return {true, 0, "no code file or summary", {}};
  }
  if (!file.StorageExists(u"MorvanePluginPrivateData")) return {true, 0, "no private data", {}};
  if (!kvl::OLEStorage(file, u"MorvanePluginPrivateData", kvl::CD_OpenRead).StorageExists(u"DurnoExportTemplates")) {
    return {true, 0, "no projects storage", {}};
  }
  kvl::OLEStream summaryStream(text, u"\u0005MorvaneSummaryInformation", kvl::CD_OpenRead);
  const auto [version, layout] = Versions(ReadStream(summaryStream));
  // Version 0 accepts any layout and version 1 accepts layouts 0 and 1; version 2, for one, fails.
  // Layout 0 selects the old directory.
  if (version > 1 || (version == 1 && layout > 1)) Fail(kVersion, "unknown version");
  kvl::OLEStream codeStream(text, u"MorvaneCodeFile", kvl::CD_OpenRead);
  const CodeFile code(ReadStream(codeStream), layout == 0);
  Walker walker(code, options);
  if (!walker.Book()) return {true, 0, "no book", {}};
  // The walk's text, followed by the projects listing.
  return {false, 0, {}, walker.Text() + Projects(file)};
}

}  // namespace

// Accepts only the canonical decimal form of an int32: "12" and "-5" pass, while "012", "+5", " 5"
// and "2147483648" fail. 11 units is the length of "-2147483648".
std::optional<std::int32_t> ProjectId(const std::u16string& name) {
  if (name.empty() || name.size() > 11) return std::nullopt;
  std::string narrow;
  for (const char16_t unit : name) {
    // A non-ASCII unit rules the name out before strtoll sees it.
    if (unit > 0x7F) return std::nullopt;
    narrow += static_cast<char>(unit);
  }
  char* end = nullptr;
  const long long value = std::strtoll(narrow.c_str(), &end, 10);
  if (end != narrow.c_str() + narrow.size() || value < INT32_MIN || value > INT32_MAX ||
      std::to_string(value) != narrow) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(value);
}

Outcome Decode(const std::string& path, const Options& options) {
  try {
    // Damage becomes an outcome with its error number and reason, and a FilterException from the
    // container library one with its Id; any other exception propagates.
    return Run(path, options);
  } catch (const Damage& damage) {
    return {true, damage.error, damage.what, {}};
  } catch (const kvl::FilterException& failure) {
    return {true, failure.Id(), "compound file", {}};
  }
}

std::optional<Layout> LayoutOf(const std::string& code) {
  try {
    // Parses with the new layout only, and any Damage gives nullopt.
    const CodeFile file(code, false);
    Layout layout;
    layout.directoryOffset = file.BodyEnd();
    for (const auto& [key, record] : file.Records()) {
      std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges = file.Pieces(record);
      const std::uint32_t count = static_cast<std::uint32_t>(ranges.size());
      // Each stream's ranges are its pieces in reading order, then its piece list's own span of 4
      // + 8 per piece: 2 pieces give a 20-byte span.
      ranges.emplace_back(record.pieceList, 4 + 8 * count);
      layout.streams.push_back(std::move(ranges));
    }
    return layout;
  } catch (const Damage&) {
    return std::nullopt;
  }
}

// Follows the folder steps from the root and returns nothing when a step is missing or the stream
// is absent; unlike LayoutOf, it lets Damage reach the caller.
std::vector<std::pair<std::uint32_t, std::uint32_t>> PiecesOf(const std::string& code, const Steps& folders,
                                                              const std::string& name) {
  const CodeFile file(code, false);
  std::optional<Folder> folder(Folder(file, ""));
  for (const auto& [step, index] : folders) {
    folder = folder->Sub(step, index);
    if (!folder) return {};
  }
  // Only index 0 of the final name is looked up.
  const Record* record = folder->Find(name, 0);
  return record != nullptr ? file.Pieces(*record) : std::vector<std::pair<std::uint32_t, std::uint32_t>>{};
}

}  // namespace format_decoder
