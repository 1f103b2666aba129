// The layout analysis of the Mapper: every text box that begins a story of
// translatable text gets the next story number (document spreads first,
// then the unused master spreads; anchored boxes before the box that holds
// them), the working boxes are installed, and the connection counts the
// stories and registers the anchored objects and hidden markers of each in
// the hidden-content register.
#include "Filter/Mapper.h"

#include <algorithm>
#include <cstring>
#include <list>
#include <ostream>
#include <set>
#include <tuple>
#include <vector>

#include "Filter/DurnoBox.h"
#include "Filter/Filter_DN.h"
#include "Mixer/ApiFailureTrace.h"
#include "Mixer/BoxRecordLock.h"
#include "Mixer/HostQueries.h"
#include "Mixer/MasterPages.h"
#include "Mixer/ProjectOps.h"
#include "Mixer/StoryOps.h"
#include "PluginOptions.h"
#include "QAPI/HostCall.h"
#include "QAPI/QStory.h"
#include "ReportLog.h"
#include "XTension/BreakPoint.h"
#include "XTension/DebugReport.h"
#include "XTension/DurnoException.h"
#include "XTension/DurnoInterface.h"
#include "XTension/ProgressWindow.h"
#include "xtapi/box_records.h"
#include "xtapi/boxes.h"
#include "xtapi/documents.h"
#include "xtapi/pages.h"
#include "xtapi/strings.h"
#include "xtapi/text.h"

namespace {

// Places of the internal checks and failure traces of this file.
constexpr int kWorkingBoxLeftLine = 1104;
constexpr int kUnInstallLine = 1131;
constexpr int kUnInstallLoopLine = 1133;
constexpr int kNotTextBoxLine = 1170;
constexpr int kAnchorDepthLine = 1201;
constexpr int kGroupSizeLine = 1262;
constexpr int kGroupItselfLine = 1268;
constexpr int kUnusedMasterLine = 1305;
constexpr int kConnectLine = 1360;
constexpr int kNoAnchoredItemLine = 1402;
constexpr int kRegisterRefusedLine = 1405;
constexpr int kMasterPatchLine = 1460;
constexpr int kCurBoxNotTextLine = 1490;
constexpr int kCurBoxModeLine = 1496;

// Anchored boxes nested deeper than this are not analysed.
constexpr std::int32_t kMaxAnchorDepth = 1000;
// A text of at least this many repetitions of one character, or one pair of
// characters, is a filler line and gets no number.
constexpr std::int32_t kFillerRepeats = 20;
// From this many failed anchored-item look-ups on, each failure is reported.
constexpr std::int32_t kReportedAnchorFailures = 5;
// What an analysis returns until it has connected.
constexpr std::int32_t kNotConnected = -777;

void Trace(ApiFailureKind kind, int line, const char* function) {
  ApiFailureTrace(kind, ApiFailureTitle("Mapper", line, function));
}

// The item anchored at the cursor's run, 0 for none. `anchored` tells
// whether the run is an anchored item at all, rather than an opcode stored
// in the text (a paragraph id, a text mark), which holds no item. What the
// host answered goes into `known`, for the marker read at the same run.
std::int32_t AnchoredItemAtRun(const StoryText::RunCursor& cursor, std::int32_t box, bool& anchored,
                               KnownObjectRun* known = nullptr) {
  StoryText& story = *cursor.story;
  story.RefreshIfStale();
  const std::uint32_t text = story.TextRef();
  const std::int32_t item = qapi::HostCall<xtapi::xtyg::AnchoredItemAt>(text, cursor.position, box);
  // The box shows the cursor's story: its answer is the story's.
  if (known) *known = {false, 0, true, item};
  anchored = item != 0;
  if (!anchored) {
    std::uint32_t opcode = 0;
    const bool answered =
        qapi::HostCall<xtapi::xtyg::GetRunOpcode>(story.story, cursor.position, text, &opcode) == xtapi::kNoError;
    anchored = opcode == xtapi::kAnchoredItemOpcode;
    if (known && answered) {
      known->hasOpcode = true;
      known->opcode = opcode;
    }
  }
  return item;
}

// The scan of a story's text for a filler line: visible characters (above
// 0x20) counted, each one c1, or each the pair c1 c2, with any white space
// between the repetitions.
class FillerScan {
 public:
  void Take(std::u16string_view text, std::int32_t first, std::int32_t end) {
    end = std::min<std::int32_t>(end, static_cast<std::int32_t>(text.size()));
    for (std::int32_t at = first; at < end && pattern_; ++at) {
      const char16_t c = text[static_cast<std::size_t>(at)];
      if (c <= 0x20) continue;
      ++count_;
      const bool hasNext = at + 1 < end;
      const char16_t next = hasNext ? text[static_cast<std::size_t>(at) + 1] : 0;
      if (count_ == 1) {
        c1_ = c;
        c2_ = hasNext && next > 0x20 && next != c1_ ? next : 0;
        if (c2_ != 0) ++at;
        continue;
      }
      if (c != c1_) {
        pattern_ = false;
      } else if (c2_ != 0) {
        if (hasNext && next == c2_) {
          ++at;
        } else {
          pattern_ = false;
        }
      }
    }
  }
  bool Open() const { return pattern_; }
  // No visible character, or a filler line.
  bool NumberLess() const { return count_ == 0 || (pattern_ && count_ >= kFillerRepeats); }

 private:
  std::int32_t count_ = 0;
  char16_t c1_ = 0;
  char16_t c2_ = 0;
  bool pattern_ = true;
};

// The sample runs of one story as its walk meets them: the first run of
// each value that holds characters.
class SampleRunScan {
 public:
  void Take(const StoryText::RunCursor& cursor, std::uint32_t kind) {
    if (kind != xtapi::kRunFlagText && (kind < xtapi::kRunFlagPageLast || kind > xtapi::kRunFlagPageNext)) return;
    const std::uint16_t value = cursor.CurrentChar();
    if (value == last_) return;
    const std::int32_t end = cursor.RunEnd();
    if (cursor.position >= end) return;
    // A bit for each value seen, made at the first run.
    if (seen_.empty()) seen_.resize(kValueWords);
    std::uint64_t& word = seen_[value / 64];
    const std::uint64_t bit = std::uint64_t{1} << (value % 64);
    last_ = value;
    if ((word & bit) != 0) return;
    word |= bit;
    runs_.push_back({cursor.position, end, value, cursor.attributes});
  }
  std::vector<SampleRun> Take() { return std::move(runs_); }

 private:
  static constexpr std::size_t kValueWords = 0x10000 / 64;
  std::vector<SampleRun> runs_;
  std::vector<std::uint64_t> seen_;
  // The value of the last run taken or passed over for being seen: -1 none.
  std::int32_t last_ = -1;
};

// The numbers of what the connection registers, as if every story had been
// walked front to back and each marker registered as met, whatever order
// the stories are walked in: anchored items first (an item numbered as a
// story keeps its number, any other takes the next one after the stories,
// in story order), then every other marker from the number after the last
// anchored item on, an opcode stored in the text sharing the number that
// comes next. A key met more than once is numbered where it comes first.
class MarkerNumbering {
 public:
  // For `stories` stories; slots from `firstSlot` on are new to the
  // register.
  MarkerNumbering(std::size_t stories, std::size_t firstSlot)
      : firstSlot_(firstSlot), nonOwn_(stories), markers_(stories) {}

  // An anchored item registered in `slot` (HiddenRegister::kNoSlot for
  // none), the `at`-th find of the story's walk; `own` is its story number
  // or -1. False when it is refused: registered before, by itself or
  // another anchored item that comes first.
  bool Anchored(std::pair<std::size_t, bool> slot, std::size_t story, std::int32_t at, std::int32_t own) {
    const std::int32_t ordinal = own < 0 ? nonOwn_[story]++ : 0;
    if (slot.first == HiddenRegister::kNoSlot || slot.first < firstSlot_) return false;
    const First find{0, false, static_cast<std::int32_t>(story), at, own, ordinal};
    if (slot.second) {
      firsts_.push_back(find);
      return true;
    }
    First& first = firsts_[slot.first - firstSlot_];
    const bool refused = first.phase == 0;
    if (Before(find, first)) first = find;
    return !refused;
  }
  // Any other marker (`object`: an opcode stored in the text).
  void Marker(std::pair<std::size_t, bool> slot, std::size_t story, std::int32_t at, bool object) {
    if (slot.first == HiddenRegister::kNoSlot || slot.first < firstSlot_) return;
    const First find{1, object, static_cast<std::int32_t>(story), at, -1, 0};
    if (slot.second) {
      firsts_.push_back(find);
    } else if (First& first = firsts_[slot.first - firstSlot_]; Before(find, first)) {
      first = find;
    } else {
      return;
    }
    markers_[story].push_back(slot.first);
  }
  // Numbers the new slots, the stories' from `storyCount` on; the number
  // after the last anchored item goes to `limit`. The next free number.
  std::int32_t Number(HiddenRegister& hidden, std::int32_t storyCount, std::int32_t& limit) const {
    std::vector<std::int32_t> before(nonOwn_.size());
    std::int32_t total = 0;
    for (std::size_t k = 0; k < nonOwn_.size(); ++k) {
      before[k] = total;
      total += nonOwn_[k];
    }
    for (std::size_t n = 0; n < firsts_.size(); ++n) {
      const First& first = firsts_[n];
      if (first.phase != 0) continue;
      hidden.SetNumber(firstSlot_ + n, first.own >= 0 ? first.own
                                                      : storyCount + before[static_cast<std::size_t>(first.story)] +
                                                            first.ordinal);
    }
    limit = storyCount + total;
    std::int32_t next = limit;
    for (std::size_t k = 0; k < markers_.size(); ++k) {
      for (const std::size_t slot : markers_[k]) {
        const First& first = firsts_[slot - firstSlot_];
        // Met first in another story, or first as an anchored item.
        if (first.phase != 1 || first.story != static_cast<std::int32_t>(k)) continue;
        hidden.SetNumber(slot, next);
        if (!first.object) ++next;
      }
    }
    return next;
  }

 private:
  // Where a key was met first: anchored items (phase 0) before the other
  // markers, then by story and by the order of the story's walk.
  struct First {
    std::int32_t phase;
    bool object;
    std::int32_t story;
    std::int32_t at;
    std::int32_t own;
    std::int32_t ordinal;  // among the story's anchored items without a number
  };
  static bool Before(const First& a, const First& b) {
    return std::tie(a.phase, a.story, a.at) < std::tie(b.phase, b.story, b.at);
  }

  std::size_t firstSlot_;
  std::vector<First> firsts_;
  // By story: its anchored items without a number of their own, and the
  // slots of the markers it met first, in the order met.
  std::vector<std::int32_t> nonOwn_;
  std::vector<std::vector<std::size_t>> markers_;
};

// The connection's walk over the story of `box` (story `index` of the
// layout): every anchored item, hidden marker and opcode stored in the text
// is read into the register's places and registered, to be numbered by
// `numbering`. A run's later steps (hidden content in several formats) are
// no markers of their own.
void WalkMarkers(std::int32_t box, std::size_t index, HiddenRegister& hidden, MarkerNumbering& numbering) {
  StoryText story(box);
  StoryText::RunCursor cursor;
  std::int32_t met = 0;
  for (cursor.BeginRuns(story); cursor.HasMore();) {
    const auto kind = static_cast<std::uint32_t>(cursor.Current());
    if (kind == xtapi::kRunFlagText) {
      // Every step of a text run is text: the walk goes on a step at a
      // time without asking where the run ends.
      cursor.Next();
      continue;
    }
    if (kind >= xtapi::kRunFlagPageLast && kind <= xtapi::kRunFlagPageNext) {
      SkipTextRun(cursor);
      continue;
    }
    const std::uint32_t storyRef = story.story;
    const std::int32_t position = cursor.position;
    // The run's boundary, when reading the marker gave it.
    std::int32_t readEnd = -1;
    const bool object = kind == xtapi::kRunFlagObject;
    KnownObjectRun known;
    bool anchored = false;
    std::int32_t own = -1;
    if (object) {
      bool isAnchored = false;
      const std::int32_t item = AnchoredItemAtRun(cursor, box, isAnchored, &known);
      if (item != 0) {
        std::int32_t number = 0;
        if (GetStoryIndex(item, number)) own = number;
        anchored = true;
      } else if (isAnchored) {
        // An opcode stored in the text is registered with the markers.
        ReportInternalError("Mapper", kNoAnchoredItemLine);
      }
    }
    const auto slot = hidden.ReadUnnumbered(cursor, object ? &known : nullptr, &readEnd);
    if (!anchored) {
      numbering.Marker(slot, index, met, object);
    } else if (!numbering.Anchored(slot, index, met, own)) {
      ReportInternalError("Mapper", kRegisterRefusedLine);
    }
    ++met;
    std::int32_t boundary = -1;
    SkipTextRun(cursor, &boundary, readEnd);
    // Where the run ends is asked again of every fixed item by the import.
    if (boundary >= 0) hidden.KeepRunEnd(storyRef, position, boundary);
  }
}

// Runs a spread's items in the host's order, from its first.
template <typename Visit>
bool WalkSpread(std::int32_t docRef, std::int16_t spread, Visit visit) {
  std::int32_t item = 0;
  if (qapi::HostCall<xtapi::xpgl::FirstItemOfSpread>(docRef, spread, 0, &item) != xtapi::kNoError) return false;
  while (item != 0) {
    const std::int32_t current = item;
    if (qapi::HostCall<xtapi::xpgl::NextItemOfSpread>(current, 0, &item) != xtapi::kNoError) item = 0;
    visit(current);
  }
  return true;
}

// The item ids of a group, read out of the host's handle.
std::vector<std::int32_t> MemberIds(std::int32_t group) {
  HandleBuffer handle;
  std::int32_t count = 0;
  GroupMembers(group, handle, count);
  const std::int32_t size = handle.HandleInfo();
  if (count < 0 || std::int64_t{size} != std::int64_t{count} * 4) ReportInternalError("Mapper", kGroupSizeLine);
  const auto held = static_cast<std::size_t>(std::max(0, std::min(count, size / 4)));
  std::vector<std::int32_t> members(held);
  if (held > 0) std::memcpy(members.data(), handle.Data(), held * 4);
  return members;
}

// Hands every member of a group that is no group itself to `visit`, the
// members of each group from the last to the first, a nested group's in its
// place; without recursion, so that deep nesting costs no stack.
template <typename Visit>
void WalkGroup(std::int32_t group, Visit visit) {
  struct Level {
    std::int32_t group;
    std::vector<std::int32_t> members;
    std::size_t left;  // members still to be seen, taken from the last
  };
  std::vector<Level> levels;
  std::set<std::int32_t> entered{group};
  const auto enter = [&levels](std::int32_t id) {
    std::vector<std::int32_t> members = MemberIds(id);
    const std::size_t count = members.size();
    levels.push_back({id, std::move(members), count});
  };
  enter(group);
  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.left == 0) {
      levels.pop_back();
      continue;
    }
    const std::int32_t member = level.members[--level.left];
    if (member == level.group) {
      ReportInternalError("Mapper", kGroupItselfLine);
    } else if (!HostIsGroup(member)) {
      visit(member);
    } else if (entered.insert(member).second) {
      enter(member);
    }
  }
}

}  // namespace

void GroupMembers(std::int32_t group, HandleBuffer& members, std::int32_t& count) {
  std::uint32_t handle = 0;
  count = 0;
  if (qapi::HostCall<xtapi::xbgl::GetGroupMembers>(group, &handle, &count) != xtapi::kNoError) count = 0;
  members.Adopt(handle);
}

// ---- analysis ---------------------------------------------------------------

void Mapper::OpenProgress() {
  DurnoInterface& modes = DurnoInterface::Instance();
  std::unique_ptr<ProgressWindow, CloseProgress> shown;
  if (!modes.IsMultiDocMode()) {
    shown.reset(new ProgressWindow("Analyzing document", 100));
  } else if (!mProgress) {
    // One display counts the documents of a multi-document run.
    static std::uint32_t documents = 0;
    shown.reset(new ProgressWindow("Analyzing document", ++documents));
  } else {
    shown.reset(new ProgressWindow("Analyzing next document", mProgress->Current()));
  }
  mProgress = std::move(shown);
  mProgress->Update();
}

void Mapper::SetProgress(std::uint32_t value) {
  if (mProgress) mProgress->SetValue(value);
}

std::int32_t Mapper::Analyse() {
  UnInstall();
  EnsureTextMode1();
  mStoryCounter = 0;
  mAnchorFailures = 0;
  mMasterSpreadCount = 0;
  mResult = kNotConnected;
  mOnMasterPage = false;
  mSampleRuns.clear();
  OpenProgress();

  const std::int32_t docRef = GetDocRef();
  std::int16_t spreads = 0;
  if (qapi::HostCall<xtapi::xpgl::GetSpreadCount>(docRef, xtapi::kDocumentSpreads, &spreads) != xtapi::kNoError) {
    spreads = 0;
  }
  std::uint32_t seen = 0;
  for (std::int16_t spread = 1; spread <= spreads; ++spread) {
    WalkSpread(docRef, spread, [this, &seen](std::int32_t item) {
      // The boxes of a group on a page are no less the page's.
      if (HostIsTextBox(item)) {
        AnaliseText(item, 0, 0);
      } else if (HostIsGroup(item)) {
        WalkGroup(item, [this](std::int32_t member) {
          if (HostIsTextBox(member)) AnaliseText(member, 0, 0);
        });
      }
      SetProgress(static_cast<std::uint32_t>((10.0 * seen) / (seen + 100.0) + 0.5));
      ++seen;
    });
  }
  FindBoxFromUnusedMP(true);
  SetProgress(10);

  mPrivateBox.reset();
  mPrivateBox = DurnoBox::Install(*this);
  EnsureTextMode1();
  return Connect() ? mResult : 0;
}

void Mapper::UnInstall() {
  MasterPatch();
  // A box that keeps its tags after its turn would be found again forever.
  std::set<std::int32_t> handled;
  for (;;) {
    std::int32_t box = FindBoxByShortTag(LinkedMarkerTag, kLinkedMarkerValue);
    if (box == 0) box = FindSlugFromMP(LinkedMarkerTag, kLinkedMarkerValue);
    if (box == 0) break;
    if (!handled.insert(box).second) {
      ReportInternalError("Mapper", kUnInstallLoopLine);
      break;
    }
    std::int32_t number = 0;
    if (!GetStoryIndex(box, number)) {
      RemoveBoxTag(box, LinkedMarkerTag);
    } else if (number < 0) {
      qapi::HostCall<xtapi::xbgl::DeleteBox>(box, xtapi::xbgl::kDeleteItemFlags);
      if (FindBox(number) != 0) ReportInternalError("Mapper", kWorkingBoxLeftLine);
    } else {
      UnlinkBox(box);
    }
  }
  const std::int32_t view = GetDocViewRef();
  if (ViewGotoMaster(view, 0) != 0) {
    Trace(ApiFailureKind::ReturnEmpty, kUnInstallLine, "Mapper::UnInstall");
    return;
  }
  mStoryCounter = 0;
  mResult = 0;
  mAnchorFailures = 0;
  mReserved1 = 0;
  mReserved2 = 0;
}

bool Mapper::AnaliseText(std::int32_t box, std::int32_t depth, std::int16_t masterSpread) {
  if (!HostIsTextBox(box)) ReportInternalError("Mapper", kNotTextBoxLine);
  if (qapi::HostCall<xtapi::xbyl::PreviousInChain>(box) != 0) return false;
  if (masterSpread != 0) SetCurrentBox(box);
  std::int32_t number = 0;
  if (GetStoryIndex(box, number)) {
    if (masterSpread != 0) mStoryMasterSpread.emplace(number, masterSpread);
    return true;
  }

  // The filler scan reads the text as the host keeps it, a text run at a
  // time, for as long as the text may still be a filler line. Text the host
  // cannot read is scanned as none.
  StoryText story(box, StoryText::Load::kRuns);
  std::u16string runUnits;
  bool readable = true;
  std::list<std::int32_t> unnumbered;
  FillerScan scan;
  SampleRunScan samples;
  StoryText::RunCursor cursor;
  for (cursor.Begin(story); cursor.HasMore(); cursor.Next()) {
    const auto kind = static_cast<std::uint32_t>(cursor.Current());
    samples.Take(cursor, kind);
    if (kind == xtapi::kRunFlagObject) {
      if (depth > kMaxAnchorDepth) {
        ReportLog() << "#######stack overflows soon########" << '\n';
        ReportLog().flush();
        ReportInternalError("Mapper", kAnchorDepthLine);
        continue;
      }
      bool anchored = false;
      const std::int32_t item = AnchoredItemAtRun(cursor, box, anchored);
      if (item != 0) {
        if (!AnaliseAnchored(item, depth)) unnumbered.push_back(item);
      } else if (anchored) {
        ReportLog() << "#######AnchBox is not AnchBox######, lives remain: " << mAnchorFailures << '\n'
                    << "start=" << cursor.position << "    Story size=" << story.length << '\n';
        ReportLog().flush();
        if (++mAnchorFailures >= kReportedAnchorFailures) ReportError(DurnoException(kErrTooManyErrors, ""));
      }
    } else if (kind == xtapi::kRunFlagText && scan.Open() && readable) {
      const std::int32_t first = cursor.position;
      const std::int32_t end = std::min(cursor.RunEnd(), story.snapshotLength);
      if (first < end) {
        runUnits.resize(static_cast<std::size_t>(end - first));
        if (qapi::HostCall<xtapi::xtyg::ReadText>(story.story, first, end - first, runUnits.data()) ==
            xtapi::kNoError) {
          scan.Take(runUnits, 0, end - first);
        } else {
          scan = FillerScan();
          readable = false;
        }
      }
    }
  }
  if (scan.NumberLess()) return false;

  mAnchoredItems.splice(mAnchoredItems.end(), unnumbered);
  const std::int32_t n = mStoryCounter++;
  LinkBox(box, n);
  mSampleRuns[n] = {box, samples.Take()};
  if (masterSpread != 0) {
    mStoryMasterSpread.emplace(n, masterSpread);
    return true;
  }
  SetCurrentBox(box);
  BoxBounds bounds;
  std::int32_t masterItem = 0;
  if (BoxRecordLock record(box); record) {
    masterItem = record->masterItem;
    bounds = {record->top, record->left, record->bottom, record->right};
  }
  if (masterItem != 0) {
    std::int16_t masterPage = 0;
    if (SpreadRecordLock spread(box); spread && spread.PageIndex() >= 0 && spread.PageIndex() < spread->pageCount &&
                                      spread.PageIndex() < xtapi::kMaxSpreadPages) {
      masterPage = spread->pages[spread.PageIndex()].masterPage;
    }
    mUsedMasterItems.emplace(masterPage, bounds);
  }
  return true;
}

bool Mapper::AnaliseAnchored(std::int32_t item, std::int32_t depth) {
  if (HostIsTextBox(item)) return AnaliseText(item, depth + 1, 0);
  if (HostIsGroup(item)) {
    WalkGroup(item, [this, depth](std::int32_t member) {
      if (HostIsTextBox(member)) AnaliseText(member, depth + 1, 0);
    });
  }
  return false;
}

void Mapper::FindBoxFromUnusedMP(bool analyse) {
  const auto fail = [] { Trace(ApiFailureKind::ReturnEmpty, kUnusedMasterLine, "Mapper::FindBoxFromUnusedMP"); };
  std::int32_t docRef = 0;
  const std::int32_t view = GetDocViewRef(&docRef);
  if (ViewGotoMaster(view, 1) != 0) return fail();
  std::int16_t count = 0;
  if (qapi::HostCall<xtapi::xpgl::GetSpreadCount>(docRef, xtapi::kMasterSpreads, &count) != xtapi::kNoError) {
    return fail();
  }
  mMasterSpreadCount = 0;
  for (std::int16_t spread = 1; spread <= count; ++spread) {
    std::int32_t spreadRef = 0;
    if (qapi::HostCall<xtapi::xpgl::GetSpreadRef>(docRef, spread, &spreadRef) != xtapi::kNoError) return fail();
    if (qapi::HostCall<xtapi::xpgl::IsUnusedMaster>(spreadRef, 0)) {
      // The name is asked for as the host expects; nothing uses it.
      std::uint32_t name = 0;
      if (qapi::HostCall<xtapi::xpgl::GetMasterSpreadName>(docRef, spread, &name) != xtapi::kNoError) return fail();
      if (qapi::HostCall<xtapi::hstr::DisposeHostString>(name) != xtapi::kNoError) return fail();
      const auto visit = [this, analyse, spread](std::int32_t box) {
        if (!HostIsMasterItem(box) || !HostIsTextBox(box)) return;
        std::int32_t number = 0;
        if (analyse) {
          AnaliseText(box, 0, spread);
        } else if (GetStoryIndex(box, number)) {
          mStoryMasterSpread.emplace(number, spread);
        }
      };
      WalkSpread(docRef, spread, [&visit](std::int32_t item) {
        if (HostIsGroup(item)) {
          WalkGroup(item, visit);
        } else {
          visit(item);
        }
      });
    }
    ++mMasterSpreadCount;
  }
  if (ViewGotoMaster(view, 0) != 0) fail();
}

// ---- connection ---------------------------------------------------------------

bool Mapper::Connect() {
  mConnectFailed = false;
  MasterPatch();
  FindBoxFromUnusedMP(false);
  if (!mPrivateBox) {
    SetCurBox();
    mPrivateBox = DurnoBox::InstallImport(*this);
    // Nothing waits for a person: the analysis goes on without samples.
    if (!mPrivateBox) {
      ReportLog() << "Unable to install the working box (mPrivateBox.get())" << '\n';
      ReportLog().flush();
    }
  }

  mStoryCounter = 0;
  mResult = 0;
  mAnchorFailures = 0;
  while (FindBox(mStoryCounter) != 0) ++mStoryCounter;
  std::int32_t docRef = 0;
  const std::int32_t view = GetDocViewRef(&docRef);
  std::int16_t count = 0;
  if (ViewGotoMaster(view, 1) != 0) {
    // A layout without master pages has none to show, and none to search
    // (master spreads are numbered from 3: a count of 2 holds none).
    const bool noMasters =
        qapi::HostCall<xtapi::xpgl::GetSpreadCount>(docRef, xtapi::kMasterSpreads, &count) == xtapi::kNoError &&
        count <= 2;
    if (!noMasters) {
      Trace(ApiFailureKind::ReturnValue, kConnectLine, "Mapper::Connect");
      mConnectFailed = true;
      return false;
    }
  } else if (qapi::HostCall<xtapi::xpgl::GetSpreadCount>(docRef, xtapi::kMasterSpreads, &count) != xtapi::kNoError) {
    Trace(ApiFailureKind::ReturnError, kConnectLine, "Mapper::Connect");
    mConnectFailed = true;
    return false;
  }
  for (std::int16_t spread = 1; spread <= count; ++spread) {
    std::int32_t spreadRef = 0;
    if (qapi::HostCall<xtapi::xpgl::GetSpreadRef>(docRef, spread, &spreadRef) != xtapi::kNoError) continue;
    if (!qapi::HostCall<xtapi::xpgl::IsUnusedMaster>(spreadRef, 0)) continue;
    while (FindBox(mStoryCounter) != 0) ++mStoryCounter;
  }
  if (ViewGotoMaster(view, 0) != 0) {
    Trace(ApiFailureKind::ReturnValue, kConnectLine, "Mapper::Connect");
    mConnectFailed = true;
    return false;
  }
  if (mStoryCounter == 0) return false;
  mResult = mStoryCounter;

  // One walk over each story, numbered as MarkerNumbering tells. The boxes
  // are found front to back; the stories are walked from the last, so that
  // the first ones, which are written first, are the ones read last.
  std::vector<std::int32_t> boxes(static_cast<std::size_t>(mResult));
  for (std::int32_t k = 0; k < mResult; ++k) boxes[static_cast<std::size_t>(k)] = FindBox(k);
  MarkerNumbering numbering(boxes.size(), mHidden->Size());
  for (std::size_t k = boxes.size(); k-- > 0;) {
    if (boxes[k] != 0) WalkMarkers(boxes[k], k, *mHidden, numbering);
  }
  mStoryCounter = numbering.Number(*mHidden, mStoryCounter, mNumberLimit);

  if (GlobalPluginOptions().GetMasterPageMode() != 1) return true;
  if (PrepareMasterPages(*this) != xtapi::kNoError) {
    Trace(ApiFailureKind::ReturnValue, kConnectLine, "Mapper::Connect");
    mConnectFailed = true;
    return false;
  }
  return true;
}

void Mapper::MasterPatch() {
  const auto fail = [] { Trace(ApiFailureKind::ReturnEmpty, kMasterPatchLine, "Mapper::MasterPatch"); };
  std::int16_t docId = -1;
  if (qapi::HostCall<xtapi::xddl::GetCurrentDocId>(&docId) != xtapi::kNoError || docId < 0) return fail();
  std::int32_t docRef = 0;
  if (qapi::HostCall<xtapi::xddl::GetDocRef>(static_cast<std::uint16_t>(docId), &docRef) != xtapi::kNoError) {
    return fail();
  }
  std::int32_t view = 0;
  std::int32_t masterPage = 0;
  if (qapi::HostCall<xtapi::xddl::GetDocViewRef>(docRef, &view) != xtapi::kNoError ||
      qapi::HostCall<xtapi::xddl::GetViewMasterPage>(view, &masterPage) != xtapi::kNoError) {
    return fail();
  }
  if (masterPage == 0) return;
  ReportError(DurnoException(kErrUnimplemented, ""));
  if (ViewGotoMaster(view, 0) != 0) fail();
}

void Mapper::SetCurBox() {
  for (std::int32_t n = 0;; ++n) {
    const std::int32_t box = FindBox(n);
    if (box == 0) return;
    if (!HostIsTextBox(box)) ReportInternalError("Mapper", kCurBoxNotTextLine);
    const StoryInfo info(box);
    if (info.firstExtra == 0 && info.secondExtra == 0) continue;
    if (qapi::HostCall<xtapi::xbyl::SetCurrentBox>(box) == xtapi::kNoError) {
      SetCurrentBox(box);
      if (HostTextMode() != 1) ReportInternalError("Mapper", kCurBoxModeLine);
      qapi::HostCall<xtapi::xtyg::SetSelection>(info.story, 0, 0, 1);
    } else {
      ReportLog() << "Unable to set curbox(" << std::hex << box << std::dec << "),   storyID=" << n << '\n';
      ReportLog().flush();
      BreakPoint_DN(nullptr);
    }
  }
}

const std::vector<SampleRun>* Mapper::SampleRunsOf(std::int32_t number, std::int32_t box) const {
  const auto found = mSampleRuns.find(number);
  return found != mSampleRuns.end() && found->second.box == box ? &found->second.runs : nullptr;
}

std::int32_t Mapper::PrivateId(std::uint16_t runValue) const {
  return mPrivateBox ? mPrivateBox->PrivateId(static_cast<std::int16_t>(runValue)) : -1;
}
