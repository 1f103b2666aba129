/*
 * Runs short host call sequences for the engine, each reporting its status through DebugCheck.
 * These cover making the working text box from a record, finding a paragraph style sheet by name,
 * making a named RGB colour, reading host strings as wide text, and inserting, copying or changing
 * story text. The colour sequence deletes a half-made colour before failing. A successful text
 * change is announced to the host and counted.
 */
#include "Mixer/HostSequences.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Filter/CodePage_DN.h"
#include "Mixer/ProjectOps.h"
#include "Mixer/StoryOps.h"
#include "QAPI/CurDocAPI.h"
#include "QAPI/HostCall.h"
#include "QAPI/HostObjects.h"
#include "QAPI/TextChangeCounter.h"
#include "xtapi/box_records.h"
#include "xtapi/colours.h"
#include "xtapi/documents.h"

namespace {

// Style-sheet names the host's records hold.
constexpr std::size_t kStyleNameRoom = 64;

}  // namespace

std::int32_t CreateWorkingTextBox() {
  const std::uint16_t docId = CurDocAPI::GetCurrentDocId();
  const xtapi::XTDocRecord* document = nullptr;
  // The box is made only when the host gives a record for the current document.
  if (DebugCheck(qapi::HostCall<xtapi::xddl::GetDocRecord>(docId, &document)) != xtapi::kNoError || !document) {
    return 0;
  }
  xtapi::XTBoxRecord* record = nullptr;
  qapi::HostCall<xtapi::xbgl::NewBoxRecord>(xtapi::xbgl::kNewTextBoxClass, xtapi::xbgl::kNewTextBoxKind, &record);
  if (!record) return 0;
  // The samples are the plug-in's own: they never print.
  record->suppressOutput = 1;
  // Record measures are 16.16 fixed point: 0x10000 is 1 pt and 0x280000 is 40 pt.
  record->textInset = 0x40000;  // 4 pt
  record->frameWidth = 0x10000;
  record->runaround = 6;
  record->verticalAlign = 0;
  record->top = 0;
  record->left = 0;
  record->bottom = 0x280000;  // 40 pt
  record->right = 0x280000;
  std::int32_t docRef = 0;
  const std::int32_t view = GetDocViewRef(&docRef);
  // The bounds are converted for page 1 of the current view before the box is made from them.
  DebugCheck(qapi::HostCall<xtapi::xbgl::ConvertBoundsForPage>(view, 1, record));
  std::int32_t box = 0;
  DebugCheck(qapi::HostCall<xtapi::xbgl::CreateBoxFromRecord>(docRef, record, &box));
  // The record is unlocked whether or not the box was made; `box` then stays 0.
  DebugCheck(qapi::HostCall<xtapi::xbgl::UnlockBoxRecord>(record, 0));
  return box;
}

bool FindStyleByName(std::uint32_t name, xtapi::XTStyleSheetRec* record, std::int16_t* id) {
  const std::u16string wanted = HostStringToWide(name);
  // The cheap rejections come first; the length limit is checked only after the style sheet count
  // is read.
  if (name == 0 || wanted.empty()) return false;
  if (static_cast<std::int16_t>(CurDocAPI::GetCurrentDocId()) == -1) return false;
  std::int32_t count = 0;
  if (DebugCheck(qapi::HostCall<xtapi::xsij::GetStyleSheetCount>(&count)) != xtapi::kNoError) return false;
  if (wanted.size() > kStyleNameRoom) return false;
  for (std::int32_t index = 0; index < count; ++index) {
    std::int16_t sheet = 0;
    std::uint16_t kind = 0;
    if (qapi::HostCall<xtapi::xsij::GetStyleSheetAt>(index, &sheet, &kind) != xtapi::kNoError ||
        kind != xtapi::kParagraphStyleSheet) {
      continue;
    }
    xtapi::XTStyleSheetRec found{};
    if (qapi::HostCall<xtapi::xsij::GetStyleSheetRecord>(sheet, &found) != xtapi::kNoError) continue;
    // The name runs to its first zero, or to the end of the array when it has none.
    const std::size_t length = std::find(std::begin(found.name), std::end(found.name), u'\0') - std::begin(found.name);
    // Passing the name through a host string makes both sides of the comparison come from
    // HostStringToWide.
    const qapi::HostString sheetName = qapi::MakeWideHostString(std::u16string_view(found.name, length));
    const std::u16string text = HostStringToWide(sheetName.Value());
    // The whole name must match: "Normal 2" is not "Normal".
    if (!text.empty() && text == wanted) {
      if (record) std::memcpy(record, &found, sizeof found);
      if (id) *id = sheet;
      return true;
    }
  }
  return false;
}

xtapi::XTStatus CreateNamedRgbColor(std::uint32_t rgb, std::u16string_view name, std::int16_t* id,
                                    std::uint32_t colourTable) {
  std::int16_t color = xtapi::kNoColor;
  xtapi::XTStatus status = qapi::HostCall<xtapi::xcmj::NewColor>(colourTable, &color);
  if (status != xtapi::kNoError) return DebugCheck(status);
  // A host that answers success without a colour has made none.
  if (color == xtapi::kNoColor) return DebugCheck(kSequenceFailed);
  // A colour the steps below leave unfinished (no name, black components
  // under a name that promises others) goes again.
  const auto unmade = [&](xtapi::XTStatus failure) {
    // Deletes the new colour from the table before the failure is returned.
    qapi::HostCall<xtapi::xcmj::DeleteColor>(colourTable, color);
    return DebugCheck(failure);
  };
  xtapi::XTStatus nameStatus = xtapi::kNoError;
  const qapi::HostString text = qapi::MakeWideHostString(name, &nameStatus);
  status = text ? qapi::HostCall<xtapi::xcmj::SetColorName>(colourTable, color, text.Value()) : nameStatus;
  if (status != xtapi::kNoError) return unmade(status);
  // The 8-bit components are widened, and the host converts them to a colour specification before
  // they are set.
  const RgbColor16 wide = Rgb8To16(rgb);
  const xtapi::XTRgb16 value{wide.red, wide.green, wide.blue};
  xtapi::XTColorSpec spec{};
  const auto toSpec = qapi::HostEntry<xtapi::xcmj::RgbToColorSpec>();
  if (!toSpec || HostColorCall(toSpec, xtapi::kColorModelRgb, &value, &spec, static_cast<std::int32_t>(sizeof spec)) !=
                     xtapi::kNoError) {
    return unmade(kSequenceFailed);
  }
  if (qapi::HostCall<xtapi::xcmj::SetColorValue>(colourTable, color, xtapi::kColorModelRgb, &spec) != xtapi::kNoError) {
    return unmade(kSequenceFailed);
  }
  // Written only after every step has succeeded.
  if (id) *id = color;
  return DebugCheck(xtapi::kNoError);
}

std::u16string HostStringToWide(std::uint32_t string) {
  if (string == 0) return {};
  std::int32_t length = 0;
  if (qapi::HostCall<xtapi::hstr::HostStringLength>(string, &length) != xtapi::kNoError || length <= 0) return {};
  // One slot more than the length, zero-filled; the result takes exactly `length` characters.
  std::vector<char16_t> buffer(static_cast<std::size_t>(length) + 1, u'\0');
  if (qapi::HostCall<xtapi::hstr::HostStringChars>(string, buffer.data(), length) != xtapi::kNoError) return {};
  return std::u16string(buffer.data(), static_cast<std::size_t>(length));
}

std::u16string NarrowToWide(const char* bytes, std::int32_t length, std::int32_t maximum) {
  if (!bytes || length <= 0) return {};
  // For example, length 10 with maximum 4 gives 4 bytes, and maximum 12 leaves 10.
  if (maximum != 0 && maximum <= length) length = maximum;
  const qapi::HostString string = qapi::MakeHostString(std::string_view(bytes, static_cast<std::size_t>(length)));
  std::u16string text = HostStringToWide(string.Value());
  // The wide text never keeps more characters than bytes were given.
  if (text.size() > static_cast<std::size_t>(length)) text.resize(static_cast<std::size_t>(length));
  return text;
}

xtapi::XTStatus InsertStoryText(std::uint32_t text, std::int32_t position, const char16_t* characters,
                                std::int32_t length, std::int32_t flags) {
  return DebugCheck(qapi::HostCall<xtapi::xtyg::InsertText>(text, position, characters, length, flags));
}

xtapi::XTStatus CopyStoryText(std::uint16_t fromDoc, std::int32_t fromBox, std::int32_t start, std::int32_t end,
                              std::uint16_t toDoc, std::int32_t toBox, std::int32_t position) {
  const auto copy = qapi::HostEntry<xtapi::xtyg::CopyText>();
  // Only a reply of exactly 1 counts as done; a missing entry gives kSequenceFailed.
  const std::uint8_t done = copy ? copy(fromDoc, fromBox, start, end, toDoc, toBox, position) : 0;
  return DebugCheck(done == 1 ? xtapi::kNoError : kSequenceFailed);
}

xtapi::XTStatus ChangeStoryText(std::uint32_t fromText, std::int32_t start, std::int32_t end, std::uint32_t toText,
                                std::int32_t position) {
  const xtapi::XTStatus status = qapi::HostCall<xtapi::xtyg::ChangeText>(fromText, start, end, toText, position);
  if (status == xtapi::kNoError) {
    // Notified and counted only on success, so a failed change leaves the counter unchanged.
    HostTextNotify(0);
    TextChangeCounter::Step();
  }
  return DebugCheck(status);
}

xtapi::XTStatus SetTextAttribute(std::uint32_t story, std::int32_t selector, std::int32_t value) {
  return DebugCheck(qapi::HostCall<xtapi::xtyg::SetTextAttribute>(story, selector, value));
}

xtapi::XTStatus GetSelectionAttributes(std::uint32_t story, xtapi::XTCharAttrRec& attributes) {
  return DebugCheck(qapi::HostCall<xtapi::xtyg::GetSelectionAttributes>(story, &attributes));
}
