#include "Filter/Attrib_DN.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <ostream>

#include "Filter/CodePage_DN.h"
#include "Filter/NumberText.h"
#include "Filter/SpecialChars.h"
#include "Mixer/HostSequences.h"
#include "QAPI/HostCall.h"
#include "QAPI/HostObjects.h"
#include "ReportLog.h"
#include "XTension/BreakPoint.h"
#include "XTension/DebugReport.h"
#include "xtapi/colours.h"
#include "xtapi/documents.h"
#include "xtapi/fonts.h"

namespace {

using namespace std::string_view_literals;

constexpr int kFontIdZeroLine = 618;
// Sizes in half points and shifts in half points that the import takes.
constexpr std::int32_t kMaxHalfPoints = 9999;
constexpr std::int32_t kShiftLimit = 10000;
// The longest font name the host resolves.
constexpr std::size_t kMaxFontName = 255;
constexpr std::uint16_t kMixedStyles = 0xFFFF;
constexpr std::uint16_t kPlacementBits = 0x160;

// Colour models whose text "color_type" carries.
constexpr std::array<std::uint32_t, 9> kWrittenColourModels = {
    0x4E564451, 0x42534851, 0x42414C51, 0x42475251, 0x4B4D4351, 0x5A595851, 0x544C4D51, 0x59524751, 0x78486E50};

// The characters 0x80-0x9F of Windows-1252 (0 where the code page has none).
constexpr std::array<char16_t, 32> kWindows1252High = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                       0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                                       0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                       0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The Windows-1252 byte of a character; '?' for one the code page lacks.
std::uint8_t Windows1252Byte(char16_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<std::uint8_t>(c);
  for (std::size_t i = 0; i < kWindows1252High.size(); ++i) {
    if (kWindows1252High[i] == c && c != 0) return static_cast<std::uint8_t>(0x80 + i);
  }
  // The code page's holes stand for themselves.
  if (c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D) return static_cast<std::uint8_t>(c);
  return '?';
}

// Text in the system code page, for the log.
std::string Narrow(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char16_t c : text) out.push_back(static_cast<char>(Windows1252Byte(c)));
  return out;
}

void LogLine(const std::string& text) {
  ReportLog() << text << '\n';
  ReportLog().flush();
}

std::u16string_view TextOf(const char16_t* text) { return text ? std::u16string_view(text) : std::u16string_view(); }

// Sets the pair, keeping it in `record` when given with the log line of a
// refusal.
bool Put(DN_KVL::Export::IAttrs& set, RunAttrList* record, std::u16string_view name, std::u16string_view value,
         const std::string& refusal = {}) {
  if (record) record->Add(name, value, refusal);
  return set.SetAttrOf(name, value);
}

constexpr std::array<const char16_t*, AttrNames::kNameCount> kAttrNameTexts = {
    u"underline", u"caps", u"size", u"shift", u"kerning", u"tracking", u"color_type", u"color_name", u"typeface",
    u"private"};

// A run's attribute by its name, or by the name's id where the story's ids
// are known.
const char16_t* AttrOf(DN_KVL::Import::ICommon& attrs, const AttrNames* names, AttrNames::Name name) {
  return names ? attrs.GetAttrById(names->Id(name)) : attrs.GetAttr(kAttrNameTexts[name]);
}

bool NumericAttrOf(DN_KVL::Import::ICommon& attrs, const AttrNames* names, AttrNames::Name name,
                   std::int32_t& value) {
  return names ? attrs.GetNumericAttrById(names->Id(name), value)
               : attrs.GetNumericAttr(kAttrNameTexts[name], value);
}

// A decimal integer with an optional sign and nothing else.
std::optional<std::int64_t> ParseNumber(std::u16string_view text) {
  std::size_t i = 0;
  const bool negative = !text.empty() && text[0] == u'-';
  if (!text.empty() && (text[0] == u'-' || text[0] == u'+')) ++i;
  if (i == text.size() || text.size() - i > 10) return std::nullopt;
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < u'0' || text[i] > u'9') return std::nullopt;
    value = value * 10 + (text[i] - u'0');
  }
  return negative ? -value : value;
}

// The components a colour name "RGB_RRGGBB" gives, packed as 0xRRGGBB.
std::optional<std::uint32_t> RgbOfName(std::u16string_view name) {
  if (name.size() != 10 || name.substr(0, 4) != u"RGB_") return std::nullopt;
  std::uint32_t rgb = 0;
  for (const char16_t c : name.substr(4)) {
    std::uint32_t digit = 0;
    if (c >= u'0' && c <= u'9') {
      digit = c - u'0';
    } else if (c >= u'A' && c <= u'F') {
      digit = c - u'A' + 10;
    } else if (c >= u'a' && c <= u'f') {
      digit = c - u'a' + 10;
    } else {
      return std::nullopt;
    }
    rgb = rgb * 16 + digit;
  }
  return rgb;
}

// SetTextAttribute, noted in `notes` when given.
xtapi::XTStatus SetNoted(std::uint32_t story, std::int32_t selector, std::int32_t value, SelectionAttrCalls* notes) {
  const xtapi::XTStatus status = SetTextAttribute(story, selector, value);
  if (notes) {
    notes->calls.push_back({selector, value});
    if (status != xtapi::kNoError) notes->failed = true;
  }
  return status;
}

// Style bits are toggled one at a time: the host turns bits off only when
// every character of the selection has them all.
bool ToggleBits(std::uint32_t story, std::uint16_t bits, SelectionAttrCalls* notes = nullptr) {
  bool ok = true;
  for (std::uint16_t bit = 1; bit != 0; bit = static_cast<std::uint16_t>(bit << 1)) {
    if ((bits & bit) && SetNoted(story, xtapi::kAttrStyle, bit, notes) != xtapi::kNoError) ok = false;
  }
  return ok;
}

// One turn of several bits: off where every character has them all, else
// on throughout.
bool ToggleTogether(std::uint32_t story, std::uint16_t bits, SelectionAttrCalls* notes = nullptr) {
  return bits == 0 || SetNoted(story, xtapi::kAttrStyle, bits, notes) == xtapi::kNoError;
}

std::uint16_t SelectionStyle(std::uint32_t story) {
  xtapi::XTCharAttrRec record{};
  GetSelectionAttributes(story, record);
  return record.style;
}

// Gives the selection exactly the `target` bits of `mask`; every other bit
// of every character stays as it is. `read` is the selection's style as the
// caller has just read it, when it has.
bool SetStyleBits(std::uint32_t story, std::uint16_t target, std::uint16_t mask,
                  std::optional<std::uint16_t> read = std::nullopt, SelectionAttrCalls* notes = nullptr) {
  target = static_cast<std::uint16_t>(target & mask);
  const std::uint16_t current = read ? *read : SelectionStyle(story);
  if (current != kMixedStyles) return ToggleBits(story, static_cast<std::uint16_t>((target ^ current) & mask), notes);
  // The host reads the style of a selection whose characters differ in any
  // bit, of the mask or not, as mixed: no bit can be read while they do.
  // Turns alone settle the mask. Turned at once, its bits become all on or
  // all off together; with one of them turned apart, no character has them
  // all, so the mask turned again is all on; then the bits the target lacks
  // go off together. (One bit alone cannot be settled without reading it.)
  const auto lowest = static_cast<std::uint16_t>(mask & (~mask + 1));
  if (mask == lowest) return mask == 0;
  const bool allOn = ToggleTogether(story, mask, notes) && ToggleTogether(story, lowest, notes) &&
                     ToggleTogether(story, mask, notes);
  return allOn && ToggleTogether(story, static_cast<std::uint16_t>(mask & ~target), notes);
}

}  // namespace

// ---- AttrNames --------------------------------------------------------------

AttrNames::AttrNames(DN_KVL::Import::ICommon& node) {
  for (std::size_t k = 0; k < mIds.size(); ++k) mIds[k] = node.StringId(kAttrNameTexts[k]);
  const auto rows = StyleBitTable();
  mRowIds.reserve(rows.size());
  for (const StyleBitEntry& row : rows) mRowIds.push_back(node.StringId(row.name));
  for (std::size_t k = 0; k < mIds.size(); ++k) {
    if (k != kPrivate) mAppliedIds.push_back(mIds[k]);
  }
  for (std::size_t k = 0; k < rows.size(); ++k) {
    if (rows[k].group == kGroupOnOff) mAppliedIds.push_back(mRowIds[k]);
  }
}

// ---- StyleRec ---------------------------------------------------------------

std::int32_t StyleRec::ShiftHalfPoints() const {
  const std::int32_t product = qapi::HostCall<xtapi::xtyg::FixedMultiply>(mRecord.size, mRecord.shiftFraction);
  // Half away from zero, then upwards.
  const std::int64_t halves = (std::int64_t{product} * 2 + (product < 0 ? -32768 : 32768)) / 65536;
  return static_cast<std::int32_t>(-halves);
}

void StyleRec::WriteShift(DN_KVL::Export::IAttrs& set, RunAttrList* record) const {
  const PlacementRow& row = PlacementRowAt(PlacementRowOfStyle(mRecord.style));
  switch (row.shiftForm) {
    case kShiftNumber:
      Put(set, record, u"shift"sv, NumberText(ShiftHalfPoints()).View());
      break;
    case kShiftTop:
      Put(set, record, u"shift"sv, u"top"sv);
      break;
    case kShiftBottom:
      Put(set, record, u"shift"sv, u"bottom"sv);
      break;
  }
  const std::int32_t halfPoints = static_cast<std::int32_t>((std::int64_t{mRecord.size} + 16384) >> 15);
  Put(set, record, u"size"sv, NumberText(halfPoints < 2 ? 1 : halfPoints).View());
}

bool StyleRec::ReadShift(DN_KVL::Import::ICommon& attrs, std::uint32_t story, std::uint16_t& placementBits,
                         const AttrNames* names, SelectionAttrCalls* notes) {
  bool ok = true;
  placementBits = mRecord.style == kMixedStyles
                      ? 0
                      : static_cast<std::uint16_t>(StyleBitsOfPlacementRow(PlacementRowOfStyle(mRecord.style)));
  std::int32_t size = 0;
  if (NumericAttrOf(attrs, names, AttrNames::kSize, size) && size >= 1 && size <= kMaxHalfPoints) {
    const auto current = static_cast<std::int32_t>((std::int64_t{mRecord.size} + 16384) >> 15);
    if (size != current) {
      const std::int32_t newSize = size * 32768;
      if (SetNoted(story, xtapi::kAttrSize, newSize, notes) != xtapi::kNoError) {
        ok = false;
      } else {
        // The shift stays where it was: its fraction of the new size changes.
        mRecord.shiftFraction = static_cast<std::int32_t>(std::int64_t{mRecord.shiftFraction} * mRecord.size / newSize);
        mRecord.size = newSize;
      }
    }
  }
  const std::u16string_view shift = TextOf(AttrOf(attrs, names, AttrNames::kShift));
  if (shift.empty()) return ok;
  const PlacementRow& current = PlacementRowAt(PlacementRowOfStyle(mRecord.style));
  const std::int32_t form = shift == u"top" ? kShiftTop : shift == u"bottom" ? kShiftBottom : 0;
  if (form != 0 && mRecord.style != kMixedStyles && current.shiftForm == form) {
    // The text already stands where "shift" asks (superscript, superior, or
    // both): it keeps its bits.
  } else if (form != 0) {
    placementBits = StyleBitsOfPlacementRow(PlacementRowOf(current.placement, form));
  } else if (const auto number = ParseNumber(shift)) {
    placementBits = 0;
    if (*number > -kShiftLimit && *number < kShiftLimit && *number != ShiftHalfPoints()) {
      if (SetNoted(story, xtapi::kAttrBaselineShift, static_cast<std::int32_t>(*number) * 32768, notes) !=
          xtapi::kNoError) {
        ok = false;
      }
    }
  } else {
    ok = false;
  }
  return ok;
}

std::uint16_t StyleRec::Apply(std::uint32_t story) const {
  const auto halfPoints = std::max<std::int64_t>(1, (std::int64_t{mRecord.size} + 16384) >> 15);
  SetTextAttribute(story, xtapi::kAttrSize,
                   static_cast<std::int32_t>(std::min<std::int64_t>(halfPoints, 0xFFFF) * 32768));
  SetStyleBits(story, StyleBitsOfPlacementRow(PlacementRowOfStyle(mRecord.style)), kPlacementBits);
  return SelectionStyle(story);
}

// ---- Attribs ----------------------------------------------------------------

Attribs::Attribs(const StoryText::RunCursor& cursor, std::shared_ptr<const QFontList> fonts, bool notMac,
                 std::int32_t privateNumber, bool hidden)
    : mMode(kExportMode),
      mFonts(std::move(fonts)),
      mStyle(cursor.attributes),
      mPrivate(privateNumber),
      mNotMac(notMac) {
  mStyle.mHidden = hidden;
  const std::uint16_t id = mStyle.mRecord.fontId;
  mFont = mFonts ? mFonts->Find(id) : nullptr;
  const std::int32_t script = mFont ? mFont->script : 0;
  mDoubleByte = script == 1 || script == 2 || script == 3 || script == 25 ||
                (script == 0 && ((id >= 16384 && id <= 29183) || static_cast<std::uint16_t>(id + 29182) < 19183));
  // A font the list lacks has no script of its own: the default code page stands.
  constexpr std::int16_t kNoScriptOfItsOwn = 32;
  const CodePagePair pages =
      FontCodePages({static_cast<std::int16_t>(id), mStyle.mRecord.script, mStyle.mRecord.region},
                    DefaultCodePage(!notMac), mFont ? static_cast<std::int16_t>(mFont->script) : kNoScriptOfItsOwn);
  mCodePage = mFont && mFont->codePage != 0 && mFont->codePage != kNoCodePage ? mFont->codePage : pages.windows;
  mSecondaryCodePage = notMac ? mCodePage : pages.mac;
}

Attribs::Attribs(std::int32_t mode, std::shared_ptr<const QFontList> fonts, std::uint32_t story)
    : mMode(mode), mFonts(std::move(fonts)), mStory(story) {}

Attribs::~Attribs() = default;

xtapi::XTStatus Attribs::WriteSelf(const Ref<DN_KVL::Export::IAttrs>& set, std::uint32_t codePage) {
  if (!set) return kSequenceFailed;
  const RunFormatKey key{mStyle.mRecord, mPrivate, codePage};
  if (mFormats) {
    if (const RunAttrList* const known = mFormats->Find(key)) {
      set->Begin();
      known->WriteTo(*set);
      set->End();
      return xtapi::kNoError;
    }
  }
  RunAttrList made;
  RunAttrList* const record = mFormats ? &made : nullptr;
  set->Begin();
  Put(*set, record, u"private"sv, NumberText(mPrivate).View());
  WriteFont(*set, codePage, record);
  const bool settled = WriteStyles(*set, record);
  mStyle.WriteShift(*set, record);
  set->End();
  if (record && settled) mFormats->Keep(key, std::move(made));
  return xtapi::kNoError;
}

void Attribs::WriteFont(DN_KVL::Export::IAttrs& set, std::uint32_t codePage, RunAttrList* record) {
  const NumberText codePageText(codePage);
  Put(set, record, u"codepage"sv, codePage == kNoCodePage ? u"0xFFFF"sv : codePageText.View());
  const std::uint16_t id = mStyle.mRecord.fontId;
  bool wide = mNotMac || mDoubleByte;
  // The list's name as it is, unless it has to be made.
  std::u16string_view name;
  std::u16string made;
  if (mFont) {
    name = std::u16string_view(mFont->name, static_cast<std::size_t>(
                                                std::find(std::begin(mFont->name), std::end(mFont->name), u'\0') -
                                                std::begin(mFont->name)));
  } else {
    made = u"Unknown Font ";
    made += NumberText(id).View();
    name = made;
    wide = true;
  }
  if (!wide) {
    // A Mac project's name is written in Mac Roman.
    made.assign(name);
    for (char16_t& c : made) {
      if (c >= 128) c = WindowsToMacByte(Windows1252Byte(c));
    }
    name = made;
  }
  // The log lines of refusals are made only when needed, or kept.
  const auto typefaceRefused = [id] { return "Error on adding typeface for fontID=" + std::to_string(id); };
  if (!Put(set, record, u"typeface"sv, name, record ? typefaceRefused() : std::string())) LogLine(typefaceRefused());
  std::uint32_t nameCodePage = wide ? mCodePage : mSecondaryCodePage;
  if (nameCodePage == kNoCodePage) nameCodePage = DefaultCodePage(!wide);
  const auto codePageRefused = [nameCodePage] { return "Error on adding fontNameCP=" + std::to_string(nameCodePage); };
  if (!Put(set, record, u"typeface_codepage"sv, NumberText(nameCodePage).View(),
           record ? codePageRefused() : std::string())) {
    LogLine(codePageRefused());
  }
}

bool Attribs::WriteStyles(DN_KVL::Export::IAttrs& set, RunAttrList* record) {
  bool settled = true;
  std::uint16_t style = mStyle.mRecord.style;
  if (style == kMixedStyles) {
    style = 0;
    BreakPoint_DN("Face conflict");
    settled = false;
  }
  const char16_t* underline = u"";
  const char16_t* caps = u"";
  for (const StyleBitEntry& row : StyleBitTable()) {
    const bool on = (style & row.bit) != 0;
    switch (row.group) {
      case kGroupOnOff:
        Put(set, record, row.name, on ? row.setValue : row.clearValue);
        break;
      case kGroupUnderline:
      case kGroupCaps: {
        if (!on) break;
        const char16_t*& value = row.group == kGroupUnderline ? underline : caps;
        if (TextOf(value).empty()) {
          value = row.setValue;
        } else {
          BreakPoint_DN(row.group == kGroupUnderline ? "Underline conflict" : "Caps conflict");
          settled = false;
          value = u"";
        }
        break;
      }
      default:
        break;
    }
  }
  Put(set, record, u"underline"sv, underline);
  Put(set, record, u"caps"sv, caps);
  Put(set, record, u"kerning"sv, NumberText(mStyle.mRecord.kerning).View());
  Put(set, record, u"tracking"sv, NumberText(mStyle.mRecord.tracking).View());
  return XAttribs::WriteFaceColor(set, mStyle.mRecord.colour, mColours, record) && settled;
}

// ---- FaceColours --------------------------------------------------------------

const FaceColours::Entry* FaceColours::Find(std::uint32_t table, std::int16_t colour) {
  const std::pair<std::uint32_t, std::int16_t> key{table, colour};
  if (mLast && key == mLastKey) return mLast;
  const auto found = mEntries.find(key);
  if (found == mEntries.end()) return nullptr;
  mLastKey = key;
  mLast = &found->second;
  return mLast;
}

void FaceColours::Keep(std::uint32_t table, std::int16_t colour, Entry entry) {
  mEntries.insert_or_assign({table, colour}, std::move(entry));
  mLast = nullptr;
}

void XAttribs::WriteFaceColor(DN_KVL::Export::IAttrs& set, std::int16_t colour, FaceColours* colours) {
  WriteFaceColor(set, colour, colours, nullptr);
}

bool XAttribs::WriteFaceColor(DN_KVL::Export::IAttrs& set, std::int16_t colour, FaceColours* colours,
                              RunAttrList* record) {
  std::int32_t project = xtapi::kNoProject;
  qapi::HostCall<xtapi::xpsj::GetCurrentProject>(&project);
  if (project == xtapi::kNoProject) return false;
  std::uint32_t table = 0;
  if (qapi::HostCall<xtapi::xcmj::GetColorTable>(project, &table) != xtapi::kNoError || table == 0) return false;
  if (const FaceColours::Entry* const known = colours ? colours->Find(table, colour) : nullptr) {
    Put(set, record, u"color_type"sv, known->type);
    if (!known->name.empty()) Put(set, record, u"color_name"sv, known->name);
    return true;
  }
  std::uint32_t model = 0;
  char text[xtapi::kColorModelTextRoom] = {};
  FaceColours::Entry entry;
  // Only a colour the host told all about is kept: a failure is asked and
  // reported again for every run.
  bool whole = true;
  if (qapi::HostCall<xtapi::xcmj::GetColorReference>(table, colour, &model, text) != xtapi::kNoError) {
    ReportLog() << "\nERROR in function XAttribs::WriteFaceColor(): color_getreference() failed!\n";
    ReportLog().flush();
    whole = false;
  } else {
    text[sizeof text - 1] = '\0';
    const bool written =
        std::find(kWrittenColourModels.begin(), kWrittenColourModels.end(), model) != kWrittenColourModels.end();
    const std::string_view type = written ? std::string_view(text) : std::string_view();
    entry.type.assign(type.begin(), type.end());
  }
  Put(set, record, u"color_type"sv, entry.type);
  qapi::HostString name;
  if (qapi::HostCall<xtapi::xcmj::GetColorName>(table, colour, name.Out()) != xtapi::kNoError) return false;
  entry.name = HostStringToWide(name.Value());
  if (!entry.name.empty()) Put(set, record, u"color_name"sv, entry.name);
  if (!whole || !colours) return false;
  colours->Keep(table, colour, std::move(entry));
  return true;
}

bool Attribs::Apply(DN_KVL::Import::ICommon& attrs, const AttrNames* names, bool uniform) {
  switch (mMode) {
    case kExportMode:
      return true;
    case kImportMode:
      return ApplyAttrs(attrs, names, uniform);
    default:
      return false;
  }
}

bool Attribs::ReadSelection() {
  xtapi::XTCharAttrRec record{};
  if (GetSelectionAttributes(mStory, record) != xtapi::kNoError) return false;
  mStyle.mRecord = record;
  return true;
}

bool Attribs::ApplyAttrs(DN_KVL::Import::ICommon& attrs, const AttrNames* names, bool uniform) {
  // The host tells the format of the selection's first character: it is
  // the whole selection's only where the selection is known to be uniform.
  const bool read = ReadSelection();
  // Only a selection read as the host holds it can be given the same
  // attributes again without reading it.
  if (!read && mNotes) mNotes->failed = true;
  const bool known = read && uniform;
  ApplyFont(attrs, names);
  const std::uint16_t current = mStyle.mRecord.style;
  std::uint16_t mask = AllStyleBits();
  // Bits the container leaves as they are, character by character.
  std::uint16_t kept = 0;
  std::uint16_t bits = 0;
  bool valid = true;
  const std::u16string_view underline = TextOf(AttrOf(attrs, names, AttrNames::kUnderline));
  const std::u16string_view caps = TextOf(AttrOf(attrs, names, AttrNames::kCaps));
  const auto rows = StyleBitTable();
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const StyleBitEntry& row = rows[k];
    if (row.group == kGroupOnOff) {
      const char16_t* const value = names ? attrs.GetAttrById(names->RowId(k)) : attrs.GetAttr(row.name);
      if (value && TextOf(value) == row.setValue) {
        bits = static_cast<std::uint16_t>(bits | row.bit);
      } else if (!value || TextOf(value) != row.clearValue) {
        // Absent keeps the bit as it is; anything but "on" and "off" also
        // keeps it, and makes the run invalid.
        if (value) valid = false;
        kept = static_cast<std::uint16_t>(kept | row.bit);
      }
    } else if (row.group == kGroupUnderline || row.group == kGroupCaps) {
      if ((row.group == kGroupUnderline ? underline : caps) == row.setValue) {
        bits = static_cast<std::uint16_t>(bits | row.bit);
      }
    }
  }
  std::uint16_t placement = 0;
  const bool shifted = mStyle.ReadShift(attrs, mStory, placement, names, mNotes);
  bits = static_cast<std::uint16_t>(bits | placement);
  // Without "shift" the placement stays, also where it cannot be read.
  if (current == kMixedStyles && TextOf(AttrOf(attrs, names, AttrNames::kShift)).empty()) {
    kept = static_cast<std::uint16_t>(kept | kPlacementBits);
  }
  mask = static_cast<std::uint16_t>(mask & ~kept);
  // The font, size and shift set since the selection was read leave its
  // style as it was read.
  if (!SetStyleBits(mStory, bits, mask, read ? std::optional<std::uint16_t>(current) : std::nullopt, mNotes)) {
    valid = false;
  }
  mStyle.mRecord.style = static_cast<std::uint16_t>((current == kMixedStyles ? 0 : current & ~mask) | (bits & mask));
  std::int32_t value = 0;
  if (NumericAttrOf(attrs, names, AttrNames::kKerning, value) &&
      !(known && value == mStyle.mRecord.kerning)) {
    SetNoted(mStory, xtapi::kAttrKerning, value, mNotes);
  }
  if (NumericAttrOf(attrs, names, AttrNames::kTracking, value) &&
      !(known && value == mStyle.mRecord.tracking)) {
    SetNoted(mStory, xtapi::kAttrTracking, value, mNotes);
  }
  ApplyColorTo(attrs, names, known);
  return valid && shifted;
}

bool Attribs::ApplyOver(const xtapi::XTCharAttrRec& sample, DN_KVL::Import::ICommon& attrs, const AttrNames& names,
                        const WrittenText& text) {
  const auto select = [&text] { qapi::HostCall<xtapi::xtyg::SetSelection>(text.story, text.start, text.end, 0); };
  if (mMode != kImportMode) {
    select();
    return Apply(attrs, &names, true);
  }
  // Every value ApplyAttrs reads: the named ones and the on/off rows. The
  // look-up fills the first `count`, and only they are read.
  AppliedValues values;
  std::span<const std::int32_t> ids = names.AppliedIds();
  if (ids.size() > values.size()) ids = ids.first(values.size());
  attrs.GetAttrsById(ids, values.data());
  const std::size_t count = ids.size();
  // The first words of a sample (font, style bits, size) tell most samples
  // apart: they are compared first, in one piece.
  std::uint64_t head = 0;
  std::memcpy(&head, &sample, sizeof head);
  const auto same = [&](const AppliedFormat& format) {
    std::uint64_t formatHead = 0;
    std::memcpy(&formatHead, &format.sample, sizeof formatHead);
    // Only the first `count` values of either are looked at.
    return formatHead == head &&
           std::equal(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(count), format.values.begin()) &&
           std::memcmp(&format.sample, &sample, sizeof sample) == 0;
  };
  if (const auto known = std::find_if(mApplied.begin(), mApplied.end(), same); known != mApplied.end()) {
    if (!known->set.calls.empty()) select();
    bool refused = false;
    for (const SelectionAttrCalls::Call& call : known->set.calls) {
      if (SetTextAttribute(mStory, call.selector, call.value) != xtapi::kNoError) {
        refused = true;
        break;
      }
    }
    if (!refused) {
      mStyle.mRecord = known->after;
      return known->result;
    }
    // The host refused what it took before: the attributes are worked out
    // afresh from what the selection has now.
    return ApplyAttrs(attrs, &names, true);
  }
  select();
  AppliedFormat made;
  made.sample = sample;
  std::copy_n(values.begin(), count, made.values.begin());
  mNotes = &made.set;
  struct NotesScope {
    SelectionAttrCalls*& notes;
    ~NotesScope() { notes = nullptr; }
  } scope{mNotes};
  const bool result = ApplyAttrs(attrs, &names, true);
  if (made.set.failed) return result;
  made.result = result;
  made.after = mStyle.mRecord;
  if (mApplied.size() < kMaxAppliedFormats) {
    mApplied.push_back(std::move(made));
  } else {
    mApplied[mNextApplied] = std::move(made);
    mNextApplied = (mNextApplied + 1) % kMaxAppliedFormats;
  }
  return result;
}

void Attribs::ApplyColor(DN_KVL::Import::ICommon& attrs, const AttrNames* names) { ApplyColorTo(attrs, names, false); }

void Attribs::ApplyColorTo(DN_KVL::Import::ICommon& attrs, const AttrNames* names, bool known) {
  // A colour is found by its name, whatever its model: the model's text
  // ("CMYK", "RGB", ...) only tells what the name stands for.
  const std::u16string_view type = TextOf(AttrOf(attrs, names, AttrNames::kColorType));
  const std::u16string_view name = TextOf(AttrOf(attrs, names, AttrNames::kColorName));
  if (type.empty() || name.empty()) return;
  const auto setColour = [&](std::int16_t colour) {
    if (!(known && colour == mStyle.mRecord.colour)) SetNoted(mStory, xtapi::kAttrColour, colour, mNotes);
  };
  if (const auto cached = mColourCache.find(name); cached != mColourCache.end()) {
    setColour(cached->second);
    return;
  }
  std::int32_t project = xtapi::kNoProject;
  qapi::HostCall<xtapi::xpsj::GetCurrentProject>(&project);
  std::uint32_t table = 0;
  // A colour that is not kept is asked for again by every run that names it.
  const bool failedBefore = mNotes && mNotes->failed;
  if (mNotes) mNotes->failed = true;
  if (qapi::HostCall<xtapi::xcmj::GetColorTable>(project, &table) != xtapi::kNoError) return;
  const qapi::HostString text = qapi::MakeWideHostString(name);
  std::int16_t colour = xtapi::kNoColor;
  qapi::HostCall<xtapi::xcmj::FindColorByName>(table, text.Value(), &colour);
  if (colour == xtapi::kNoColor) {
    // Only a name that gives the components ("RGB_RRGGBB") can make a colour.
    const std::optional<std::uint32_t> rgb = RgbOfName(name);
    if (!rgb || CreateNamedRgbColor(*rgb, name, &colour, table) != xtapi::kNoError) {
      LogLine("Failed to create RGB color: " + Narrow(name));
      return;
    }
  }
  mColourCache.emplace(name, colour);
  if (mNotes) mNotes->failed = failedBefore;
  setColour(colour);
}

void Attribs::ApplyFont(DN_KVL::Import::ICommon& attrs, const AttrNames* names) {
  // The host finds a font by its Unicode name: the code pages the run
  // names for it are not needed.
  const std::u16string_view typeface = TextOf(AttrOf(attrs, names, AttrNames::kTypeface));
  if (typeface.empty()) return;
  auto cached = mFontCache.find(typeface);
  if (cached == mFontCache.end()) {
    CachedFont entry;
    if (typeface.size() <= kMaxFontName) {
      std::array<char16_t, kMaxFontName + 1> buffer{};
      std::copy(typeface.begin(), typeface.end(), buffer.begin());
      const qapi::HostString name = qapi::MakeWideHostString(std::u16string_view(buffer.data(), typeface.size()));
      if (name) {
        std::int16_t exact = 0;
        std::int16_t anyCase = 0;
        qapi::HostCall<xtapi::xfue::FindFontByName>(name.Value(), xtapi::xfue::kFontExactName, &exact);
        qapi::HostCall<xtapi::xfue::FindFontByName>(name.Value(), xtapi::xfue::kFontAnyCase, &anyCase);
        entry.id = exact != 0 ? exact : anyCase;
        // A font the project does not list cannot be set: the text keeps its own.
        entry.usable = entry.id != 0 && mFonts && mFonts->Find(static_cast<std::uint16_t>(entry.id)) != nullptr;
      }
    }
    cached = mFontCache.emplace(typeface, entry).first;
  }
  if (!cached->second.usable) return;
  if (cached->second.id == 0) {
    ReportInternalError("Attrib_DN", kFontIdZeroLine);
    return;
  }
  if (static_cast<std::uint16_t>(cached->second.id) != mStyle.mRecord.fontId) {
    SetNoted(mStory, xtapi::kAttrFont, cached->second.id, mNotes);
    mStyle.mRecord.fontId = static_cast<std::uint16_t>(cached->second.id);
  }
}

void Attribs::Neutralize(std::uint32_t story, const StyleRec& record) {
  try {
    bool ok = true;
    const std::uint16_t result = record.Apply(story);
    const std::uint16_t target = record.mRecord.style == kMixedStyles ? 0 : record.mRecord.style;
    ok = result == kMixedStyles ? SetStyleBits(story, target, AllStyleBits())
                                : ToggleBits(story, static_cast<std::uint16_t>((target ^ result) & AllStyleBits()));
    if (record.mRecord.kerning != 0) ok = SetTextAttribute(story, xtapi::kAttrKerning, 0) == xtapi::kNoError && ok;
    if (record.mRecord.tracking != 0) ok = SetTextAttribute(story, xtapi::kAttrTracking, 0) == xtapi::kNoError && ok;
    if (!ok) BreakPoint_DN("Attribs::Neutralize FAILED");
  } catch (...) {
    BreakPoint_DN("Attribs::Neutralize FAILED");
  }
}
