// The text-attribute codec: the character attributes of a host style run
// written into a container attribute set on export (font, styles, colour,
// vertical placement and size), and read back from a container run and
// applied to the inserted host text on import.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "Filter/RunFormats.h"
#include "QAPI/QFontList.h"
#include "QAPI/QStory.h"
#include "kvl/dn_kvl.h"
#include "xtapi/text.h"

class AttrNames;

// The colour attributes an export writes, asked of the host once for each
// colour of a colour table rather than for every run. One lives no longer
// than an export, during which the project's colours do not change.
class FaceColours {
 public:
  struct Entry {
    std::u16string type;  // "color_type"
    std::u16string name;  // "color_name"; empty: none is written
  };
  // Null when the colour is not known yet.
  const Entry* Find(std::uint32_t table, std::int16_t colour);
  void Keep(std::uint32_t table, std::int16_t colour, Entry entry);

 private:
  std::map<std::pair<std::uint32_t, std::int16_t>, Entry> mEntries;
  // The entry found last: runs mostly share their colour.
  std::pair<std::uint32_t, std::int16_t> mLastKey{};
  const Entry* mLast = nullptr;
};

// Character attributes set on the selection while a run's attributes were
// applied, in order; `failed` when the host refused one or the work asked the
// host for more than attributes it keeps (a colour it could not find or make).
struct SelectionAttrCalls {
  struct Call {
    std::int32_t selector;
    std::int32_t value;
  };
  std::vector<Call> calls;
  bool failed = false;
};

// Text a run was just written as: [start, end) of the story, selected only
// where attributes are set on it.
struct WrittenText {
  std::uint32_t story = 0;
  std::int32_t start = 0;
  std::int32_t end = 0;
};

// The host's character-style record of a run (the first 28 words of the
// host's attribute record are the style record) with two flags.
class StyleRec {
 public:
  StyleRec() = default;
  explicit StyleRec(const xtapi::XTCharAttrRec& record) : mRecord(record) {}

  // "shift" (a number of half points, "top" or "bottom") and "size" (half
  // points, at least 1); each pair also goes to `record` when given.
  void WriteShift(DN_KVL::Export::IAttrs& set, RunAttrList* record = nullptr) const;
  // Applies "size" and a numeric "shift" to the selection and gives the
  // placement bits that "shift" asks for in `placementBits`; false when a
  // host call failed or "shift" is no shift at all.
  // With `notes`, the attributes it sets are noted there.
  bool ReadShift(DN_KVL::Import::ICommon& attrs, std::uint32_t story, std::uint16_t& placementBits,
                 const AttrNames* names = nullptr, SelectionAttrCalls* notes = nullptr);
  // Applies the record's size and placement to the selection; the style word
  // the selection has then.
  std::uint16_t Apply(std::uint32_t story) const;

  // The baseline shift in half points upwards, as "shift" writes it.
  std::int32_t ShiftHalfPoints() const;

  xtapi::XTCharAttrRec mRecord{};
  // The run carries the plug-in's text mark.
  bool mMarked = false;
  // The run belongs to registered hidden content.
  bool mHidden = false;
};

// The names the import reads a container run's attributes by, as ids of the
// book's string pool: found once for a story, not hashed again for every
// run. A name the pool lacks is -1, an attribute no run has.
class AttrNames {
 public:
  enum Name : std::uint8_t {
    kUnderline,
    kCaps,
    kSize,
    kShift,
    kKerning,
    kTracking,
    kColorType,
    kColorName,
    kTypeface,
    kPrivate,
    kNameCount,
  };

  // Ids of `node`'s book.
  explicit AttrNames(DN_KVL::Import::ICommon& node);

  std::int32_t Id(Name name) const { return mIds[name]; }
  // The id of the name of the style table's row.
  std::int32_t RowId(std::size_t row) const { return row < mRowIds.size() ? mRowIds[row] : -1; }
  // The ids a run's applied format is told apart by, in order: the named
  // ones but kPrivate, then those of the on/off rows.
  std::span<const std::int32_t> AppliedIds() const { return mAppliedIds; }

 private:
  std::array<std::int32_t, kNameCount> mIds{};
  std::vector<std::int32_t> mRowIds;
  std::vector<std::int32_t> mAppliedIds;
};

class Attribs {
 public:
  static constexpr std::int32_t kExportMode = 1;
  static constexpr std::int32_t kImportMode = 2;

  // The style run at the cursor (export): its record, font and code pages.
  Attribs(const StoryText::RunCursor& cursor, std::shared_ptr<const QFontList> fonts, bool notMac,
          std::int32_t privateNumber, bool hidden = false);
  // A set that applies container attributes to the selection of `story` (0:
  // the current box's) in mode 2.
  Attribs(std::int32_t mode, std::shared_ptr<const QFontList> fonts, std::uint32_t story = 0);
  ~Attribs();
  Attribs(const Attribs&) = delete;
  Attribs& operator=(const Attribs&) = delete;

  // The colours WriteSelf writes are looked up through `colours` (not
  // owned), which outlives this set of attributes.
  void UseColours(FaceColours& colours) { mColours = &colours; }
  // The pairs of each format WriteSelf writes are kept in `formats` (not
  // owned), which outlives this set of attributes, and written from there
  // for the next run of the same format.
  void UseFormats(RunFormats& formats) { mFormats = &formats; }
  // Writes the attributes into the set; the host status (0).
  xtapi::XTStatus WriteSelf(const Ref<DN_KVL::Export::IAttrs>& set, std::uint32_t codePage);
  // Import of one container run: true without reading in mode 1, the result
  // of ApplyAttrs in mode 2, false in any other mode.
  // With `names`, the run's attributes are read by the ids of its book's
  // pool; without, by their names. `uniform` tells that the selection has
  // one format throughout (text just written as one run): a colour, kerning
  // or tracking it already has is not set again.
  bool Apply(DN_KVL::Import::ICommon& attrs, const AttrNames* names = nullptr, bool uniform = false);
  // True when every on/off value was valid and size and shift were applied;
  // the other attributes are applied either way.
  bool ApplyAttrs(DN_KVL::Import::ICommon& attrs, const AttrNames* names = nullptr, bool uniform = false);
  // Apply(attrs, &names, true) on `text`, which a run was just written as in
  // one piece with `sample` as its format; the text is selected first, unless
  // nothing is set on it. What a run's attribute values over a sample set is
  // kept for a few pairs of them, and a later run with the same values over
  // the same sample gets the same attributes set at once, without the
  // selection being read or the values worked out again.
  bool ApplyOver(const xtapi::XTCharAttrRec& sample, DN_KVL::Import::ICommon& attrs, const AttrNames& names,
                 const WrittenText& text);
  void ApplyColor(DN_KVL::Import::ICommon& attrs, const AttrNames* names = nullptr);
  void ApplyFont(DN_KVL::Import::ICommon& attrs, const AttrNames* names = nullptr);
  // Resets the selection to the record's neutral form: its size, placement
  // and style bits, kerning and tracking 0. Failures are logged.
  static void Neutralize(std::uint32_t story, const StyleRec& record);

  std::int32_t Mode() const { return mMode; }
  const StyleRec& Style() const { return mStyle; }
  std::uint32_t CodePage() const { return mCodePage; }
  std::uint32_t SecondaryCodePage() const { return mSecondaryCodePage; }
  bool IsDoubleByte() const { return mDoubleByte; }

 private:
  // The writers of WriteSelf; each pair also goes to `record` when given.
  // WriteStyles tells whether another run of the format would be given the
  // same pairs without anything more reported or asked of the host.
  void WriteFont(DN_KVL::Export::IAttrs& set, std::uint32_t codePage, RunAttrList* record);
  bool WriteStyles(DN_KVL::Export::IAttrs& set, RunAttrList* record);
  // The selection's attributes, read into the record; false (the record as
  // it was) when the host could not tell them.
  bool ReadSelection();
  // ApplyColor; with `known`, the record read for this selection is the
  // whole selection's format.
  void ApplyColorTo(DN_KVL::Import::ICommon& attrs, const AttrNames* names, bool known);

  // The values ApplyOver tells runs apart by: the run's attribute texts as
  // the book's pool holds them (one text, one pointer), absent ones null.
  static constexpr std::size_t kMaxAppliedValues = 32;
  using AppliedValues = std::array<const char16_t*, kMaxAppliedValues>;
  struct AppliedFormat {
    xtapi::XTCharAttrRec sample{};
    AppliedValues values{};
    SelectionAttrCalls set;
    // The record as ApplyAttrs left it, and its answer.
    xtapi::XTCharAttrRec after{};
    bool result = false;
  };
  static constexpr std::size_t kMaxAppliedFormats = 16;

  struct CachedFont {
    std::int16_t id = 0;
    bool usable = false;
  };

  std::int32_t mMode;
  std::shared_ptr<const QFontList> mFonts;
  StyleRec mStyle;
  std::int32_t mPrivate = 0;
  bool mNotMac = true;
  std::uint32_t mSecondaryCodePage = 0;
  bool mDoubleByte = false;
  std::uint32_t mCodePage = 0;
  const FontRecord* mFont = nullptr;
  std::uint32_t mStory = 0;
  FaceColours* mColours = nullptr;
  RunFormats* mFormats = nullptr;
  // By the whole name: names that differ only outside the system code page
  // stay apart.
  std::map<std::u16string, CachedFont, std::less<>> mFontCache;
  // The colours found or made by their names (the colour table only grows
  // while the import runs).
  std::map<std::u16string, std::int16_t, std::less<>> mColourCache;
  // Where the attributes set are noted while ApplyOver works them out.
  SelectionAttrCalls* mNotes = nullptr;
  std::vector<AppliedFormat> mApplied;
  // The entry a new pair replaces once mApplied is full.
  std::size_t mNextApplied = 0;
};

// The colour writer of the codec.
struct XAttribs {
  // "color_type" (the colour model's text for the accepted models) and
  // "color_name" of a colour of the current project; with `colours`, a
  // colour it knows is not asked of the host again.
  static void WriteFaceColor(DN_KVL::Export::IAttrs& set, std::int16_t colour, FaceColours* colours = nullptr);
  // The same, each pair also going to `record` when given; true when the
  // colour is one `colours` knows from now on.
  static bool WriteFaceColor(DN_KVL::Export::IAttrs& set, std::int16_t colour, FaceColours* colours,
                             RunAttrList* record);
};
