/*
 * Drives two passes over the master spreads of the current document: the first inserts a fixed
 * marker at the start of each non-empty master text box, the second deletes it again, and each
 * master text box met is registered in gMasterBoxes with its master page. StoryOf supplies the
 * story and text references for each edit, HostString owns host strings made along the way, and
 * RemoveMarker deletes only an exact marker match. PreprocessMasterBoxes runs with removeMarker
 * false before true, both sharing the `marked` list so either pass can undo markers when it fails.
 */
#include "Mixer/MasterPages.h"

#include <algorithm>
#include <iomanip>
#include <sstream>
#include <vector>

#include "Filter/Mapper.h"
#include "Mixer/ApiFailureTrace.h"
#include "Mixer/BoxModel.h"
#include "Mixer/HostQueries.h"
#include "Mixer/HostText.h"
#include "Mixer/ProjectOps.h"
#include "PluginOptions.h"
#include "QAPI/HostCall.h"
#include "QAPI/TextChangeCounter.h"
#include "ReportLog.h"
#include "xtapi/pages.h"
#include "xtapi/strings.h"
#include "xtapi/text.h"

namespace {

constexpr int kPreprocessLine = 5120;

// Records an API failure traced under the PreprocessMasterBoxes title and passes the status
// through, so a caller can trace and return in one expression.
std::int32_t Failed(std::int32_t status) {
  ApiFailureTrace(ApiFailureKind::ReturnError, ApiFailureTitle("Mixer", kPreprocessLine, "PreprocessMasterBoxes"));
  return status;
}

// A host string released when it goes.
class HostString {
 public:
  HostString() = default;
  // A value of 0 means no string was made, so a wrapper whose Out() slot the host never filled
  // disposes nothing.
  ~HostString() {
    if (string_ != 0) qapi::HostCall<xtapi::hstr::DisposeHostString>(string_);
  }
  HostString(const HostString&) = delete;
  HostString& operator=(const HostString&) = delete;
  // Out() hands the slot to a host call that creates the string; the wrapper owns it from then
  // until scope ends, and deleted copying keeps two wrappers from disposing the same string.
  std::uint32_t* Out() { return &string_; }
  std::uint32_t Get() const { return string_; }

 private:
  std::uint32_t string_ = 0;
};

struct StoryRefs {
  std::uint32_t story = 0;
  std::uint32_t text = 0;
  std::int32_t length = 0;
};

// Fills `story` and `length` from the story info (start and end are dropped), then the text
// reference, which is asked for only when the first call succeeded; the first failing status is
// returned.
xtapi::XTStatus StoryOf(std::int32_t box, StoryRefs& refs) {
  std::int32_t start = 0;
  std::int32_t end = 0;
  xtapi::XTStatus status = qapi::HostCall<xtapi::xtyg::GetStoryInfo>(box, &refs.story, &refs.length, &start, &end);
  if (status == xtapi::kNoError) status = qapi::HostCall<xtapi::xtyg::GetTextRef>(refs.story, &refs.text);
  return status;
}

// Deletes the marker at the start of the box's text when it is there.
xtapi::XTStatus RemoveMarker(std::int32_t box, const std::u16string& marker) {
  StoryRefs refs;
  if (const xtapi::XTStatus status = StoryOf(box, refs); status != xtapi::kNoError) return status;
  // A text shorter than the marker, or one that starts differently, is left alone and counts as
  // success, so calling this on a box that was never marked changes nothing.
  if (refs.length < kMasterMarkerLength) return xtapi::kNoError;
  std::u16string start(kMasterMarkerLength, u'\0');
  const xtapi::XTStatus read = qapi::HostCall<xtapi::xtyg::ReadText>(refs.story, 0, kMasterMarkerLength, start.data());
  if (read != xtapi::kNoError) return read;
  if (start != marker) return xtapi::kNoError;
  const xtapi::XTStatus deleted = qapi::HostCall<xtapi::xtyg::DeleteText>(refs.story, 0, kMasterMarkerLength);
  // Each successful edit bumps the text change counter, as the insert in VisitSpread does.
  if (deleted == xtapi::kNoError) TextChangeCounter::Bump(0);
  return deleted;
}

// One master spread's text boxes; `visited` collects the boxes the first
// pass put a marker in, and those the second pass took it out of.
xtapi::XTStatus VisitSpread(std::int32_t docRef, std::int16_t spread, bool removeMarker, const std::u16string& marker,
                            std::vector<std::int32_t>& visited) {
  std::int32_t spreadRef = 0;
  if (const auto status = qapi::HostCall<xtapi::xpgl::GetSpreadRef>(docRef, spread, &spreadRef); status != 0) {
    return status;
  }
  // Spreads without pages hold no master page.
  xtapi::XTSpreadRecord* record = nullptr;
  if (const auto status = qapi::HostCall<xtapi::xpgl::LockSpreadRecord>(spreadRef, &record); status != 0) {
    return status;
  }
  // The page count is copied out while the record is locked, so nothing reads the record after it
  // is unlocked.
  const bool visit = record->pageCount > 0;
  if (const auto status = qapi::HostCall<xtapi::xpgl::UnlockSpreadRecord>(record); status != 0) return status;
  if (!visit) return xtapi::kNoError;

  // The name is asked for as the host expects; nothing uses it.
  {
    HostString name;
    if (const auto status = qapi::HostCall<xtapi::xpgl::GetMasterSpreadName>(docRef, spread, name.Out()); status != 0) {
      return status;
    }
    std::string text;
    std::uint8_t converted = 0;
    if (const auto status = hostStringToStd(name.Get(), text, &converted); status != 0) return status;
  }

  // Master spreads are numbered from 3 here, so spread 3 is master page 1 and spread 4 master page
  // 2; the caller uses the same offset for ViewGotoMaster.
  const auto masterPage = static_cast<std::uint16_t>(spread - 2);
  int masterItems = 0;
  int textBoxes = 0;
  int emptyBoxes = 0;
  std::int32_t box = 0;
  if (const auto status = qapi::HostCall<xtapi::xpgl::FirstItemOfSpread>(docRef, spread, 0, &box); status != 0) {
    return status;
  }
  // The next item is fetched before the current one is examined, so each `continue` still
  // advances; the walk ends when the host answers 0.
  while (box != 0) {
    const std::int32_t item = box;
    if (const auto status = qapi::HostCall<xtapi::xpgl::NextItemOfSpread>(item, 0, &box); status != 0) return status;
    if (!HostIsMasterItem(item)) continue;
    ++masterItems;
    if (!HostIsTextBox(item)) continue;
    ++textBoxes;
    const ct_Box traced(item, false);
    LogTrace(traced, "MASTERBOX", masterItems);
    LogTrace(traced, "MPTEXTBOX", textBoxes);
    StoryRefs refs;
    if (const auto status = StoryOf(item, refs); status != 0) return status;
    // Every master text box is registered, empty ones included, but only non-empty ones get a
    // marker and enter `visited`.
    gMasterBoxes.emplace(item, ct_MBox(item, masterPage));
    if (refs.length <= 0) {
      LogTrace(traced, "Ignoring empty text box from masterpage", ++emptyBoxes);
      continue;
    }
    // The first pass records a box only after its insert succeeded; the second records it once
    // RemoveMarker succeeded, whether or not a marker was found.
    if (!removeMarker) {
      const auto status = qapi::HostCall<xtapi::xtyg::InsertText>(refs.text, 0, marker.data(), kMasterMarkerLength, 0);
      if (status != xtapi::kNoError) return status;
      TextChangeCounter::Bump(0);
      visited.push_back(item);
    } else if (const auto status = RemoveMarker(item, marker); status != xtapi::kNoError) {
      return status;
    } else {
      visited.push_back(item);
    }
  }
  return xtapi::kNoError;
}

// Writes a newline, a rule of 80 copies of c and another newline, and returns the stream so a
// heading can follow on the same expression.
std::ostream& Separator(std::ostream& out, char c) { return out << '\n' << std::string(80, c) << '\n'; }

struct Hex {
  std::int32_t value;
  int width;
};
// std::hex stays on the stream once set, so std::dec is restored after the value; the width
// applies to that one value only.
std::ostream& operator<<(std::ostream& out, const Hex& hex) {
  return out << std::setw(hex.width) << std::hex << hex.value << std::dec;
}

// Master entries by spread number, equal spreads in registry order.
std::vector<const ct_MBox*> MastersBySpread() {
  std::vector<const ct_MBox*> masters;
  for (const auto& [box, master] : gMasterBoxes) masters.push_back(&master);
  std::stable_sort(masters.begin(), masters.end(),
                   [](const ct_MBox* a, const ct_MBox* b) { return a->Spread() < b->Spread(); });
  return masters;
}

}  // namespace

std::int32_t PreprocessMasterBoxes(bool removeMarker, std::vector<std::int32_t>* marked) {
  std::int32_t docRef = 0;
  const std::int32_t view = GetDocViewRef(&docRef);
  std::int16_t count = 0;
  if (const auto status = qapi::HostCall<xtapi::xpgl::GetSpreadCount>(docRef, xtapi::kMasterSpreads, &count);
      status != xtapi::kNoError) {
    return Failed(status);
  }
  HostString marker;
  // Each 16-bit unit of the marker is narrowed to a byte, made a host string in the system
  // encoding and read back as host characters, so the text inserted and compared is the marker as
  // the host encodes it.
  const std::string markerBytes(kMasterMarker, kMasterMarker + kMasterMarkerLength);
  if (const auto status = qapi::HostCall<xtapi::hstr::NewHostString>(markerBytes.data(), xtapi::kEncodingSystem,
                                                                     kMasterMarkerLength, marker.Out());
      status != xtapi::kNoError) {
    return Failed(status);
  }
  std::u16string markerText(kMasterMarkerLength, u'\0');
  if (const auto status =
          qapi::HostCall<xtapi::hstr::HostStringChars>(marker.Get(), markerText.data(), kMasterMarkerLength);
      status != xtapi::kNoError) {
    return Failed(status);
  }
  std::vector<std::int32_t> visited;
  // Master spreads run from 3 up to the count inclusive; with a count below 3 the loop does not
  // run and the pass succeeds having visited nothing.
  for (std::int16_t spread = 3; spread <= count; ++spread) {
    // The view moves to the spread's master page before its boxes are edited and back to 0 after;
    // the first failing step's status is the one kept.
    std::int32_t status = ViewGotoMaster(view, spread - 2);
    if (status == xtapi::kNoError) status = VisitSpread(docRef, spread, removeMarker, markerText, visited);
    if (status == xtapi::kNoError) status = ViewGotoMaster(view, 0);
    if (status != xtapi::kNoError) {
      // A failed pass leaves no marker in the project: the first takes out
      // what it put in, the second what it did not reach yet.
      if (!removeMarker) {
        // The statuses of these undo calls are not checked; the caller gets the status that ended
        // the pass.
        for (const std::int32_t box : visited) RemoveMarker(box, markerText);
      } else if (marked) {
        // A marked box is skipped only when this pass already visited it; e.g. marked {A, B, C}
        // with visited {A} removes the markers of B and C.
        for (const std::int32_t box : *marked) {
          if (std::find(visited.begin(), visited.end(), box) == visited.end()) RemoveMarker(box, markerText);
        }
      }
      ViewGotoMaster(view, 0);
      return Failed(status);
    }
  }
  // Only the first pass hands its list over; the second leaves `marked` as it was.
  if (!removeMarker && marked) *marked = std::move(visited);
  ViewGotoMaster(view, 0);
  return xtapi::kNoError;
}

// For each registered box, numbers from 0 upward are tried until FindBox answers 0; the first
// number that finds this box and is not above mResult becomes its storyId. A match above mResult
// is logged and the search goes on, so a box matched only there keeps its storyId. E.g. FindBox
// gives A at 0 and B at 1 with mResult 0: A gets 0, B is logged with 1 and keeps its value.
void AssignMasterStoryIds(Mapper& mapper) {
  const auto assign = [&mapper](ct_Box& record, const char* error) {
    for (std::int32_t number = 0;; ++number) {
      const std::int32_t found = mapper.FindBox(number);
      if (found == 0) return;
      if (found != record.box) continue;
      if (number <= mapper.mResult) {
        record.storyId = number;
        return;
      }
      LogTrace(record, error, number);
    }
  };
  for (auto& [box, master] : gMasterBoxes) {
    assign(master, "ERROR: Invalid story ID for master box");
    for (auto& [linked, record] : master.linkedBoxes) assign(record, "ERROR: Invalid story ID for layout box");
  }
}

// Master rows follow MastersBySpread; under each master its layout boxes are stably sorted by
// spread and followed by a blank line.
std::string LogMasterPageSummary(bool withLayoutBoxes, bool withStoryIds) {
  std::ostringstream out;
  const std::vector<const ct_MBox*> masters = MastersBySpread();
  Separator(out, '#') << "Masterpage Summary:\n";
  out << std::setw(80) << "Master Boxes";
  Separator(out, '-');
  out << std::setw(20) << "MBoxID" << std::setw(10) << "Spread";
  if (withStoryIds) out << std::setw(10) << "StoryID";
  out << std::setw(10) << "Usages" << std::setw(20) << "MSpreadName";
  Separator(out, '-');
  for (const ct_MBox* master : masters) {
    // Box references print in hex, spreads and counts in decimal; Usages is the number of linked
    // layout boxes.
    out << Hex{master->box, 20} << std::setw(10) << master->Spread();
    if (withStoryIds) out << std::setw(10) << master->storyId;
    out << std::setw(10) << master->linkedBoxes.size() << std::setw(20) << master->name << '\n';
  }
  if (withLayoutBoxes) {
    out << '\n' << std::setw(80) << "Layout Boxes";
    Separator(out, '-');
    out << std::setw(10) << "BoxID" << std::setw(10) << "MBoxID" << std::setw(10) << "Spread";
    if (withStoryIds) out << std::setw(10) << "StoryID";
    out << std::setw(10) << "Auto" << std::setw(20) << "MSpreadName";
    Separator(out, '-');
    for (const ct_MBox* master : masters) {
      std::vector<const ct_Box*> linked;
      for (const auto& [box, record] : master->linkedBoxes) linked.push_back(&record);
      std::stable_sort(linked.begin(), linked.end(),
                       [](const ct_Box* a, const ct_Box* b) { return a->Spread() < b->Spread(); });
      for (const ct_Box* record : linked) {
        out << Hex{record->box, 10} << Hex{master->box, 10} << std::setw(10) << record->Spread();
        if (withStoryIds) out << std::setw(10) << record->storyId;
        // Auto shows + for a box registered in gAutotextBoxes and - otherwise.
        out << std::setw(10) << (gAutotextBoxes.count(record->box) ? "   +   " : "   -   ") << std::setw(20)
            << master->name << '\n';
      }
      out << '\n';
    }
  }
  Separator(out, '#') << '\n';
  return out.str();
}

std::int32_t PrepareMasterPages(Mapper& mapper) {
  // Both registries are emptied first, since the passes and the host callbacks they cause fill
  // them anew for this analysis.
  gAutotextBoxes.clear();
  gMasterBoxes.clear();
  std::vector<std::int32_t> marked;
  if (const std::int32_t status = PreprocessMasterBoxes(false, &marked); status != xtapi::kNoError) return status;
  if (const std::int32_t status = PreprocessMasterBoxes(true, &marked); status != xtapi::kNoError) return status;
  // Static, so the option is read on the first call only; e.g. level 2 writes the summary with
  // layout boxes but without story IDs and skips the numbering.
  static const int level = GlobalPluginOptions().GetMasterPageLogMode();
  if (level == 0) return xtapi::kNoError;
  if (level >= 3) AssignMasterStoryIds(mapper);
  ReportLog() << LogMasterPageSummary(level >= 2, level >= 3);
  ReportLog().flush();
  return xtapi::kNoError;
}
