// The layout analysis object: it numbers the stories of a layout, finds the
// box of a story number again (on the document's pages or on an unused master
// spread), and owns the hidden-content register and the working box of the
// analysis. One is made with every export of a layout and every import.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>

#include "Filter/Hidden.h"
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

  struct FinishProgress {
    void operator()(ProgressWindow* progress) const;
  };
  std::unique_ptr<ProgressWindow, FinishProgress> mProgress;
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
};
