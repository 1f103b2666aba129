/*
 * Builds and reads the sample boxes that carry character formatting between export and import. On
 * export, DurnoBoxExp makes two working text boxes and links them to the mapper as story numbers
 * -1 and -2. It takes one short sample character from each distinct style run of the mapper's
 * boxes and writes the samples into two-unit slots of the first box. It then copies that box into
 * the second, restores each slot's attributes there over the Normal paragraph style, and keeps one
 * slot per distinct run value, numbered by position. On import, DurnoBoxImp finds the second box
 * (or the first, at one unit per sample), treats slot k as sample k, reads slot attributes lazily,
 * and copies a sample's text into a story through Probe::CopyTo.
 */
#include "Filter/DurnoBox.h"

#include <memory>
#include <optional>
#include <stdexcept>

#include "Filter/Filter_DN.h"
#include "Filter/Mapper.h"
#include "Mixer/HostSequences.h"
#include "Mixer/StoryOps.h"
#include "PluginOptions.h"
#include "QAPI/CurDocAPI.h"
#include "QAPI/HostCall.h"
#include "QAPI/HostObjects.h"
#include "QAPI/QFontList.h"
#include "QAPI/QStory.h"
#include "QAPI/TextChangeCounter.h"
#include "XTension/BreakPoint.h"
#include "XTension/DebugReport.h"
#include "XTension/DurnoException.h"
#include "XTension/DurnoInterface.h"
#include "XTension/ProgressWindow.h"
#include "xtapi/box_records.h"
#include "xtapi/styles.h"
#include "xtapi/text.h"

namespace {

// Places of the internal checks of this file.
constexpr int kNoWorkingBoxLine = 2010;
constexpr int kLongSampleLine = 2031;
constexpr int kFirstBoxNotEmptyLine = 2044;
constexpr int kShrankLine = 2061;
constexpr int kSlotLine = 2068;
constexpr int kSpaceLine = 2075;
constexpr int kSlotLengthLine = 2092;
constexpr int kSecondBoxLengthLine = 2097;
constexpr int kRunOffSlotLine = 2110;
constexpr int kSampleValueLine = 2125;
constexpr int kSampledTwiceLine = 2126;
constexpr int kNegativeLengthLine = 2140;

// Units of a slot of the working boxes.
constexpr std::int32_t kSlotUnits = 2;
constexpr char16_t kSpace = u' ';
constexpr std::uint16_t kMixedStyles = 0xFFFF;
// The working boxes' story numbers.
constexpr std::int32_t kFirstBoxNumber = -1;
constexpr std::int32_t kSecondBoxNumber = -2;

// The reference starts at 0 and stays 0 when the host call does not fill it.
std::uint32_t TextRefOf(std::uint32_t story) {
  std::uint32_t text = 0;
  qapi::HostCall<xtapi::xtyg::GetTextRef>(story, &text);
  return text;
}

std::int32_t LengthOf(std::int32_t box) { return StoryInfo(box).length; }

// One space at `position` of the box's story; whether the story grew by it.
bool InsertSpace(std::int32_t box, std::int32_t position) {
  // The length is taken before the insertion; a story that did not grow by exactly one unit
  // answers false, which the padding loop reports.
  const StoryInfo info(box);
  InsertStoryText(TextRefOf(info.story), position, &kSpace, 1, 0);
  TextChangeCounter::Bump(0);
  return LengthOf(box) == info.length + 1;
}

// Style bits go one at a time: the host turns a bit off only when every
// character of the selection has it.
void ToggleStyleBits(std::uint32_t story, std::uint16_t bits) {
  // Walks all 16 bits from the lowest, one toggle call per set bit, so a difference of 0x0081
  // makes two calls.
  for (std::uint16_t bit = 1; bit != 0; bit = static_cast<std::uint16_t>(bit << 1)) {
    if (bits & bit) SetTextAttribute(story, xtapi::kAttrStyle, bit);
  }
}

// Gives the selection of the story the character attributes of `saved` that
// the host can set one by one.
void ApplyCharAttributes(std::uint32_t story, const xtapi::XTCharAttrRec& saved, const QFontList& fonts) {
  // The selection's attributes are read once, and each attribute below is set only where the saved
  // one differs from them.
  xtapi::XTCharAttrRec current{};
  GetSelectionAttributes(story, current);
  // The font is set only when the font list knows its id; otherwise the slot keeps the font it
  // has.
  if (saved.fontId != current.fontId && fonts.Find(saved.fontId)) {
    SetTextAttribute(story, xtapi::kAttrFont, saved.fontId);
  }
  if (saved.size != current.size) SetTextAttribute(story, xtapi::kAttrSize, saved.size);
  if (saved.colour != current.colour) SetTextAttribute(story, xtapi::kAttrColour, saved.colour);
  if (saved.kerning != current.kerning) SetTextAttribute(story, xtapi::kAttrKerning, saved.kerning);
  if (saved.tracking != current.tracking) SetTextAttribute(story, xtapi::kAttrTracking, saved.tracking);
  if (saved.shade != current.shade) SetTextAttribute(story, xtapi::kAttrShade, saved.shade);
  if (saved.scale != current.scale) SetTextAttribute(story, xtapi::kAttrScale, saved.scale);
  // A slot is of one format here (the paragraph style gave it one); mixed
  // styles are neither saved nor set.
  if (saved.style != kMixedStyles && current.style != kMixedStyles && saved.style != current.style) {
    // The xor holds exactly the differing bits, and since the slot is of one format each toggle
    // flips its bit: saved 0x0081 over current 0x0001 toggles only 0x0080.
    ToggleStyleBits(story, static_cast<std::uint16_t>(saved.style ^ current.style));
  }
  if (saved.shiftFraction != current.shiftFraction) {
    // Kept downwards as a fraction of the size; set upwards in points, in
    // the thousandths of a point the host takes shifts in: the fraction
    // holds a shift such as 2 points of 12 only to within its last unit.
    const std::int32_t down = qapi::HostCall<xtapi::xtyg::FixedMultiply>(saved.size, saved.shiftFraction);
    // Down is a 16.16 value of points downwards; it is negated, scaled to thousandths and rounded
    // half away from zero by the ∓32768 before the truncating division. With size 12 points and
    // fraction 10923, down is 131076, thousandths -2000, and the set shift -131072, exactly -2.0.
    const std::int64_t thousandths = (std::int64_t{-down} * 1000 + (down > 0 ? -32768 : 32768)) / 65536;
    SetTextAttribute(story, xtapi::kAttrBaselineShift, static_cast<std::int32_t>(thousandths * 65536 / 1000));
  }
}

// Compares the same attributes ApplyCharAttributes handles; used to check a sample that was
// inserted as a text object.
bool SameLook(const xtapi::XTCharAttrRec& a, const xtapi::XTCharAttrRec& b) {
  return a.fontId == b.fontId && a.style == b.style && a.size == b.size && a.colour == b.colour &&
         a.kerning == b.kerning && a.tracking == b.tracking && a.shiftFraction == b.shiftFraction &&
         a.shade == b.shade && a.scale == b.scale;
}

}  // namespace

// ---- DurnoBox -----------------------------------------------------------------

std::int32_t DurnoBox::Probe::CopyTo(const Probe& sample, std::int32_t box, std::int32_t position) {
  // Both copy paths answer the sample's length on success, without measuring the target, and 0 on
  // an error code or any exception.
  try {
    if (GlobalPluginOptions().UseObsoleteCopyText()) {
      const std::uint16_t document = CurDocAPI::GetCurrentDocId();
      if (CopyStoryText(document, sample.box, sample.position, sample.position + sample.length, document, box,
                        position) != xtapi::kNoError) {
        return 0;
      }
      TextChangeCounter::Bump(0);
      return sample.length;
    }
    StoryInfo from(sample.box);
    StoryInfo to(box);
    from.RefreshIfStale();
    to.RefreshIfStale();
    if (ChangeStoryText(TextRefOf(from.story), sample.position, sample.position + sample.length, TextRefOf(to.story),
                        position) != xtapi::kNoError) {
      return 0;
    }
    return sample.length;
  } catch (...) {
    return 0;
  }
}

// Any exception from the constructor, including working boxes that cannot be made, gives nullptr
// instead; InstallImport does the same for the import side.
std::unique_ptr<DurnoBox> DurnoBox::Install(Mapper& mapper) {
  try {
    return std::make_unique<DurnoBoxExp>(mapper);
  } catch (...) {
    return nullptr;
  }
}

std::unique_ptr<DurnoBox> DurnoBox::InstallImport(Mapper& mapper) {
  try {
    return std::make_unique<DurnoBoxImp>(mapper);
  } catch (...) {
    return nullptr;
  }
}

// ---- DurnoBoxExp ----------------------------------------------------------------

DurnoBoxExp::DurnoBoxExp(Mapper& mapper) : mMapper(mapper) {
  // Both boxes are made before either is linked, so a failure leaves nothing registered with the
  // mapper.
  mFirstBox = CreateWorkingTextBox();
  mSecondBox = CreateWorkingTextBox();
  if (mFirstBox == 0 || mSecondBox == 0) {
    ReportInternalError("DurnoBox", kNoWorkingBoxLine);
    // Half a pair would stay in the project untagged, and never be removed.
    for (const std::int32_t box : {mFirstBox, mSecondBox}) {
      if (box != 0) qapi::HostCall<xtapi::xbgl::DeleteBox>(box, xtapi::xbgl::kDeleteItemFlags);
    }
    throw std::runtime_error("the working boxes cannot be made");
  }
  mapper.LinkBox(mFirstBox, kFirstBoxNumber);
  mapper.LinkBox(mSecondBox, kSecondBoxNumber);
  // Until CopyToSecondBox switches them, the first box and one unit per sample are the current
  // ones.
  mBox = mFirstBox;
  mUnitsPerSample = 1;
  mapper.SetCurBox();
  CollectSamples();
  FillFirstBox();
  CopyToSecondBox();
  ResetSecondBox();
  NumberSamples();
}

std::int32_t DurnoBoxExp::PrivateId(std::int16_t runValue) {
  // -1 for a run value that got no sample; otherwise the slot number NumberSamples gave it.
  const auto found = mSampleOfRun.find(runValue);
  return found == mSampleOfRun.end() ? -1 : found->second.number;
}

void DurnoBoxExp::SetProgress(std::uint32_t value) const {
  if (mMapper.mProgress && !DurnoInterface::Instance().IsMultiDocMode()) mMapper.mProgress->SetValue(value);
}

void DurnoBoxExp::CollectSamples() {
  // Box numbers are asked for from 0 upwards; the first number without a box ends the collection.
  for (std::int32_t n = 0;; ++n) {
    const std::int32_t box = mMapper.FindBox(n);
    if (box == 0) return;
    // The mapper's recorded runs are used when it has them for this box; otherwise the story's own
    // style runs are read.
    if (const std::vector<SampleRun>* const runs = mMapper.SampleRunsOf(n, box)) {
      // The runs as the analysis met them; the story's text reference is
      // asked for when a run gives a new sample.
      std::uint32_t text = 0;
      for (const SampleRun& run : *runs) {
        // Each run value is sampled once, from the first run that has it in box order.
        if (mProbes.count(run.value)) continue;
        if (text == 0) text = TextRefOf(StoryInfo(box).story);
        TakeProbe(box, text, run);
      }
      continue;
    }
    StoryText story(box, StoryText::Load::kRuns);
    const std::uint32_t text = story.TextRef();
    StoryText::RunCursor cursor;
    for (cursor.Begin(story); cursor.HasMore(); cursor.Next()) {
      // Only runs that hold text a sample can be taken from.
      const auto kind = static_cast<std::uint32_t>(cursor.Current());
      // Only plain text runs and the run kinds from kRunFlagPageLast to kRunFlagPageNext are
      // sampled; empty runs are skipped as well.
      if (kind != xtapi::kRunFlagText && (kind < xtapi::kRunFlagPageLast || kind > xtapi::kRunFlagPageNext)) continue;
      const SampleRun run{cursor.position, cursor.RunEnd(), cursor.CurrentChar(), cursor.attributes};
      if (run.position >= run.end || mProbes.count(run.value)) continue;
      TakeProbe(box, text, run);
    }
  }
}

void DurnoBoxExp::TakeProbe(std::int32_t box, std::uint32_t text, const SampleRun& run) {
  // The probe starts at the run's first position with length 1; only an ordinary character met
  // below changes that.
  Probe probe;
  probe.box = box;
  probe.position = run.position;
  probe.length = 1;
  probe.attributes = run.attributes;
  probe.runValue = run.value;
  // Steps with the host's own character positions, so a character of two units is one step; the
  // walk also stops when the host gives no forward step.
  for (std::int32_t at = run.position; at < run.end;) {
    std::int32_t charClass = 0;
    std::int32_t next = at;
    qapi::HostCall<xtapi::xtyg::GetCharClass>(text, at, &charClass);
    qapi::HostCall<xtapi::xtyg::NextCharPosition>(text, at, &next);
    if (charClass == xtapi::kCharClassOrdinary) {
      probe.position = at;
      // A character of one or two units fits a slot and is found; a longer one is reported and
      // left not found, so FillFirstBox fills its slot with spaces only.
      probe.length = next - at;
      if (probe.length >= 3) ReportInternalError("DurnoBox", kLongSampleLine);
      probe.found = probe.length > 0 && probe.length <= kSlotUnits;
      break;
    }
    if (next <= at) break;
    at = next;
  }
  // mQueue keeps the order of first meeting, which fixes the slot order: probe i goes to slot i.
  mQueue.push_back(run.value);
  mProbes.emplace(run.value, probe);
}

void DurnoBoxExp::FillFirstBox() {
  SetCurrentBox(mFirstBox);
  const StoryInfo empty(mFirstBox);
  if (empty.length != 0) ReportInternalError("DurnoBox", kFirstBoxNotEmptyLine);
  // A placeholder in front gives the first sample something to follow; it
  // goes at the end.
  qapi::HostCall<xtapi::xtyg::SetSelection>(empty.story, 0, 0, 0);
  SetTextAttribute(empty.story, xtapi::kAttrMark, 0);
  InsertStoryText(TextRefOf(empty.story), 0, &kSpace, 1, 0);
  TextChangeCounter::Bump(0);
  // The placeholder [0, 1) is deleted after all slots are written, which moves slot i from 1 + 2i
  // to 2i.
  RangeList removal(mFirstBox, true);
  removal.Add(0, 1);

  const auto count = static_cast<std::uint32_t>(mQueue.size());
  for (std::uint32_t i = 0; i < count; ++i) {
    Probe& probe = mProbes.at(mQueue[i]);
    const std::int32_t start = LengthOf(mFirstBox);
    // A probe not found copies nothing, and its whole slot becomes padding.
    const std::int32_t copied = probe.found ? Probe::CopyTo(probe, mFirstBox, start) : 0;
    std::int32_t grown = LengthOf(mFirstBox) - start;
    if (grown < copied) ReportInternalError("DurnoBox", kShrankLine);
    if (copied > 0 && grown > copied) {
      // The copy brought more than the sample: put the sample itself there.
      const StoryInfo info(mFirstBox);
      // The surplus is deleted, and the sample's own characters are read from its story and
      // inserted with the probe's attributes as one text object, whose look is then checked.
      qapi::HostCall<xtapi::xtyg::DeleteText>(info.story, start, start + grown);
      TextChangeCounter::Bump(0);
      const StoryInfo source(probe.box);
      std::u16string characters(static_cast<std::size_t>(probe.length), u'\0');
      qapi::HostCall<xtapi::xtyg::ReadText>(source.story, probe.position, probe.length, characters.data());
      const xtapi::XTTextObject object{characters.data(), probe.length, probe.attributes};
      qapi::HostCall<xtapi::xtyg::InsertTextObject>(TextRefOf(info.story), start, &object);
      TextChangeCounter::Bump(0);
      xtapi::XTCharAttrRec inserted{};
      qapi::HostCall<xtapi::xtyg::SetSelection>(info.story, start, start + probe.length, 0);
      GetSelectionAttributes(info.story, inserted);
      if (!SameLook(inserted, probe.attributes)) BreakPoint_DN("GroupPatch_Jap1 FAILED");
      grown = LengthOf(mFirstBox) - start;
    }
    if (grown > kSlotUnits) ReportInternalError("DurnoBox", kSlotLine);
    // A slot shorter than two units is padded at the story's end with spaces written under mark 0:
    // a one-unit sample gets one space, a missing one two.
    if (grown < kSlotUnits) {
      const StoryInfo info(mFirstBox);
      qapi::HostCall<xtapi::xtyg::SetSelection>(info.story, info.length, info.length, 0);
      SetTextAttribute(info.story, xtapi::kAttrMark, 0);
      for (; grown < kSlotUnits; ++grown) {
        if (!InsertSpace(mFirstBox, LengthOf(mFirstBox))) ReportInternalError("DurnoBox", kSpaceLine);
      }
    }
    // Progress runs from 10 towards 20 over the fill: with 10 probes, probe 5 shows 15.
    if (!DurnoInterface::Instance().IsMultiDocMode()) SetProgress(10 + 10 * i / count);
  }
  removal.DeleteText();
}

void DurnoBoxExp::CopyToSecondBox() {
  const StoryInfo first(mFirstBox);
  if (GlobalPluginOptions().UseObsoleteCopyText()) {
    const std::uint16_t document = CurDocAPI::GetCurrentDocId();
    CopyStoryText(document, mFirstBox, 0, first.length, document, mSecondBox, 0);
    TextChangeCounter::Bump(0);
  } else {
    const StoryInfo second(mSecondBox);
    ChangeStoryText(TextRefOf(first.story), 0, first.length, TextRefOf(second.story), 0);
  }
  // From here the second box and its units per sample are the current ones.
  mBox = mSecondBox;
  mUnitsPerSample = mSecondUnits;
}

void DurnoBoxExp::ResetSecondBox() {
  const StoryInfo second(mSecondBox);
  std::int16_t normal = 0;
  const qapi::HostString name = qapi::MakeHostString("Normal");
  // When a paragraph style named Normal exists it is applied over the whole second box, which may
  // change every slot's format; the loop below sets each slot's saved attributes back.
  if (FindStyleByName(name.Value(), nullptr, &normal)) {
    qapi::HostCall<xtapi::xsij::ApplyParagraphStyleSheet>(second.story, 0, second.length, normal);
    TextChangeCounter::Bump(0);
  }
  const QFontList fonts;
  const auto count = static_cast<std::uint32_t>(mQueue.size());
  for (std::uint32_t i = 0; i < count; ++i) {
    // Slot i is [2i, 2i + 2), as FillFirstBox left it.
    const std::int32_t slot = static_cast<std::int32_t>(i) * kSlotUnits;
    qapi::HostCall<xtapi::xtyg::SetSelection>(second.story, slot, slot + kSlotUnits, 0);
    ApplyCharAttributes(second.story, mProbes.at(mQueue[i]).attributes, fonts);
    // Setting attributes must leave the story length unchanged; any change is reported.
    if (LengthOf(mSecondBox) != second.length) ReportInternalError("DurnoBox", kSlotLengthLine);
    if (!DurnoInterface::Instance().IsMultiDocMode()) SetProgress(20 + 10 * i / count);
  }
  TextChangeCounter::Bump(0);
  if (LengthOf(mSecondBox) != static_cast<std::int32_t>(count) * kSlotUnits) {
    ReportInternalError("DurnoBox", kSecondBoxLengthLine);
  }
}

void DurnoBoxExp::NumberSamples() {
  // Numbers go to run values in order of first appearance, and each slot takes the number of the
  // value whose run covers it.
  std::vector<std::int32_t> slotNumber(mQueue.size(), -1);
  std::map<std::uint32_t, std::int32_t> numberOfValue;
  {
    StoryText second(mSecondBox);
    RangeList removal(mSecondBox, true);
    const RunTable& runs = second.StyleRuns();
    std::int32_t position = 0;
    for (std::uint32_t k = 0; k < runs.Count(); ++k) {
      const xtapi::XTRunEntry run = runs.Entry(k);
      // Runs must start on slot boundaries, since each slot was given one format.
      if (position % kSlotUnits != 0) ReportInternalError("DurnoBox", kRunOffSlotLine);
      const auto known = numberOfValue.find(run.value);
      const bool fresh = known == numberOfValue.end();
      const std::int32_t number =
          fresh ? numberOfValue.emplace(run.value, static_cast<std::int32_t>(numberOfValue.size())).first->second
                : known->second;
      for (std::int32_t slot = position / kSlotUnits;
           slot * kSlotUnits < position + run.length && slot < static_cast<std::int32_t>(slotNumber.size()); ++slot) {
        slotNumber[static_cast<std::size_t>(slot)] = number;
      }
      // A new value keeps its first slot; everything else goes.
      removal.Add(fresh ? position + kSlotUnits : position, position + run.length);
      position += run.length;
    }
    // Example: runs of 4, 2 and 2 units with values A, B, A number A 0 and B 1; slots 0 to 3 get
    // 0, 0, 1, 0; [2, 4) and [6, 8) go, leaving A at [0, 2) and B at [2, 4), so number n stands at
    // n * kSlotUnits.
    removal.DeleteText();
  }
  // Each queued probe takes its slot's number and is filed under its 16-bit run value for
  // PrivateId.
  for (std::size_t i = 0; i < mQueue.size(); ++i) {
    Probe& probe = mProbes.at(mQueue[i]);
    const auto value = static_cast<std::int16_t>(mQueue[i]);
    if (probe.runValue != mQueue[i]) ReportInternalError("DurnoBox", kSampleValueLine);
    if (mSampleOfRun.count(value)) ReportInternalError("DurnoBox", kSampledTwiceLine);
    probe.number = slotNumber[i];
    mSampleOfRun.emplace(value, probe);
  }
}

// ---- DurnoBoxImp ----------------------------------------------------------------

DurnoBoxImp::DurnoBoxImp(Mapper& mapper) {
  // The second box is read in slots of two units; when only the first box is found, it is read at
  // one unit per sample.
  std::int32_t units = kSlotUnits;
  std::int32_t box = mapper.FindBox(kSecondBoxNumber);
  if (box == 0) {
    box = mapper.FindBox(kFirstBoxNumber);
    units = 1;
  }
  // Without either box no sample is made, so SampleAttributes answers nullptr and CopyProbe 0.
  if (box == 0) return;
  if (units != 1 && units != kSlotUnits) ReportError(DurnoException(kErrMapperFormat, ""));
  mBox = box;
  mUnitsPerSample = units;
  const std::int32_t length = StoryInfo(box).length;
  if (length < 0) ReportInternalError("DurnoBox", kNegativeLengthLine);
  // Sample k is [k * units, (k + 1) * units); a trailing part shorter than a slot is left out, so
  // 7 units in slots of 2 make three samples.
  for (std::int32_t k = 0; k < length / units; ++k) {
    Probe sample;
    sample.box = box;
    sample.position = k * units;
    sample.length = units;
    sample.number = k;
    sample.found = true;
    mSamples.push_back(sample);
  }
}

void DurnoBoxImp::ReadAttributes() {
  // The flag is set first and every entry starts empty, so a sample the runs do not reach stays
  // without attributes.
  mAttributesRead = true;
  mAttributes.assign(mSamples.size(), std::nullopt);
  if (mBox == 0 || mSamples.empty()) return;
  const StoryText story(mBox);
  const std::uint32_t text = TextRefOf(story.story);
  const RunTable& runs = story.StyleRuns();
  std::uint32_t run = 0;
  std::int32_t runStart = 0;
  for (std::size_t k = 0; k < mSamples.size(); ++k) {
    // Samples ascend, so the run cursor only moves forward: with runs of 4 and 2 units, the sample
    // at 4 passes the first run (0 + 4 <= 4) and reads the second.
    while (run < runs.Count() && runStart + runs.Entry(run).length <= mSamples[k].position) {
      runStart += runs.Entry(run).length;
      ++run;
    }
    // Once the runs are used up, no later sample can be reached either.
    if (run == runs.Count()) break;
    xtapi::XTCharAttrRec attributes{};
    std::uint16_t value = 0;
    // A host error leaves this sample without attributes.
    if (qapi::HostCall<xtapi::xtyg::GetRunAttributes>(text, runs.Entry(run).value, &attributes, &value) ==
        xtapi::kNoError) {
      mAttributes[k] = attributes;
    }
  }
}

const xtapi::XTCharAttrRec* DurnoBoxImp::SampleAttributes(std::int32_t privateNumber) {
  // Attributes are read on the first request only; an out-of-range number or a sample without
  // attributes answers nullptr.
  if (privateNumber < 0 || privateNumber >= static_cast<std::int32_t>(mSamples.size())) return nullptr;
  if (!mAttributesRead) ReadAttributes();
  const std::optional<xtapi::XTCharAttrRec>& sample = mAttributes[static_cast<std::size_t>(privateNumber)];
  return sample ? &*sample : nullptr;
}

std::int32_t DurnoBoxImp::CopyProbe(std::int32_t privateNumber, std::int32_t box, std::int32_t position) {
  // An out-of-range number, or no samples at all, answers 0, as a failed copy does.
  if (privateNumber < 0 || mSamples.empty() || privateNumber >= static_cast<std::int32_t>(mSamples.size())) return 0;
  return Probe::CopyTo(mSamples[static_cast<std::size_t>(privateNumber)], box, position);
}
