// QFontList: the fonts of the current project by 16-bit host font id, each
// with its name and the Windows code page of its script.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string_view>

// The host's font record: the id, the name as a fixed wide string of room
// 255 (the text with its terminator must fit, so at most 254 characters),
// the Windows code page and the script.
#pragma pack(push, 1)
struct FontRecord {
  static constexpr std::uint32_t kNameRoom = 255;

  std::uint16_t fontId = 0;
  std::uint32_t nameCapacity = kNameRoom;
  char16_t name[256] = {};
  std::uint32_t codePage = 0;
  std::uint16_t script = 0;
};
#pragma pack(pop)
static_assert(sizeof(FontRecord) == 524, "the host's font record is 524 bytes");

class QFontList {
 public:
  // The script every font of the list is taken to have.
  static constexpr std::uint16_t kListScript = 126;

  // Builds the list of the current project (empty without one).
  QFontList();

  // The record of the id; a missing id is logged and answers null.
  const FontRecord* Find(std::uint16_t fontId) const;
  // The first record, in ascending id order, whose whole name equals `name`.
  const FontRecord* FindByName(std::u16string_view name) const;
  std::size_t Size() const { return fonts_.size(); }

 private:
  std::map<std::uint16_t, std::unique_ptr<FontRecord>> fonts_;
};
