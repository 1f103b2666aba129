#include "Filter/Importer.h"

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "Filter/Attrib_DN.h"
#include "Filter/Digger2.h"
#include "Filter/DurnoBox.h"
#include "Filter/Filter_DN.h"
#include "Filter/FixedStory.h"
#include "Filter/FrameResize.h"
#include "Filter/ParagraphObjectIndex.h"
#include "Mixer/ApiFailureTrace.h"
#include "Mixer/BoxBounds.h"
#include "Mixer/BoxModel.h"
#include "Mixer/HostQueries.h"
#include "Mixer/MasterPages.h"
#include "Mixer/ProjectOps.h"
#include "Mixer/StoryOps.h"
#include "PluginOptions.h"
#include "QAPI/CurDocAPI.h"
#include "QAPI/HostCall.h"
#include "QAPI/QStory.h"
#include "QAPI/TextChangeCounter.h"
#include "ReportLog.h"
#include "XTension/DurnoInterface.h"
#include "XTension/ProgressWindow.h"
#include "platform/win_system.h"
#include "xtapi/boxes.h"
#include "xtapi/text.h"

namespace {

constexpr int kGotoMasterLine = 273;
constexpr int kGotoLayoutLine = 309;
constexpr int kMasterPagesLine = 120;
// The prefix of "story_type" before the layout's number.
constexpr std::size_t kStoryTypePrefix = 10;
// The run code of text that carries the plug-in's own mark.
constexpr std::uint32_t kOwnMarkOpcode = xtapi::MarkOpcode(kPluginIdentifier);

bool MultiDoc() { return DurnoInterface::Instance().IsMultiDocMode(); }

// The last box of the chain that `box` begins; a chain that loops ends
// where it would come round.
std::int32_t LastBoxOfChain(std::int32_t box) {
  std::vector<std::int32_t> seen{box};
  for (std::int32_t next = qapi::HostCall<xtapi::xbyl::NextInChain>(box); next != 0;
       next = qapi::HostCall<xtapi::xbyl::NextInChain>(next)) {
    if (std::find(seen.begin(), seen.end(), next) != seen.end()) break;
    seen.push_back(next);
  }
  return seen.back();
}

std::string Narrow(const char16_t* text) {
  std::string narrow;
  for (; text && *text; ++text) narrow.push_back(*text < 0x80 ? static_cast<char>(*text) : '?');
  return narrow;
}

void LogLine(const std::string& text) {
  ReportLog() << text << '\n';
  ReportLog().flush();
}

// Documents counted by the progress of multi-document imports.
std::uint32_t& DocumentCounter() {
  static std::uint32_t counter = 0;
  return counter;
}

}  // namespace

// ---- ImpSentry ----------------------------------------------------------------

ImpSentry::ImpSentry(std::int32_t box, const HiddenRegister& hidden) : box_(box) {
  SetCurrentBox(box_);
  HostTextNotify(0);
  TextChangeCounter::Bump(0);
  StoryText& story = story_.emplace(box_);
  const std::uint32_t text = story.TextRef();
  RangeList marked(box_, true);
  const RunTable& runs = story.TextRuns();
  // The snapshot of the story asks the same of the same runs: the answers
  // are kept for it.
  answers_.places = hidden.KeptPlaces(story);
  // Nearly every object run is a kept place.
  answers_.objectRuns.reserve(answers_.places.size());
  std::size_t nextPlace = 0;
  std::int32_t position = 0;
  for (std::uint32_t i = 0; i < runs.Count(); ++i) {
    const xtapi::XTRunEntry entry = runs.Entry(i);
    const std::int32_t start = position;
    position += entry.length;
    const std::uint32_t flags = entry.value >> 16;
    if (flags != xtapi::kRunFlagObject || entry.length <= 0 || start < marked.LastEnd()) continue;
    ObjectRunAnswer& answer = answers_.objectRuns.emplace_back();
    answer.start = start;
    const HiddenRegister::KeptPlace* const kept =
        story.RunFlags(entry.value) == static_cast<std::int32_t>(xtapi::kRunFlagObject)
            ? HiddenRegister::KeptAt(answers_.places, nextPlace, start)
            : nullptr;
    if (kept && kept->flags == xtapi::kRunFlagObject) {
      answer.source = ObjectRunAnswer::kKept;
      answer.opcode = kept->opcode;
      answer.runEnd = kept->runEnd;
    } else if (qapi::HostCall<xtapi::xtyg::GetRunOpcode>(story.story, start, text, &answer.opcode) ==
               xtapi::kNoError) {
      answer.source = ObjectRunAnswer::kHostOpcode;
    } else {
      continue;
    }
    if ((answer.opcode & 0xFFFFFF00) != kOwnMarkOpcode) continue;
    marked.Add(start, position);
  }
  if (!marked.Ranges().empty()) {
    marked.DeleteText();
    answers_ = {};
  }
}

ImpSentry::~ImpSentry() {
  SetCurrentBox(box_);
  StoryInfo refreshed(box_);
}

StoryText& ImpSentry::Story() {
  if (story_->IsStale() || !story_->TextIsCurrent()) {
    story_.emplace(box_);
    answers_ = {};
  }
  return *story_;
}

// ---- Importer -------------------------------------------------------------------

Importer::Importer(Ref<QuarkDoc> project, Ref<DN_KVL::Import::IDoc> document, bool resizeFrames, bool testStyle,
                   bool setUniqueId, bool newMasterPages)
    : mProject(std::move(project)),
      mDocument(std::move(document)),
      mResizeFrames(resizeFrames),
      mTestStyle(testStyle),
      mSetUniqueId(setUniqueId),
      mNewMasterPages(newMasterPages) {
  mProject->Activate();
  CurDocAPI::ResetState();
  ConnectLayout();
  // The project outlives the importer: its font list is only lent.
  const std::shared_ptr<const QFontList> fonts(std::shared_ptr<const QFontList>(), mProject->FontList());
  mAttributes = std::make_unique<Attribs>(AttribsMode(), fonts);
}

Importer::~Importer() {
  mAttributes.reset();
  mDocument.Reset();
  mProject.Reset();
}

std::unique_ptr<Importer> Importer::Create(Ref<QuarkDoc> project, Ref<DN_KVL::Import::IDoc> document,
                                           bool resizeFrames, bool testStyle, bool setUniqueId,
                                           bool newMasterPages) {
  if (!project || !document) return nullptr;
  try {
    return std::unique_ptr<Importer>(new Importer(std::move(project), std::move(document), resizeFrames, testStyle,
                                                  setUniqueId, newMasterPages));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void Importer::ConnectLayout() {
  // What the last layout's connection found belongs to that layout only.
  mHidden = std::make_unique<HiddenRegister>();
  // The import changes the text it connects, a story at a time: what was
  // read of a story is asked for again (its fixed items) only while the
  // story reads as it did.
  mHidden->KeepPlacesByContent();
  mPrivateBox.reset();
  mStoryMasterSpread.clear();
  mUsedMasterItems.clear();
  mAnchoredItems.clear();
  Connect();
  // The container asked for the new master-page handling where the options
  // did not: the registries must describe this project before any box is
  // classified.
  if (mNewMasterPages && GlobalPluginOptions().GetMasterPageMode() != 1 && PrepareMasterPages(*this) != 0) {
    ApiFailureTrace(ApiFailureKind::ReturnValue, ApiFailureTitle("Importer", kMasterPagesLine, "Importer::Connect"));
  }
  mConnectedLayout = CurDocAPI::GetCurrentDocId();
}

void Importer::OpenProgress() {
  if (!MultiDoc()) {
    mProgress.reset(new ProgressWindow("Importing document", static_cast<std::uint32_t>(std::max(mResult, 1))));
  } else if (!mProgress) {
    mProgress.reset(new ProgressWindow("Importing document", ++DocumentCounter()));
  } else {
    const std::uint32_t range = mProgress->Count();
    mProgress.reset(new ProgressWindow("Importing next document", range));
  }
  mProgress->Update();
}

bool Importer::SwitchLayout(DN_KVL::Import::IStory& story, std::int32_t index, std::int32_t& layoutNumber) {
  const char16_t* const type = story.GetAttr(u"story_type");
  if (!type || !*type) return false;
  const std::string text = Narrow(type);
  std::size_t digits = 0;
  int number = -1;
  if (text.size() > kStoryTypePrefix) {
    try {
      number = std::stoi(text.substr(kStoryTypePrefix), &digits);
    } catch (const std::exception&) {
      digits = 0;
    }
  }
  if (digits == 0 || number < 0) {
    LogLine("####story_type \"" + text + "\" of story " + std::to_string(index) + " names no layout");
    return false;
  }
  if (number == layoutNumber) return false;
  ProjectLayout layout;
  if (!GetProjectLayout(CurrentProjectRef(), number, layout)) {
    LogLine("####story_type \"" + text + "\" of story " + std::to_string(index) + " names no layout");
    return false;
  }
  mProject->SetDocId(layout.docId);
  if (SwitchToLayout(layout.docId) != 0) {
    LogLine("####layout " + std::to_string(number) + " of story " + std::to_string(index) + " cannot be shown");
    return false;
  }
  layoutNumber = number;
  if (layout.docId != mConnectedLayout) ConnectLayout();
  return true;
}

void Importer::CleanLayouts() {
  const std::int32_t project = CurrentProjectRef();
  const std::int32_t count = ProjectLayoutCount(project);
  ProjectLayout first;
  for (std::int32_t index = 0; index < count; ++index) {
    ProjectLayout layout;
    if (!GetProjectLayout(project, index, layout)) continue;
    if (index == 0) first = layout;
    mProject->SetDocId(layout.docId);
    if (SwitchToLayout(layout.docId) != 0) continue;
    UnInstall();
  }
  mPrivateBox.reset();
  if (count > 0) {
    mProject->SetDocId(first.docId);
    SwitchToLayout(first.docId);
  }
}

bool Importer::ProcessMasterStory(DN_KVL::Import::IStory& story, const ParagraphObjectIndex& index, std::int32_t box,
                                  std::int32_t spread) {
  const std::int32_t view = GetDocViewRef();
  if (ViewGotoMaster(view, spread) != 0) {
    ApiFailureTrace(ApiFailureKind::ReturnEmpty, ApiFailureTitle("Importer", kGotoMasterLine, "Importer::Run"));
    return false;
  }
  ProcessStory(story, index, box);
  const ct_Box record(box, true);
  LogTrace(record, "SWITCH VIEW TO LAYOUT [BEFORE] => Masterpage box (used)", -1);
  if (ViewGotoMaster(view, 0) != 0) {
    ApiFailureTrace(ApiFailureKind::ReturnEmpty, ApiFailureTitle("Importer", kGotoLayoutLine, "Importer::Run"));
    return false;
  }
  LogTrace(record, "SWITCH VIEW TO LAYOUT [AFTER] => Masterpage box (used)", -1);
  return true;
}

void Importer::Run() {
  mFailed = false;
  OpenProgress();
  std::int32_t layoutNumber = -1;
  std::int32_t counter = 0;
  const int enlargeMode = GlobalPluginOptions().GetTempBoxMaximizeMode();
  for (std::int32_t i = 0;; ++i, ++counter) {
    Ref<DN_KVL::Import::IStory> story = mDocument->OpenStory(i);
    if (!story) break;
    mStoryIndex = i;
    if (SwitchLayout(*story, i, layoutNumber)) counter = 0;

    const std::int32_t box = FindBox(counter);
    if (box == 0) {
      ReportLog() << "####box for story " << i << " is not found. Trying to import into new created box" << '\n';
      ReportLog().flush();
      MessageBeep(0);
      mFailed = true;
      continue;
    }
    BoxClass boxClass{};
    std::uint16_t masterPage = 0;
    std::int16_t spread = 0;
    if (mNewMasterPages) {
      const ct_Box record(box, false);
      boxClass = ClassifyBox(record, &masterPage);
      spread = record.Spread();
      if (boxClass == BoxClass::LinkedAutotext) {
        LogTrace(record, "Import => skipping autotext box", -1);
        continue;
      }
    }

    // The story's container paragraphs are read once, into the index that
    // both the choice below and the writing use.
    const ParagraphObjectIndex index(*story);
    // The box may take its page's bounds while the text is written, so that
    // the text can flow.
    bool enlarge = enlargeMode == 2 || (enlargeMode == 1 && index.HasObject());
    enlarge = enlarge && HostIsTextBox(box);
    std::int32_t own[4] = {};
    std::int32_t page[4] = {};
    std::uint32_t savedField = 0;
    HostShape savedShape;
    bool enlarged = false;
    if (enlarge && GetBoxBounds(box, &own[0], &own[1], &own[2], &own[3]) == 0 &&
        GetPageBounds(box, &page[0], &page[1], &page[2], &page[3]) == 0) {
      enlarged = ApplyComplexShapeWorkaround(box, page[0], page[1], page[2], page[3], &savedField, &savedShape,
                                             false) == kWorkaroundDone;
    }
    if (!MultiDoc() && mProgress) mProgress->Advance(1);

    bool viewFailed = false;
    if (boxClass == BoxClass::UsedMaster) {
      if (spread < 0) {
        LogTrace(ct_Box(box, false), "WARNING: Spread number invalid for masterpage box", -1);
      } else {
        viewFailed = !ProcessMasterStory(*story, index, box, masterPage);
      }
    } else {
      ProcessStory(*story, index, box);
    }
    if (enlarged) {
      ApplyComplexShapeWorkaround(box, own[0], own[1], own[2], own[3], &savedField, &savedShape, true);
    }
    if (viewFailed) {
      // The rest cannot be trusted to the view; what was written stays,
      // and the clean-up below still runs.
      mFailed = true;
      break;
    }
  }
  if (!MultiDoc() && mProgress) mProgress.reset();
  CleanLayouts();
  ViewGotoMaster(GetDocViewRef(), 0);
}

void Importer::ProcessStory(DN_KVL::Import::IStory& story, std::int32_t box) {
  const ParagraphObjectIndex index(story);
  ProcessStory(story, index, box);
}

void Importer::ProcessStory(DN_KVL::Import::IStory& story, const ParagraphObjectIndex& index, std::int32_t box) {
  ImpSentry sentry(box, *mHidden);
  StoryText& loaded = sentry.Story();
  const FixedStory fixed(loaded, *this, &sentry.Answers());
  // What the connection kept of the story is asked for no more.
  mHidden->ForgetPlaces(fixed.StoryRef());
  Digger digger(fixed, index.HasBreaks());

  const AttrNames names(story);
  Ref<DN_KVL::Import::IPara> para;
  std::int32_t paragraph = -1;
  std::int32_t lastParagraph = -1;
  for (std::size_t k = 0; k < index.size(); ++k) {
    const ParagraphObjectEntry& entry = index[k];
    if (entry.ref == kIndexParagraphEnd) {
      digger.NextParagraph();
      continue;
    }
    if (entry.IsObject()) {
      if (!digger.PlaceObject(entry.ref, entry.role, true)) {
        ReportLog() << "*** Object(s) not been imported: para=" << entry.paragraph << "  ref=" << entry.ref << '\n';
        ReportLog().flush();
      }
      continue;
    }
    if (entry.paragraph != paragraph) {
      paragraph = entry.paragraph;
      para = index.KeptPara(paragraph);
      if (!para) para = story.OpenPara(paragraph);
      std::int32_t id = -1;
      if (para && mSetUniqueId && para->GetNumericAttr(u"uniqID", id) && id != -1) digger.InsertHidden(id);
    }
    if (!para) continue;
    Ref<DN_KVL::Import::IRun> run = index.TakeRun(paragraph, entry.run);
    if (!run) run = para->OpenRun(entry.run);
    const bool last = k + 1 < index.size() && index[k + 1].ref == kIndexParagraphEnd;
    // The working box keeps the source run's host formatting under its
    // "private" number: the text starts from it, and the run's attributes
    // (a translator's bold or colour) go over it. A run without a valid
    // number takes its attributes alone. The paragraph's format is not
    // set again from the sample: the translation goes into the host
    // paragraph its source stood in, which keeps its own format (setting
    // the format found at the first such run on later paragraphs would
    // give them all that one).
    std::int32_t number = -1;
    const xtapi::XTCharAttrRec* const sample =
        run && mPrivateBox && run->GetNumericAttrById(names.Id(AttrNames::kPrivate), number)
            ? mPrivateBox->SampleAttributes(number)
            : nullptr;
    digger.InsertRun(run, *mAttributes, last, sample, &names);
    lastParagraph = paragraph;
  }

  // The old text goes before the box is measured: measured with it, the
  // box would grow for text that is not there any more.
  digger.Finish();
  // The text that does not fit stands past the last box of the chain: that
  // box grows, and what still does not fit is told.
  const std::int32_t last = LastBoxOfChain(box);
  SetCurrentBox(last);
  if (!GetBoxBounds()) return;
  if (mResizeFrames) {
    ResizeFrames(lastParagraph);
    SetCurrentBox(last);
    if (!GetBoxBounds()) return;
  }
  ReportLog() << "####text of story " << mStoryIndex << " does not fit its box" << '\n';
  ReportLog().flush();
}
