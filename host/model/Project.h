// The host replacement's document model: one project with its fonts, colours,
// format tables, style sheets, stories, page items and layouts. Check()
// tells whether every reference holds; the edits keep it so.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/Formats.h"
#include "model/Item.h"
#include "model/Layout.h"
#include "model/Story.h"

namespace xthost::model {

struct Font {
  std::int16_t id = 0;
  std::u16string name;
  std::int16_t script = 0;     // Mac OS script code (0 Roman, 7 Cyrillic, ...)
  std::uint32_t codePage = 0;  // the font's Windows code page, 0 when it has none of its own
  bool operator==(const Font&) const = default;
};

enum class ColourModel : std::uint8_t { Rgb, Cmyk };

struct Colour {
  std::int16_t id = 0;
  std::string name;
  ColourModel model = ColourModel::Rgb;
  std::vector<std::int32_t> values;  // RGB 0-255, CMYK 0-100
  bool operator==(const Colour&) const = default;
};

enum class StyleSheetKind : std::uint8_t { Paragraph, Character };

struct StyleSheet {
  std::int16_t id = 0;
  std::u16string name;
  StyleSheetKind kind = StyleSheetKind::Paragraph;
  std::uint16_t charFormat = 0;
  std::uint16_t paraFormat = 0;  // paragraph style sheets only
  bool operator==(const StyleSheet&) const = default;
};

// Counts every change of a project's text, formats, geometry or structure
// (not of item data), so that answers made from the project can be kept
// until it moves. Two projects compare equal whatever their counts.
struct EditCount {
  std::uint64_t value = 0;
  void Step() { ++value; }
  bool operator==(const EditCount&) const { return true; }
};

// The story a project's FindStory found last, kept while no story can have
// gone: the project's structure count and its number of stories are those
// it was found at (every edit that removes a story steps the count). A copy
// or a moved project starts without it. It never makes two projects differ.
class StoryMemo {
 public:
  StoryMemo() = default;
  StoryMemo(const StoryMemo&) {}
  StoryMemo& operator=(const StoryMemo&) {
    story_ = nullptr;
    return *this;
  }
  bool operator==(const StoryMemo&) const { return true; }

  const Story* Find(std::int32_t id, std::uint64_t structure, std::size_t count) const {
    return story_ && id_ == id && structure_ == structure && count_ == count ? story_ : nullptr;
  }
  void Keep(std::int32_t id, std::uint64_t structure, std::size_t count, const Story* story) const {
    id_ = id, structure_ = structure, count_ = count, story_ = story;
  }

 private:
  mutable const Story* story_ = nullptr;
  mutable std::int32_t id_ = 0;
  mutable std::uint64_t structure_ = 0;
  mutable std::size_t count_ = 0;
};

class Project {
 public:
  EditCount edits;
  // Counts, among those changes, the ones that add or remove items or move
  // them to another place (spreads, groups, the anchored items of a story,
  // text chains): what a view's item order and the text chains rest on. Text
  // and format edits leave it, so answers made from the order outlive them.
  EditCount structure;
  // Counts the changes of item data, which no other count follows.
  EditCount dataEdits;
  bool fromMac = false;
  std::map<std::int16_t, Font> fonts;
  std::map<std::int16_t, Colour> colours;
  FormatTable<CharFormat> charFormats;
  FormatTable<ParaFormat> paraFormats;
  std::vector<StyleSheet> styleSheets;  // in the project's list order
  std::map<std::int32_t, Story> stories;
  std::map<std::int32_t, Item> items;
  std::vector<Layout> layouts;

  // Empty when every reference holds, else the first problem found. A
  // reader whose stories were all just made by Story::Make (which checks
  // each) passes StoriesChecked::Yes to have them not checked again.
  enum class StoriesChecked : bool { No, Yes };
  std::string Check(StoriesChecked storiesChecked = StoriesChecked::No) const;
  // Empty when the layouts stay within the host's page limits (pages on a
  // spread and in a layout, kMaxSpreadPages and kMaxLayoutPages, and spreads
  // within the host's coordinates), else the first limit passed. Check()
  // looks at these too.
  std::string CheckPageLimits() const;

  Item* FindItem(std::int32_t id);
  const Item* FindItem(std::int32_t id) const;
  Story* FindStory(std::int32_t id) { return const_cast<Story*>(std::as_const(*this).FindStory(id)); }
  const Story* FindStory(std::int32_t id) const {
    // The text entries name the same story call after call.
    if (const Story* const known = storyMemo_.Find(id, structure.value, stories.size())) return known;
    return FindStoryAnew(id);
  }
  // The box whose text flows into `box`, 0 for the first box of a chain.
  std::int32_t PreviousInChain(std::int32_t box) const;

  // ---- edits; false (changing nothing) for a missing item or story or a bad
  // range ----
  bool InsertText(std::int32_t story, std::int32_t position, std::u16string_view text);
  // The same with the text in character format `format`, one of the table's.
  bool InsertText(std::int32_t story, std::int32_t position, std::u16string_view text, std::uint16_t format);
  // Anchored items whose characters go are removed with everything they hold.
  bool DeleteText(std::int32_t story, std::int32_t start, std::int32_t end);
  // Copies [start, end) of one story with its formatting and runs to
  // `position` of another (or the same) story. Anchored items of the range
  // are copied with everything they hold, under new ids.
  bool CopyText(std::int32_t fromStory, std::int32_t start, std::int32_t end, std::int32_t toStory,
                std::int32_t position);
  // Gives [start, end) the format, adding it to the table when it is new.
  bool SetCharFormat(std::int32_t story, std::int32_t start, std::int32_t end, const CharFormat& format);
  bool SetItemData(std::int32_t item, std::uint32_t tag, std::vector<std::uint8_t> bytes);
  bool RemoveItemData(std::int32_t item, std::uint32_t tag);
  bool SetBounds(std::int32_t item, const Bounds& bounds);
  // Removes an item from wherever it stands (spread, group, chain); a text
  // box takes its story along when no other box shows it.
  bool RemoveItem(std::int32_t item);

  bool operator==(const Project&) const = default;

 private:
  std::string CheckFormats() const;
  StoryMemo storyMemo_;
  const Story* FindStoryAnew(std::int32_t id) const;
  void RemoveItemTree(std::int32_t item);
  // How many items and stories a copy of the item's tree makes.
  void CountItemTree(std::int32_t item, std::int64_t& itemCount, std::int64_t& storyCount) const;
  // A copy of the item and everything it holds under new ids; its id.
  std::int32_t CopyItemTree(std::int32_t item);
};

}  // namespace xthost::model
