// The import of one translated container document into the reopened host
// project: every container story goes back into the box that carries its
// story number, in the layout its "story_type" names, paragraph by
// paragraph and run by run through the position walker, with paragraph ids,
// objects and hidden pairs in their places and frames grown where allowed.
// At the end the tags and working boxes of every layout are taken out.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "Filter/Mapper.h"
#include "QAPI/QStory.h"
#include "QAPI/QuarkDoc.h"
#include "kvl/dn_kvl.h"

class Attribs;
class ParagraphObjectIndex;

// Over one story while it is written: makes its box current and takes out
// the text the plug-in marked for itself (copies an earlier import left);
// the box is current again at the end. The story is loaded once for that
// and kept for the writing: the analysis's register tells the codes of the
// runs it read, and only the others are asked of the host.
class ImpSentry : public CantCopy {
 public:
  ImpSentry(std::int32_t box, const HiddenRegister& hidden);
  ~ImpSentry();

  // The story as it stands now, loaded again when the sentry changed it.
  StoryText& Story();
  // What the sentry asked of the register and the host about the story,
  // while Story() is the story it asked about; empty otherwise.
  const StoryAnswers& Answers() const { return answers_; }

 private:
  std::int32_t box_;
  std::optional<StoryText> story_;
  StoryAnswers answers_;
};

class Importer : public Mapper {
 public:
  // Null when the project or the document is null or memory runs out.
  static std::unique_ptr<Importer> Create(Ref<QuarkDoc> project, Ref<DN_KVL::Import::IDoc> document,
                                          bool resizeFrames, bool testStyle, bool setUniqueId, bool newMasterPages);
  ~Importer() override;

  // Every story of the document; Failed() afterwards tells whether any
  // could not be written.
  void Run();
  void ProcessStory(DN_KVL::Import::IStory& story, std::int32_t box);

  bool Failed() const { return mFailed; }

 private:
  Importer(Ref<QuarkDoc> project, Ref<DN_KVL::Import::IDoc> document, bool resizeFrames, bool testStyle,
           bool setUniqueId, bool newMasterPages);

  // Connects the current layout afresh: its own register, working box and
  // master registries.
  void ConnectLayout();
  // Makes the layout named by the story current; false when the story names
  // no layout or the host refused it.
  bool SwitchLayout(DN_KVL::Import::IStory& story, std::int32_t index, std::int32_t& layoutNumber);
  // Takes the tags and working boxes out of every layout of the project and
  // makes the first layout current again.
  void CleanLayouts();
  // The box of a master page in use, written with the view on its master
  // page; false when the view could not be switched.
  bool ProcessMasterStory(DN_KVL::Import::IStory& story, const ParagraphObjectIndex& index, std::int32_t box,
                          std::int32_t spread);
  // ProcessStory over the story's index, read once by the caller.
  void ProcessStory(DN_KVL::Import::IStory& story, const ParagraphObjectIndex& index, std::int32_t box);
  void OpenProgress();

  Ref<QuarkDoc> mProject;
  Ref<DN_KVL::Import::IDoc> mDocument;
  std::unique_ptr<Attribs> mAttributes;
  bool mResizeFrames;
  bool mTestStyle;
  bool mSetUniqueId;
  bool mNewMasterPages;
  bool mFailed = false;
  // The container story being written, as the log names it.
  std::int32_t mStoryIndex = 0;
  // The layout connected last (its document id).
  std::uint16_t mConnectedLayout = 0;
};
