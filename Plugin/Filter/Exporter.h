// The export of one layout into the exchange container: the Exporter
// analyses the current layout when it is made, then walks its numbered
// stories in order and writes each one, paragraph by paragraph and run by
// run, into a container story. The coordinate and TGX exports derive from it
// and keep its analysis, layout kind and index and paragraph-id bookkeeping.
// The Writer hands the saved project file to the container, which stores it
// beside the stories.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "Filter/Mapper.h"
#include "Filter/ParagraphIds.h"
#include "Filter/StoryWalker.h"
#include "QAPI/QuarkDoc.h"
#include "kvl/dn_kvl.h"
#include "xtapi/filespec.h"

class ProgressWindow;

class Exporter {
 public:
  // Layout kinds, as "story_type" names them.
  static constexpr std::int32_t kPrintLayout = 1;
  static constexpr std::int32_t kWebLayout = 2;
  static constexpr std::int32_t kCurrentLayout = 3;

  // Analyses the current layout; null when the project or the document is
  // null or memory runs out. `ids` (the action's set of paragraph ids seen
  // in all layouts) is not owned.
  static std::unique_ptr<Exporter> Create(Ref<QuarkDoc> project, Ref<DN_KVL::Export::IDoc> doc,
                                          ParagraphIds* ids);
  virtual ~Exporter();
  Exporter(const Exporter&) = delete;
  Exporter& operator=(const Exporter&) = delete;

  // Every numbered story of the layout, in story-number order.
  void Run();
  void ExportStory(std::int32_t number, std::int32_t box);

  void SetKind(std::int32_t kind) { mKind = kind; }
  void SetIndex(std::int32_t index) { mIndex = index; }
  std::int32_t Kind() const { return mKind; }
  std::int32_t Index() const { return mIndex; }
  std::int32_t HighestParagraphId() const { return mHighestId; }
  // The analysis's progress display (null in multi-document runs between
  // documents).
  ProgressWindow* Progress() const { return mMapper.mProgress.get(); }
  // The analysis could not number or connect the layout's stories (a layout
  // without any story is no failure).
  bool AnalysisFailed() const { return mMapper.ConnectFailed(); }
  Mapper& Analysis() { return mMapper; }

 protected:
  Exporter(Ref<QuarkDoc> project, Ref<DN_KVL::Export::IDoc> doc, ParagraphIds* ids);

  // Each numbered story of the layout in story-number order, with the
  // progress display moved on before each (not in multi-document runs).
  void ForEachStory(const std::function<void(std::int32_t number, std::int32_t box)>& visit);

  // The paragraph id of a marker run at `position` of the story: raises the
  // highest id and, for an id not seen before in this action, answers true
  // (the caller writes it on the paragraph).
  bool TakeParagraphId(StoryText& story, std::int32_t position, std::int32_t& id);

  Mapper mMapper;
  Ref<QuarkDoc> mProject;
  Ref<DN_KVL::Export::IDoc> mDoc;
  std::int32_t mKind = 0;
  std::int32_t mIndex = 0;
  std::int32_t mHighestId = 0;
  ParagraphIds* mIds;
  std::array<std::int32_t, 5> mCoordinates{};
  std::int32_t mStoryCount = 0;

 private:
  std::shared_ptr<const QFontList> Fonts() const;
  ParagraphPlacement mPlacement;
  FaceColours mColours;
  RunFormats mFormats;
};

// Steps of the story walks that every exporter makes: a run's opcode (its
// kind, or for an object run the opcode the host stores there), and the check
// that an object run holds the box's anchored item (an internal-error report
// when it does not).
std::uint32_t RunOpcode(StoryText& story, const StoryText::RunCursor& cursor, std::uint32_t kind);
void CheckAnchor(StoryText& story, const StoryText::RunCursor& cursor, std::int32_t box);

// The saved project as the container's input: read through the host's file
// suite, with the progress display moving from 70 towards 95 while it is
// read and set to 85 when it is done.
class Writer : public DN_KVL::DNInStream {
 public:
  // Opens the file for reading; a file that cannot be opened is reported
  // (error 1008 with its name) and reads as empty.
  Writer(const xtapi::XTFileSpec& spec, ProgressWindow* progress);
  ~Writer() override;
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  std::uint32_t Read(void* buffer, std::uint32_t count) override;
  std::uint32_t Size() override;

  // The file could not be opened or a read was refused: what the container
  // got is not the whole project.
  bool Failed() const { return mFailed; }

 private:
  std::int32_t mFile = 0;
  std::int16_t mStatus = 0;
  ProgressWindow* mProgress;
  double mReads = 0.0;
  bool mFailed = false;
};
