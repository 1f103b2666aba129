/*
 * Builds a TrueType file that holds only the glyphs some characters need. SubsetFace maps each
 * character to its glyph, follows composite glyphs to their components and renumbers the kept
 * glyphs from 0. It then writes new glyf, loca, hmtx, cmap and name tables; head, hhea, maxp and
 * post are copied with their counts patched, and the hinting tables are copied whole. A table
 * directory with checksums ties them together.
 */
#include "model/FontSubset.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <string_view>

namespace xthost::model {
namespace {

// Composite glyph flags.
constexpr std::uint16_t kArgsAreWords = 0x0001;
constexpr std::uint16_t kHasScale = 0x0008;
constexpr std::uint16_t kMoreComponents = 0x0020;
constexpr std::uint16_t kHasXYScale = 0x0040;
constexpr std::uint16_t kHasTwoByTwo = 0x0080;

std::uint16_t Get16(std::string_view data, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(data[at]) << 8 |
                                    static_cast<unsigned char>(data[at + 1]));
}
void Put16(std::string& out, std::uint32_t value) {
  out += static_cast<char>(value >> 8 & 0xFF);
  out += static_cast<char>(value & 0xFF);
}
void Put32(std::string& out, std::uint32_t value) {
  Put16(out, value >> 16);
  Put16(out, value & 0xFFFF);
}
// Writes past the end are skipped, so a table shorter than the offsets patched below is left as it
// came.
void Set16(std::string& data, std::size_t at, std::uint32_t value) {
  if (at + 2 > data.size()) return;
  data[at] = static_cast<char>(value >> 8 & 0xFF);
  data[at + 1] = static_cast<char>(value & 0xFF);
}
void Set32(std::string& data, std::size_t at, std::uint32_t value) {
  Set16(data, at, value >> 16);
  Set16(data, at + 2, value & 0xFFFF);
}

// The sum of the big-endian 32-bit words, the last one padded with zeros, wrapping modulo 2^32.
std::uint32_t Checksum(std::string_view data) {
  std::uint32_t sum = 0;
  for (std::size_t at = 0; at < data.size(); at += 4) {
    std::uint32_t word = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      word = word << 8 | (at + k < data.size() ? static_cast<unsigned char>(data[at + k]) : 0u);
    }
    sum += word;
  }
  return sum;
}

// Where the component glyph indexes of a composite glyph stand; empty for a
// simple glyph, and for a composite one whose components run past its data.
std::vector<std::size_t> ComponentIndexes(std::string_view glyph) {
  std::vector<std::size_t> at;
  // A negative contour count marks a composite glyph; its components start after the 10-byte glyph
  // header.
  if (glyph.size() < 10 || static_cast<std::int16_t>(Get16(glyph, 0)) >= 0) return at;
  std::size_t next = 10;
  for (;;) {
    if (next + 4 > glyph.size()) return {};
    const std::uint16_t flags = Get16(glyph, next);
    at.push_back(next + 2);
    // Each component is flags, a glyph index, two arguments of one or two bytes each, then an
    // optional transform: the flags kArgsAreWords | kHasScale step 2 + 2 + 4 + 2 = 10 bytes.
    next += 4 + ((flags & kArgsAreWords) ? 4 : 2);
    if (flags & kHasScale)
      next += 2;
    else if (flags & kHasXYScale)
      next += 4;
    else if (flags & kHasTwoByTwo)
      next += 8;
    if (!(flags & kMoreComponents)) break;
  }
  return next <= glyph.size() ? at : std::vector<std::size_t>{};
}

// A format 4 character map of the (sorted) characters to consecutive glyphs
// from 1 on, one segment per run of characters whose glyphs follow on.
std::string CharacterMap(const std::vector<std::pair<char16_t, std::uint16_t>>& mapped) {
  struct Segment {
    std::uint16_t first, last, delta;
  };
  std::vector<Segment> segments;
  for (const auto& [c, glyph] : mapped) {
    // The delta is taken modulo 2^16, so a run continues only while both the characters and their
    // glyphs go up by one: 'A' at glyph 1 and 'B' at glyph 2 both have delta 65472 and share one
    // segment.
    const auto delta = static_cast<std::uint16_t>(glyph - c);
    if (!segments.empty() && segments.back().last + 1 == c && segments.back().delta == delta) {
      segments.back().last = c;
    } else {
      segments.push_back({c, c, delta});
    }
  }
  // The map ends with the segment for 0xFFFF, whose delta wraps it to glyph 0; SubsetFace never
  // maps that character, so the two cannot clash.
  segments.push_back({0xFFFF, 0xFFFF, 1});
  const auto count = static_cast<std::uint16_t>(segments.size());
  std::uint16_t power = 1, selector = 0;
  while (power * 2 <= count) power = static_cast<std::uint16_t>(power * 2), ++selector;
  std::string table;
  Put16(table, 4);
  // The length is 14 bytes of fields, the 2-byte pad, and four arrays of 2 bytes per segment.
  Put16(table, 16 + 8 * count);
  Put16(table, 0);
  Put16(table, 2 * count);
  Put16(table, 2 * power);
  Put16(table, selector);
  Put16(table, 2 * count - 2 * power);
  for (const Segment& s : segments) Put16(table, s.last);
  Put16(table, 0);
  for (const Segment& s : segments) Put16(table, s.first);
  for (const Segment& s : segments) Put16(table, s.delta);
  // All range offsets are 0, so glyphs come from the deltas alone and no glyph array is written.
  for (std::size_t k = 0; k < segments.size(); ++k) Put16(table, 0);
  std::string cmap;
  Put16(cmap, 0);
  Put16(cmap, 1);
  Put16(cmap, 3);
  Put16(cmap, 1);
  // One encoding record (platform 3, encoding 1) whose table starts right after the 12-byte cmap
  // header.
  Put32(cmap, 12);
  return cmap + table;
}

// A name table with the face's family, style, full and PostScript names.
std::string NameTable(const TrueTypeFace& face) {
  std::vector<std::pair<std::uint16_t, std::u16string>> names;
  for (const std::uint16_t id : {1, 2, 4, 6}) {
    std::u16string name = face.Name(id);
    if (name.empty()) name = id == 2 ? u"Regular" : u"Subset";
    names.emplace_back(id, std::move(name));
  }
  std::string table, strings;
  Put16(table, 0);
  Put16(table, static_cast<std::uint32_t>(names.size()));
  Put16(table, static_cast<std::uint32_t>(6 + 12 * names.size()));
  for (const auto& [id, name] : names) {
    Put16(table, 3);
    Put16(table, 1);
    Put16(table, 0x409);
    Put16(table, id);
    Put16(table, static_cast<std::uint32_t>(2 * name.size()));
    Put16(table, static_cast<std::uint32_t>(strings.size()));
    for (const char16_t c : name) Put16(strings, c);
  }
  return table + strings;
}

}  // namespace

std::string SubsetFace(const TrueTypeFace& face, std::vector<char16_t> characters) {
  std::sort(characters.begin(), characters.end());
  characters.erase(std::unique(characters.begin(), characters.end()), characters.end());

  // The glyphs kept, old number to new, in the order they are found.
  std::map<std::uint16_t, std::uint16_t> renumbered{{0, 0}};
  std::vector<std::uint16_t> kept{0};
  const auto keep = [&](std::uint16_t glyph) {
    // Glyph numbers past the face's count and glyphs already kept are skipped, so each old glyph
    // gets exactly one new number.
    if (glyph >= face.GlyphCount() || renumbered.count(glyph)) return;
    renumbered.emplace(glyph, static_cast<std::uint16_t>(kept.size()));
    kept.push_back(glyph);
  };
  std::vector<std::pair<char16_t, std::uint16_t>> mapped;
  for (const char16_t c : characters) {
    const std::uint16_t glyph = face.GlyphOf(c);
    // Characters the face lacks get no map entry.
    if (glyph == 0 || c == 0xFFFF) continue;
    keep(glyph);
    mapped.emplace_back(c, renumbered.at(glyph));
  }
  // kept grows inside this loop, so components of components are followed too, and each glyph is
  // visited once.
  for (std::size_t k = 0; k < kept.size(); ++k) {
    const std::string_view data = face.GlyphData(kept[k]);
    for (const std::size_t at : ComponentIndexes(data)) keep(Get16(data, at));
  }

  std::string glyf, loca, hmtx;
  for (const std::uint16_t old : kept) {
    // There is one long offset per glyph plus the final end, each a multiple of 4 because every
    // glyph's data is padded.
    Put32(loca, static_cast<std::uint32_t>(glyf.size()));
    std::string data(face.GlyphData(old));
    for (const std::size_t at : ComponentIndexes(data)) {
      // A part the face does not have becomes the missing glyph.
      const auto part = renumbered.find(Get16(data, at));
      Set16(data, at, part == renumbered.end() ? 0 : part->second);
    }
    glyf += data;
    while (glyf.size() % 4 != 0) glyf += '\0';
    Put16(hmtx, face.AdvanceUnits(old));
    Put16(hmtx, static_cast<std::uint16_t>(face.LeftSideBearing(old)));
  }
  Put32(loca, static_cast<std::uint32_t>(glyf.size()));

  std::string head(face.Table("head"));
  Set32(head, 8, 0);   // checksum adjustment, set below
  Set16(head, 50, 1);  // long glyph offsets
  std::string hhea(face.Table("hhea"));
  // hhea's count of metrics and maxp's glyph count both become the number kept, matching hmtx's
  // one advance and bearing per glyph.
  Set16(hhea, 34, static_cast<std::uint32_t>(kept.size()));
  std::string maxp(face.Table("maxp"));
  Set16(maxp, 4, static_cast<std::uint32_t>(kept.size()));
  // Version 3 of the PostScript table: no glyph names.
  std::string post(face.Table("post").substr(0, 32));
  post.resize(32, '\0');
  Set32(post, 0, 0x00030000);

  // Tags stand in ascending byte order, with upper-case "OS/2" first, which the directory's search
  // fields below assume.
  const std::array<std::pair<const char*, std::string>, 13> tables = {{
      {"OS/2", std::string(face.Table("OS/2"))},
      {"cmap", CharacterMap(mapped)},
      {"cvt ", std::string(face.Table("cvt "))},
      {"fpgm", std::string(face.Table("fpgm"))},
      {"glyf", glyf},
      {"head", head},
      {"hhea", hhea},
      {"hmtx", hmtx},
      {"loca", loca},
      {"maxp", maxp},
      {"name", NameTable(face)},
      {"post", post},
      {"prep", std::string(face.Table("prep"))},
  }};
  const auto count = static_cast<std::uint16_t>(tables.size());
  std::uint16_t power = 1, selector = 0;
  while (power * 2 <= count) power = static_cast<std::uint16_t>(power * 2), ++selector;
  std::string file;
  Put32(file, 0x00010000);
  Put16(file, count);
  Put16(file, 16 * power);
  Put16(file, selector);
  Put16(file, 16 * count - 16 * power);
  std::string body;
  std::size_t headAt = 0;
  // Table data starts after the 12-byte header and 13 directory entries of 16 bytes each, at byte
  // 220.
  const std::size_t start = 12 + 16 * tables.size();
  for (const auto& [tag, data] : tables) {
    file.append(tag, 4);
    Put32(file, Checksum(data));
    Put32(file, static_cast<std::uint32_t>(start + body.size()));
    Put32(file, static_cast<std::uint32_t>(data.size()));
    if (std::string_view(tag) == "head") headAt = start + body.size();
    body += data;
    while (body.size() % 4 != 0) body += '\0';
  }
  file += body;
  // The whole-file checksum is taken while head's adjustment is still 0, so writing the difference
  // makes the file's sum equal the constant.
  Set32(file, headAt + 8, 0xB1B0AFBAu - Checksum(file));
  return file;
}

}  // namespace xthost::model
