/*
 * Turns a TrueType file held whole in memory into the lookups the face serves. Read keeps the
 * bytes, and Parse walks the table directory. ParseMetrics then fills per-glyph advances,
 * bearings, widths and outline offsets. ParseCharacterMap fills a character-to-glyph table
 * covering every char16_t. ParseMetrics must run before the map because the map rejects glyph ids
 * past the glyph count, and the cap-height fallback needs both. Table() and GlyphData() later
 * slice the same bytes, so bytes_ must stay as read.
 */
#include "model/TrueTypeFace.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

namespace xthost::model {
namespace {

// Big-endian reads inside a piece of the file; a read past its end gives 0
// and marks the reader failed, so a parse checks once after a group of reads.
class Reader {
 public:
  explicit Reader(std::string_view data) : data_(data) {}
  std::uint16_t U16(std::size_t at) {
    if (!Has(at, 2)) return 0;
    return static_cast<std::uint16_t>(Byte(at) << 8 | Byte(at + 1));
  }
  std::int16_t S16(std::size_t at) { return static_cast<std::int16_t>(U16(at)); }
  std::uint32_t U32(std::size_t at) {
    if (!Has(at, 4)) return 0;
    return static_cast<std::uint32_t>(Byte(at)) << 24 | static_cast<std::uint32_t>(Byte(at + 1)) << 16 |
           static_cast<std::uint32_t>(Byte(at + 2)) << 8 | Byte(at + 3);
  }
  bool Has(std::size_t at, std::size_t count) {
    // Comparing at with the size first keeps size - at from wrapping. For example, with a size of
    // 10, at 8 and count 4, the check fails because 4 > 2, and the reader is marked failed.
    if (at <= data_.size() && count <= data_.size() - at) return true;
    ok_ = false;
    return false;
  }
  bool Ok() const { return ok_; }
  std::size_t Size() const { return data_.size(); }

 private:
  unsigned Byte(std::size_t at) const { return static_cast<unsigned char>(data_[at]); }
  std::string_view data_;
  bool ok_ = true;
};

// Font units to thousandths of the em, cut toward zero as PDF writers do.
std::int32_t Thousandths(std::int32_t units, std::uint16_t unitsPerEm) {
  // Widening before multiplying avoids overflow: 1229 units at 2048 per em gives 600. Negative
  // values are cut toward zero, so -434 gives -211. Callers only use this after unitsPerEm_ has
  // been checked to be at least 16.
  return static_cast<std::int32_t>(std::int64_t{units} * 1000 / unitsPerEm);
}

}  // namespace

std::optional<TrueTypeFace> TrueTypeFace::Read(std::string bytes, std::string& error) {
  TrueTypeFace face;
  // The bytes move into the face before parsing because table entries and slices are offsets into
  // bytes_.
  face.bytes_ = std::move(bytes);
  if (!face.Parse(error)) return std::nullopt;
  return face;
}

std::optional<TrueTypeFace> TrueTypeFace::ReadFile(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) {
    error = "cannot open " + path;
    return std::nullopt;
  }
  // Read in one piece into a text of the file's size, then whatever the
  // file grew by since (a face is read whole: its glyphs go into the PDF).
  std::string bytes;
  // Opened at the end, tellg gives the size; -1 or 0 skips the bulk read and leaves everything to
  // the stream copy below.
  const std::streamoff size = in.tellg();
  if (size > 0 && in.seekg(0)) {
    bytes.resize(static_cast<std::size_t>(size));
    in.read(bytes.data(), size);
    bytes.resize(static_cast<std::size_t>(in.gcount()));
  }
  // A bulk read that got every byte leaves the stream good; a short one sets eof, so nothing more
  // is read.
  if (in.good()) {
    if (size <= 0) in.seekg(0);
    std::ostringstream rest;
    rest << in.rdbuf();
    bytes += std::move(rest).str();
  }
  // Only a hard stream error fails; the failbit a short read or an empty copy leaves is not one.
  if (in.bad()) {
    error = "cannot read " + path;
    return std::nullopt;
  }
  auto face = Read(std::move(bytes), error);
  if (!face) error = path + ": " + error;
  return face;
}

// Takes the first entry with the tag, searching linearly. Parse has checked each offset and length
// against the file, so the slice always lies inside bytes_.
std::string_view TrueTypeFace::Table(std::string_view tag) const {
  for (const TableEntry& entry : tables_) {
    if (std::string_view(entry.tag.data(), 4) == tag)
      return std::string_view(bytes_).substr(entry.offset, entry.length);
  }
  return {};
}

std::string_view TrueTypeFace::GlyphData(std::uint16_t glyph) const {
  // outlines_ holds glyphCount_ + 1 offsets, so glyph + 1 is in range here. Equal offsets give an
  // empty glyph.
  if (glyph >= glyphCount_) return {};
  const std::string_view glyf = Table("glyf");
  const std::uint32_t start = outlines_[glyph];
  const std::uint32_t end = outlines_[glyph + 1u];
  if (start >= end || end > glyf.size()) return {};
  return glyf.substr(start, end - start);
}

std::uint16_t TrueTypeFace::AdvanceUnits(std::uint16_t glyph) const {
  // advances_ holds glyphCount_ entries, and ParseMetrics refuses a count of 0, so entry 0 always
  // exists.
  return glyph < advances_.size() ? advances_[glyph] : advances_[0];
}

std::int16_t TrueTypeFace::LeftSideBearing(std::uint16_t glyph) const {
  return glyph < bearings_.size() ? bearings_[glyph] : 0;
}

std::u16string TrueTypeFace::Name(std::uint16_t id) const {
  // The name header holds the record count at 2 and the string storage offset at 4. Records follow
  // from 6, 12 bytes each, and a string's offset counts from the storage.
  Reader name(Table("name"));
  const std::uint16_t count = name.U16(2);
  const std::uint16_t storage = name.U16(4);
  std::u16string mac;
  for (std::size_t k = 0; k < count && name.Ok(); ++k) {
    const std::size_t record = 6 + 12 * k;
    const std::uint16_t platform = name.U16(record), encoding = name.U16(record + 2);
    const std::uint16_t language = name.U16(record + 4), nameId = name.U16(record + 6);
    const std::size_t length = name.U16(record + 8), at = std::size_t{storage} + name.U16(record + 10);
    if (!name.Ok() || nameId != id || !name.Has(at, length)) continue;
    // A Windows Unicode record in US English wins at once. Its text is big-endian UTF-16, and an
    // odd trailing byte is dropped.
    if (platform == 3 && (encoding == 1 || encoding == 10) && language == 0x409) {
      std::u16string text;
      for (std::size_t i = 0; i + 1 < length; i += 2) text += static_cast<char16_t>(name.U16(at + i));
      return text;
    }
    // The first Mac Roman record is kept as a fallback, with each byte taken as its own code unit.
    if (platform == 1 && encoding == 0 && mac.empty()) {
      const std::string_view bytes = Table("name").substr(at, length);
      for (const char c : bytes) mac += static_cast<char16_t>(static_cast<unsigned char>(c));
    }
  }
  return mac;
}

bool TrueTypeFace::Parse(std::string& error) {
  Reader file(bytes_);
  const std::uint32_t version = file.U32(0);
  // The version must be 0x00010000 or the tag 'true'.
  if (!file.Ok() || (version != 0x00010000 && version != 0x74727565)) {
    error = "not a TrueType font";
    return false;
  }
  const std::uint16_t count = file.U16(4);
  // Directory records are 16 bytes from offset 12: tag, checksum, offset and length. A record cut
  // short fails the reader, which ends in the error below.
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t record = 12 + 16 * k;
    TableEntry entry;
    if (!file.Has(record, 16)) break;
    std::memcpy(entry.tag.data(), bytes_.data() + record, 4);
    entry.offset = file.U32(record + 8);
    entry.length = file.U32(record + 12);
    if (!file.Has(entry.offset, entry.length)) {
      error = "table " + std::string(entry.tag.data(), 4) + " lies outside the file";
      return false;
    }
    tables_.push_back(entry);
  }
  if (!file.Ok()) {
    error = "the table directory is cut short";
    return false;
  }
  // These tables are required; 'glyf', 'loca', 'post', 'OS/2' and 'name' are optional and leave
  // defaults or empty outlines.
  for (const char* tag : {"head", "hhea", "maxp", "hmtx", "cmap"}) {
    if (Table(tag).empty()) {
      error = std::string("the font has no '") + tag + "' table";
      return false;
    }
  }
  if (!ParseMetrics(error) || !ParseCharacterMap(Table("cmap"), error)) return false;

  Reader post(Table("post"));
  if (post.Has(0, 12)) {
    // post holds the underline position at offset 8 and its thickness at 10.
    underlinePosition_ = Thousandths(post.S16(8), unitsPerEm_);
    underlineThickness_ = Thousandths(post.S16(10), unitsPerEm_);
  }
  Reader os2(Table("OS/2"));
  if (os2.Has(0, 30)) {
    // OS/2 holds the strikeout size at 26 and its position at 28.
    strikeoutThickness_ = Thousandths(os2.S16(26), unitsPerEm_);
    strikeoutPosition_ = Thousandths(os2.S16(28), unitsPerEm_);
  }
  // Only OS/2 version 2 or later has a cap height, at offset 88. Otherwise the glyph header's yMax
  // is used, and if neither is there the default 700 stays.
  if (os2.Has(0, 90) && os2.U16(0) >= 2) {
    capHeight_ = Thousandths(os2.S16(88), unitsPerEm_);
  } else if (Reader capital(GlyphData(glyphs_[u'H'])); capital.Has(0, 10)) {
    capHeight_ = Thousandths(capital.S16(8), unitsPerEm_);  // the top of 'H'
  }
  const std::u16string name = Name(6);
  // Characters outside 33 to 126 become '-', so "A B" becomes "A-B".
  for (const char16_t c : name) postScriptName_ += c > 32 && c < 127 ? static_cast<char>(c) : '-';
  return true;
}

bool TrueTypeFace::ParseMetrics(std::string& error) {
  Reader head(Table("head"));
  // head holds units per em at 18 and the loca format at 50 (1 for 32-bit offsets). maxp holds the
  // glyph count at 4, and hhea holds the number of full metrics at 34.
  unitsPerEm_ = head.U16(18);
  longOffsets_ = head.S16(50) == 1;
  Reader maxp(Table("maxp"));
  glyphCount_ = maxp.U16(4);
  Reader hhea(Table("hhea"));
  const std::int16_t ascender = hhea.S16(4), descender = hhea.S16(6);
  const std::uint16_t metrics = hhea.U16(34);
  if (!head.Ok() || !maxp.Ok() || !hhea.Ok() || unitsPerEm_ < 16 || unitsPerEm_ > 16384 || glyphCount_ == 0 ||
      metrics == 0 || metrics > glyphCount_) {
    error = "the font's header, glyph count or metrics count is damaged";
    return false;
  }
  ascent_ = Thousandths(ascender, unitsPerEm_);
  descent_ = Thousandths(descender, unitsPerEm_);
  Reader hmtx(Table("hmtx"));
  // The first metrics glyphs have 4-byte advance and bearing pairs, and the rest only 2-byte
  // bearings. With 3 metrics and 5 glyphs that is 12 + 4 = 16 bytes.
  if (!hmtx.Has(0, std::size_t{4} * metrics + std::size_t{2} * (glyphCount_ - metrics))) {
    error = "the font's horizontal metrics are cut short";
    return false;
  }
  advances_.resize(glyphCount_);
  bearings_.resize(glyphCount_);
  widths_.resize(glyphCount_);
  for (std::size_t g = 0; g < glyphCount_; ++g) {
    const bool full = g < metrics;
    // Glyphs past the full metrics reuse the last full advance.
    advances_[g] = full ? hmtx.U16(4 * g) : advances_[metrics - 1u];
    bearings_[g] = full ? hmtx.S16(4 * g + 2) : hmtx.S16(4 * std::size_t{metrics} + 2 * (g - metrics));
    widths_[g] = Thousandths(advances_[g], unitsPerEm_);
  }

  // Outline offsets: a glyph whose offsets do not fit the outline table
  // is drawn as an empty one.
  outlines_.assign(std::size_t{glyphCount_} + 1, 0);
  Reader loca(Table("loca"));
  const std::size_t glyf = Table("glyf").size();
  std::uint32_t last = 0;
  for (std::size_t g = 0; g <= glyphCount_; ++g) {
    std::uint32_t at = longOffsets_ ? loca.U32(4 * g) : std::uint32_t{loca.U16(2 * g)} * 2;
    // Short loca offsets are stored halved. An offset that is unreadable, goes backward or points
    // past 'glyf' repeats the previous one, so offsets 0, 40, 30 become 0, 40, 40 and glyph 1 is
    // empty.
    if (!loca.Ok() || at < last || at > glyf) at = last;
    outlines_[g] = last = at;
  }
  return true;
}

bool TrueTypeFace::ParseCharacterMap(std::string_view cmap, std::string& error) {
  Reader map(cmap);
  const std::uint16_t count = map.U16(2);
  // The fullest Unicode map: format 12 over all planes, else format 4.
  std::size_t best = 0;
  int bestRank = 0;
  for (std::size_t k = 0; k < count && map.Ok(); ++k) {
    const std::uint16_t platform = map.U16(4 + 8 * k), encoding = map.U16(6 + 8 * k);
    const std::uint32_t offset = map.U32(8 + 8 * k);
    const std::uint16_t format = map.U16(offset);
    if (!map.Ok()) break;
    const bool unicode = platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10));
    // Platform 0 with any encoding counts as Unicode. A strict comparison keeps the first subtable
    // of the highest rank.
    const int rank = !unicode ? 0 : format == 12 ? 2 : format == 4 ? 1 : 0;
    if (rank > bestRank) best = offset, bestRank = rank;
  }
  if (bestRank == 0) {
    error = "the font has no Unicode character map";
    return false;
  }
  // The glyph table is filled for every BMP character, so GlyphOf needs no bounds check. set()
  // leaves 0 for characters past the BMP and for glyph ids past the glyph count.
  glyphs_.assign(0x10000, 0);
  const auto set = [this](std::uint32_t c, std::uint32_t glyph) {
    if (c < 0x10000 && glyph < glyphCount_) glyphs_[c] = static_cast<std::uint16_t>(glyph);
  };
  // Ranges are taken in ascending order; a range that reaches back over one
  // already taken is cut, so no character is visited twice.
  std::uint32_t next = 0;
  if (bestRank == 2) {
    // A format 12 subtable has its group count at 12 and groups from 16, each holding a first
    // character, a last character and a first glyph. Group ends are clamped to 0xFFFF, and the
    // loop stops once next passes it.
    const std::uint32_t groups = map.U32(best + 12);
    for (std::uint32_t k = 0; k < groups && map.Has(best + 16 + 12 * std::size_t{k}, 12) && next < 0x10000; ++k) {
      const std::size_t at = best + 16 + 12 * std::size_t{k};
      const std::uint32_t first = map.U32(at), end = std::min<std::uint32_t>(map.U32(at + 4), 0xFFFF);
      const std::uint32_t glyph = map.U32(at + 8);
      // A group overlapping earlier ones starts at next. For example, a group 0x41 to 0x50 after
      // one 0x20 to 0x7E sets nothing.
      for (std::uint32_t c = std::max(first, next); c <= end; ++c) set(c, glyph + (c - first));
      next = std::max(next, end + 1);
    }
  } else {
    // In format 4, segCountX2 is at 6. End codes start at 14, then a 2-byte pad, start codes,
    // deltas and range offsets, each 2 bytes per segment, which totals 16 + 8 × segments bytes.
    const std::size_t segments = map.U16(best + 6) / 2;
    const std::size_t ends = best + 14, starts = ends + 2 * segments + 2;
    const std::size_t deltas = starts + 2 * segments, ranges = deltas + 2 * segments;
    if (!map.Has(best, 16 + 8 * segments)) {
      error = "the font's character map is cut short";
      return false;
    }
    for (std::size_t k = 0; k < segments && next < 0x10000; ++k) {
      const std::uint32_t end = map.U16(ends + 2 * k), first = map.U16(starts + 2 * k);
      const std::uint16_t delta = map.U16(deltas + 2 * k), range = map.U16(ranges + 2 * k);
      // With a range offset of 0, the glyph is the character plus delta, modulo 65536.
      for (std::uint32_t c = std::max(first, next); c <= end; ++c) {
        if (range == 0) {
          set(c, (c + delta) & 0xFFFF);
          continue;
        }
        // Otherwise the range offset counts in bytes from its own entry into the glyph array. A
        // nonzero glyph read there gets delta added modulo 65536, while glyph 0 stays missing.
        const std::size_t at = ranges + 2 * k + range + 2 * std::size_t{c - first};
        if (at + 2 > map.Size()) break;
        const std::uint16_t glyph = map.U16(at);
        if (glyph != 0) set(c, (glyph + delta) & 0xFFFF);
      }
      next = std::max(next, end + 1);
    }
  }
  return true;
}

}  // namespace xthost::model
