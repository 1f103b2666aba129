// The layout analysis object: it numbers the stories of a layout, finds the
// box of a story number again (on the document's pages or on an unused master
// spread), and owns the hidden-content register and the working box of the
// analysis. One is made with every export of a layout and every import.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <vector>

#include "Filter/Hidden.h"
#include "QAPI/QHandle.h"
#include "XTension/RefObject.h"

class DurnoBox;
class ProgressWindow;

// Four host coordinates in the order of the host's box record.
struct BoxBounds {
  std::int32_t top = 0;
  std::int32_t left = 0;
  std::int32_t bottom = 0;
  std::int32_t right = 0;
};

// A run a formatting sample may be taken from, as the analysis met it: the
// first run of its value in its story that holds characters (text or a
// page number).
struct SampleRun {
  std::int32_t position = 0;
  std::int32_t end = 0;
  std::uint16_t value = 0;
  xtapi::XTCharAttrRec attributes{};
};

class Mapper : public CantCopy {
 public:
  Mapper();
  virtual ~Mapper();

  // Marks the box as the first box of story `number` (both tags).
  void LinkBox(std::int32_t box, std::int32_t number);
  // Removes both tags.
  void UnlinkBox(std::int32_t box);
  // The box of story `number`: in the current view, else on the master page
  // the number was recorded for, else on the document's pages; 0 for none.
  // The view is left where the search ended.
  std::int32_t FindBox(std::int32_t number);
  // The first box on an unused master spread that carries the value under
  // the tag; the view stays on the master pages when one is found.
  std::int32_t FindSlugFromMP(std::uint32_t tag, std::uint16_t value);
  // The hidden-content register's answer at the cursor (the caller's cursor
  // stays where it is).
  HiddenAnswer StoryHiddenRecord(const StoryText::RunCursor& cursor) const;
  // True, with the marker's number, when one is registered at the cursor.
  bool HasStoryHiddenRecord(const StoryText::RunCursor& cursor, std::int32_t* number) const;
  // The mode of the attribute sets an importer applies.
  static constexpr std::int32_t AttribsMode() { return 2; }

  // ---- layout analysis and connection (Mapper.cpp) ----
  // Numbers the stories of the current layout afresh, installs the export's
  // working boxes and connects; the number of stories, 0 when the
  // connection failed.
  std::int32_t Analyse();
  // Takes out the tags and working boxes an earlier analysis left.
  void UnInstall();
  // Analyses one text box (`depth` counts nested anchored boxes; a master
  // spread of 0 stands for a document spread); true when the box has a
  // story number afterwards.
  bool AnaliseText(std::int32_t box, std::int32_t depth, std::int16_t masterSpread);
  // An anchored item: true only for a text box that AnaliseText numbered.
  bool AnaliseAnchored(std::int32_t item, std::int32_t depth);
  // Walks the unused master spreads: numbers their text boxes, or only
  // records the numbers they carry.
  void FindBoxFromUnusedMP(bool analyse);
  // Counts the stories and registers their anchored objects and hidden
  // markers; also the import's analysis. False when the view cannot be
  // moved, the master spreads cannot be counted, no story is found or the
  // master pages cannot be prepared.
  bool Connect();
  // The last Connect stopped because the host refused the view or the
  // master spreads (finding no story is no failure).
  bool ConnectFailed() const { return mConnectFailed; }
  // Back to the document's pages when they show a master page.
  void MasterPatch();
  // The insertion point to the beginning of every numbered story.
  void SetCurBox();
  // The sample number of a run value through the working box; -1 without
  // a working box or a sample.
  std::int32_t PrivateId(std::uint16_t runValue) const;
  // The sample runs of story `number` in their order, as the last analysis
  // numbered the story in `box`; null when it did not.
  const std::vector<SampleRun>* SampleRunsOf(std::int32_t number, std::int32_t box) const;

  struct CloseProgress {
    void operator()(ProgressWindow* progress) const;
  };
  std::unique_ptr<ProgressWindow, CloseProgress> mProgress;
  // Master spreads walked by the last search of the unused master spreads.
  std::uint16_t mMasterSpreadCount = 0;
  // Where FindBox last moved the view: true to a master page, false back.
  bool mOnMasterPage = false;
  // Story number -> master spread number (1-based) of every numbered box on
  // an unused master spread.
  std::map<std::int32_t, std::int16_t> mStoryMasterSpread;
  // Master page number -> bounds of a document box derived from its items.
  std::multimap<std::int16_t, BoxBounds> mUsedMasterItems;
  std::int32_t mResult = 0;
  std::int32_t mNumberLimit = 0;
  std::int32_t mStoryCounter = 0;
  std::int32_t mAnchorFailures = 0;
  std::list<std::int32_t> mAnchoredItems;
  std::unique_ptr<HiddenRegister> mHidden;
  std::unique_ptr<DurnoBox> mPrivateBox;
  std::uint32_t mReserved1 = 0;
  std::uint32_t mReserved2 = 0;

 private:
  void OpenProgress();
  void SetProgress(std::uint32_t value);

  bool mConnectFailed = false;
  // What the analysis found of each story it numbered: its box and its
  // sample runs.
  struct StorySamples {
    std::int32_t box = 0;
    std::vector<SampleRun> runs;
  };
  std::map<std::int32_t, StorySamples> mSampleRuns;
};

// The members of a group, as the host's handle of 4-byte item ids, and
// their count.
void GroupMembers(std::int32_t group, HandleBuffer& members, std::int32_t& count);
