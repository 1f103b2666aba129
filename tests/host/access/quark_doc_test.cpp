// Host document access: the current document's id and state, opening a
// sample through the current conversion, its font list, saving with the
// host's -48 and -49 answers, closing, the version text and the host's
// handles.
#include <algorithm>
#include <cstring>
#include <deque>
#include <new>

#include "BatchSettings.h"
#include "PluginOptions.h"
#include "QAPI/CurDocAPI.h"
#include "QAPI/HostCall.h"
#include "QAPI/QHandle.h"
#include "QAPI/QStory.h"
#include "QAPI/QuarkDoc.h"
#include "XTension/ConversionHostFiles.h"
#include "XTension/DebugReport.h"
#include "XTension/DurnoInterface.h"
#include "access_fixture.h"
#include "model/ProjectFile.h"
#include "xtapi/fonts.h"
#include "xtapi/text.h"

namespace {

using host_access::HostAccessTest;
using host_access::ReportLogCapture;

// HostDocuments copies two sample projects into the sandbox in SetUp but leaves Start to each
// test, so FontLists can define scripted font-walk entries before the host starts. OpenSample
// works through the current conversion: SourceSpec resets it, names the path as its source and
// takes that file specification, which QuarkDoc::Open then opens in the host. TearDown resets the
// conversion and empties the opened-documents list, so the next test sees neither. The tests steer
// the fake host with scripted results and failing operations and compare its journal lines.
constexpr const char* kSamplePath = "C:\\Jobs\\two-layouts.qxp";

class HostDocuments : public HostAccessTest {
 protected:
  void SetUp() override {
    CopySample("two-layouts.qxp", kSamplePath);
    CopySample("cyrillic.qxp", "C:\\Jobs\\cyrillic.qxp");
  }
  void TearDown() override {
    CurrentConversion().Reset();
    OpenedDocuments().clear();
  }

  // Names the source of the current conversion and gives its specification.
  xtapi::XTFileSpec SourceSpec(const std::string& path) {
    CurrentConversion().Reset();
    EXPECT_EQ(SetConversionFile(CurrentConversion().source, path), 0);
    xtapi::XTFileSpec spec{};
    CurrentConversion().source.GetFileSpec(spec);
    return spec;
  }
  Ref<QuarkDoc> OpenSample(const std::string& path = kSamplePath) {
    const Ref<QuarkDoc> doc = QuarkDoc::Open(SourceSpec(path), false);
    EXPECT_TRUE(doc) << path;
    return doc;
  }
};

TEST_F(HostDocuments, WithoutADocument) {
  Start();
  // 0xFFFF is the id reported when no document is current.
  EXPECT_EQ(CurDocAPI::GetCurrentDocId(), 0xFFFF);
  EXPECT_FALSE(CurDocAPI::HasCurrentDoc());
  EXPECT_FALSE(CurDocAPI::NeedsSave());
  // A QuarkDoc made without opening anything answers as empty: it has no record for its file spec,
  // activation gives the no-document id, and its font list exists but holds nothing.
  const Ref<QuarkDoc> doc = MakeRef<QuarkDoc>();
  xtapi::XTFileSpec spec{};
  EXPECT_EQ(doc->GetFileSpec(spec), xtapi::kNoRecord);
  EXPECT_FALSE(doc->GetViewFlag());
  EXPECT_EQ(doc->Activate(), 0xFFFF);
  ASSERT_NE(doc->FontList(), nullptr);
  EXPECT_EQ(doc->FontList()->Size(), 0u);
}

TEST_F(HostDocuments, OpensASampleWithItsFontList) {
  Start();
  const Ref<QuarkDoc> doc = OpenSample();
  ASSERT_TRUE(doc);
  EXPECT_TRUE(CurDocAPI::HasCurrentDoc());
  EXPECT_EQ(doc->DocId(), CurDocAPI::GetCurrentDocId());
  EXPECT_FALSE(doc->InitialDocFlag());
  EXPECT_FALSE(CurDocAPI::NeedsSave());
  // An open with false is journaled with flags=31; the open with true further down shows flags=63.
  EXPECT_EQ(Lines({"open-document"}),
            std::vector<std::string>{"open-document C:\\Jobs\\two-layouts.qxp flags=31 result=0"});

  const QFontList* const fonts = doc->FontList();
  ASSERT_NE(fonts, nullptr);
  EXPECT_EQ(fonts->Size(), 3u);
  const FontRecord* const times = fonts->FindByName(u"Times New Roman");
  ASSERT_NE(times, nullptr);
  EXPECT_EQ(int{times->fontId}, 2);  // copies: the record is packed
  EXPECT_EQ(std::uint32_t{times->nameCapacity}, 255u);
  EXPECT_EQ(int{times->script}, 126);
  EXPECT_EQ(std::uint32_t{times->codePage}, 65535u);  // script 126 has no code page of its own
  EXPECT_EQ(fonts->Find(1)->name, std::u16string(u"Arial"));
  EXPECT_EQ(fonts->FindByName(u"Times"), nullptr);

  ReportLogCapture log;
  // An unknown id returns null and logs the id in hex and decimal; 0x2A is 42.
  EXPECT_EQ(fonts->Find(0x2A), nullptr);
  EXPECT_EQ(log.Text(), "##### fontID 2a  (42) is not found will return something\n");

  xtapi::XTFileSpec spec{};
  EXPECT_EQ(doc->GetFileSpec(spec), 0);
  EXPECT_STREQ(spec.name, "two-layouts.qxp");
  // Opening and building the font list must release every host handle they took.
  ExpectNoHostObjectsLeft();
}

TEST_F(HostDocuments, AProjectFromAMacAndAUntitledOne) {
  Start();
  const Ref<QuarkDoc> cyrillic = OpenSample("C:\\Jobs\\cyrillic.qxp");
  ASSERT_TRUE(cyrillic);
  // Unlike the two-layouts sample, this project sets InitialDocFlag, and opening it sets the third
  // doc flag.
  EXPECT_TRUE(cyrillic->InitialDocFlag());
  EXPECT_TRUE(CurDocAPI::IsThirdDocFlagSet());
  EXPECT_NE(cyrillic->FontList()->FindByName(u"Times New Roman Cyr"), nullptr);

  // Adding the same project again without a path makes an untitled document that is current and
  // needs saving.
  xthost::model::OpenProject& untitled = state().documents.Add(state().documents.Front()->project);
  EXPECT_TRUE(CurDocAPI::IsDocFlagSet());
  EXPECT_TRUE(CurDocAPI::NeedsSave());
  xtapi::XTFileSpec spec{};
  // An untitled document has no file, so asking for its spec gives kFileNotFound.
  EXPECT_EQ(CurDocAPI::GetFileSpec(spec), xtapi::kFileNotFound);
  // The save command cannot save a project without a file.
  EXPECT_FALSE(CurDocAPI::SaveIfNeeded());
  EXPECT_EQ(untitled.path, "");

  // Making the first one current again.
  EXPECT_EQ(cyrillic->Activate(), untitled.docIds[0]);
  EXPECT_EQ(CurDocAPI::GetCurrentDocId(), cyrillic->DocId());
  EXPECT_FALSE(CurDocAPI::IsDocFlagSet());
}

TEST_F(HostDocuments, ChangesSavesAndTheSaveCommand) {
  Start();
  const Ref<QuarkDoc> doc = OpenSample();
  xthost::model::OpenProject& open = *state().documents.Front();
  EXPECT_FALSE(doc->GetViewFlag());
  // An edit made through the model shows in the view flag and in NeedsSave only after MarkChanged.
  ASSERT_TRUE(open.project.InsertText(20, 0, u"Edited: "));
  state().documents.MarkChanged(open);
  EXPECT_TRUE(doc->GetViewFlag());
  EXPECT_TRUE(CurDocAPI::NeedsSave());
  // SaveIfNeeded saves through a menu command, not through save-document, and clears the view
  // flag.
  EXPECT_TRUE(CurDocAPI::SaveIfNeeded());
  EXPECT_FALSE(doc->GetViewFlag());
  EXPECT_EQ(Lines({"menu-command"}), std::vector<std::string>{"menu-command 105 result=0"});
  std::string error;
  // Loading the file back shows that the edit reached disk.
  const auto saved = xthost::model::LoadProjectFile(sandbox().Native(kSamplePath), error);
  ASSERT_TRUE(saved) << error;
  EXPECT_EQ(saved->stories.at(20).Text().substr(0, 8), u"Edited: ");
}

TEST_F(HostDocuments, AProjectEditedThroughTheHostSavesAndReopensEqual) {
  Start();
  const Ref<QuarkDoc> doc = OpenSample();
  // Turns a box into its story's text reference for the xtyg calls.
  const auto textOf = [](std::int32_t box) {
    std::uint32_t text = 0;
    qapi::HostCall<xtapi::xtyg::GetTextRef>(StoryInfo(box).story, &text);
    return text;
  };
  const std::u16string inserted = u"New: ";
  // The length 5 matches the five characters of u"New: ".
  EXPECT_EQ(qapi::HostCall<xtapi::xtyg::InsertText>(textOf(20), 0, inserted.data(), 5, 0), 0);
  // A range with the anchored box, copied into the web layout's story.
  EXPECT_EQ(qapi::HostCall<xtapi::xtyg::ChangeText>(textOf(1), 150, 165, textOf(20), 5), 0);
  // Both ranges are deleted in one call; after the insertions and the copy, the project must still
  // pass its own check.
  RangeList ranges(1, false);
  ranges.Add(0, 6);
  ranges.Add(20, 25);
  ranges.DeleteText();
  const xthost::model::Project& edited = state().documents.Front()->project;
  EXPECT_EQ(edited.Check(), "");
  // The anchored box copied by ChangeText survives the deletions.
  EXPECT_EQ(edited.stories.at(20).AnchoredItems().size(), 1u);
  EXPECT_TRUE(CurDocAPI::NeedsSave());

  ASSERT_TRUE(doc->Save());
  std::string error;
  const auto reopened = xthost::model::LoadProjectFile(sandbox().Native(kSamplePath), error);
  ASSERT_TRUE(reopened) << error;
  // The saved and reopened project must compare equal to the edited model.
  EXPECT_TRUE(*reopened == edited);
  EXPECT_EQ(reopened->stories.at(1).Text().substr(0, 6), u"sample");
}

TEST_F(HostDocuments, SaveRetriesOnceAfterADuplicateAndFallsBackAfterBusy) {
  Start();
  const Ref<QuarkDoc> doc = OpenSample();
  struct Case {
    std::deque<xtapi::XTStatus> saveAs;  // the host's answers to save-document-as
    bool saved;
    std::vector<std::string> calls;
  };
  // After -48, Save tries save-as once more, and a second -48 gives up. After -49 it saves the
  // document to its own file instead. Any other error, such as -36, fails at once.
  const std::string as = "save-document-as C:\\Jobs\\two-layouts.qxp result=";
  const std::string own = "save-document C:\\Jobs\\two-layouts.qxp result=";
  const Case cases[] = {
      {{}, true, {as + "0"}},
      {{-48}, true, {as + "-48", as + "0"}},
      {{-48, -48}, false, {as + "-48", as + "-48"}},
      {{-49}, true, {as + "-49", own + "0"}},
      {{-48, -49}, true, {as + "-48", as + "-49", own + "0"}},
      {{-36}, false, {as + "-36"}},
  };
  for (const Case& c : cases) {
    host().GetJournal().Clear();
    // Each queued answer is used by one save-document-as call; once the queue is empty, the host
    // answers 0.
    faults().scriptedResults["save-document-as"] = c.saveAs;
    EXPECT_EQ(doc->Save(), c.saved) << testing::PrintToString(c.calls);
    EXPECT_EQ(Lines({"save-document-as", "save-document"}), c.calls);
  }
  // Without a file object the project is saved to its own file.
  host().GetJournal().Clear();
  faults().failingOperations.insert("new-file-object");
  EXPECT_TRUE(doc->Save());
  EXPECT_EQ(Lines({"save-document-as", "save-document"}), std::vector<std::string>{own + "0"});
  ExpectNoHostObjectsLeft();
}

TEST_F(HostDocuments, SaveIntoTheImportTarget) {
  Start();
  const Ref<QuarkDoc> doc = OpenSample();
  // With an import conversion, Save writes to the conversion's target, and the open project takes
  // on that path.
  CurrentConversion().kind = kConvertImport;
  ASSERT_EQ(SetConversionFile(CurrentConversion().target, "C:\\Jobs\\translated.qxp"), 0);
  EXPECT_TRUE(doc->Save());
  EXPECT_EQ(state().documents.Front()->path, "C:\\Jobs\\translated.qxp");
  EXPECT_TRUE(std::filesystem::exists(sandbox().Native("C:\\Jobs\\translated.qxp")));
  // The other open project's file is busy: the save falls back to the own file.
  state().documents.Open("C:\\Jobs\\cyrillic.qxp");
  ASSERT_EQ(SetConversionFile(CurrentConversion().target, "C:\\Jobs\\cyrillic.qxp"), 0);
  host().GetJournal().Clear();
  EXPECT_TRUE(doc->Save());
  EXPECT_EQ(
      Lines({"save-document-as", "save-document"}),
      (std::vector<std::string>{
          "save-document-as C:\\Jobs\\cyrillic.qxp result=-49 (C:\\Jobs\\cyrillic.qxp is open as another project)",
          "save-document C:\\Jobs\\translated.qxp result=0"}));
}

TEST_F(HostDocuments, ClosesWhatItOpenedWhenReleased) {
  Start();
  Ref<QuarkDoc> doc = OpenSample();
  ASSERT_TRUE(doc);
  // Only a document marked close-on-release closes its window when its last reference goes.
  doc->SetCloseOnRelease(true);
  doc.Reset();
  EXPECT_EQ(Lines({"close-window"}), std::vector<std::string>{"close-window C:\\Jobs\\two-layouts.qxp"});
  EXPECT_TRUE(state().documents.Projects().empty());
  EXPECT_EQ(CurDocAPI::GetCurrentDocId(), 0xFFFF);
  // A document the user opened stays open.
  Ref<QuarkDoc> kept = OpenSample();
  // Without that mark, releasing the reference leaves the project open.
  kept.Reset();
  EXPECT_EQ(state().documents.Projects().size(), 1u);
}

TEST_F(HostDocuments, OpenCountsOnTheHostsDocumentCounter) {
  Start();
  const xtapi::XTFileSpec spec = SourceSpec(kSamplePath);
  // An open that failed inside the host still moves the counter: Open says
  // true, but no new document is current, so there is no QuarkDoc.
  faults().scriptedResults["open-document"] = {-36};
  // CurDocAPI::Open reports that the host call was made, not whether a document resulted.
  EXPECT_TRUE(CurDocAPI::Open(spec, false));
  EXPECT_EQ(state().documents.DocumentCounter(), 1);
  faults().scriptedResults["open-document"] = {-36};
  // QuarkDoc::Open needs a new current document, so the same failure gives no document; it still
  // moves the counter to 2.
  EXPECT_FALSE(QuarkDoc::Open(spec, false));

  // Opened with a problem reported: true, and the document is there.
  faults().openWarnings = {-5000};
  // With a warning, the open's result is the warning, yet the document opens and the counter
  // reaches 3.
  const Ref<QuarkDoc> doc = QuarkDoc::Open(spec, true);
  ASSERT_TRUE(doc);
  EXPECT_EQ(Lines({"open-document"}).back(), "open-document C:\\Jobs\\two-layouts.qxp flags=63 result=-5000");
  EXPECT_EQ(state().documents.DocumentCounter(), 3);

  // Already open: the host answers 0 without counting, the document stays current.
  EXPECT_TRUE(CurDocAPI::Open(spec, false));
  EXPECT_EQ(state().documents.DocumentCounter(), 3);
  EXPECT_FALSE(QuarkDoc::Open(spec, false));

  // A failure before the host's open leaves the counter: false.
  faults().failingOperations.insert("new-file-object");
  EXPECT_FALSE(CurDocAPI::Open(spec, false));
  EXPECT_EQ(state().documents.DocumentCounter(), 3);
}

TEST_F(HostDocuments, OpenChecksTheConversionsSource) {
  Start();
  xtapi::XTFileSpec spec = SourceSpec(kSamplePath);
  // The spec still names the sample, but the conversion's source now names a missing file; Open
  // checks the source and makes no host call.
  SetConversionFile(CurrentConversion().source, "C:\\Jobs\\gone.qxp");
  EXPECT_FALSE(CurDocAPI::Open(spec, false));
  EXPECT_TRUE(Lines({"open-document"}).empty());

  // A specification other than the conversion's is opened with a warning.
  const xtapi::XTFileSpec cyrillic = SourceSpec("C:\\Jobs\\cyrillic.qxp");
  // Setting the source back to the sample means the cyrillic spec no longer matches it.
  SourceSpec(kSamplePath);
  ReportLogCapture log;
  // The mismatched spec is still opened, using its own file, with a warning logged.
  EXPECT_TRUE(CurDocAPI::Open(cyrillic, false));
  EXPECT_EQ(log.Text(), ">>>>>>>>> WARNING: CurDocAPI::Open(): theSpec <-> fsp ARE DIFFERENT!!! <<<<<<<<<\n");
  EXPECT_EQ(Lines({"open-document"}).back(), "open-document C:\\Jobs\\cyrillic.qxp flags=31 result=0");
}

// A font walk whose ids, names and count word the test chooses.
struct ScriptedFonts {
  // ScriptedNextFont hands out these fonts in order. count is the word written into the list
  // handle, set apart from how many fonts there are.
  std::vector<std::pair<std::int16_t, std::u16string>> fonts;
  std::int16_t count = 0;
  // The index of the next font to hand out.
  std::size_t next = 0;
};
ScriptedFonts scripted;

xtapi::XTStatus ScriptedHandles(std::uint32_t* list, std::uint32_t* names) {
  xthost::model::HostObjects& objects = xthost::Host::Current()->State().objects;
  // Each call removes the pair made by the call before, so only the latest pair is ever held.
  static std::uint32_t listHandle = 0;
  static std::uint32_t namesHandle = 0;
  objects.handles.Remove(listHandle);
  objects.handles.Remove(namesHandle);
  // Both handles are 2 bytes long; only the list handle receives the count word.
  listHandle = objects.NewHandle(2);
  namesHandle = objects.NewHandle(2);
  std::memcpy(objects.handles.Find(listHandle)->data(), &scripted.count, 2);
  *list = listHandle;
  *names = namesHandle;
  return 0;
}

xtapi::XTStatus ScriptedNextFont(std::int16_t* id, char16_t* name, std::int32_t capacity) {
  // kParamError ends the walk once the scripted fonts run out.
  if (scripted.next >= scripted.fonts.size()) return xtapi::kParamError;
  const auto& [fontId, text] = scripted.fonts[scripted.next++];
  // At most capacity - 1 characters are copied and then terminated, so a long name arrives cut.
  const std::size_t count = std::min(text.size(), static_cast<std::size_t>(capacity) - 1);
  std::copy_n(text.data(), count, name);
  name[count] = u'\0';
  *id = fontId;
  return 0;
}

class FontLists : public HostDocuments {
 protected:
  void SetUp() override {
    HostDocuments::SetUp();
    // scripted is global and earlier tests change it, so it is reset before the entries are
    // defined.
    scripted = {};
    // The entries are defined before Start and the sample opened after, so the document's font
    // walk already uses them.
    host().Tables().Define(xtapi::xfue::GetFontListHandles::kTable, xtapi::xfue::GetFontListHandles::kIndex,
                           &ScriptedHandles);
    host().Tables().Define(xtapi::xfue::NextFont::kTable, xtapi::xfue::NextFont::kIndex, &ScriptedNextFont);
    Start();
    OpenSample();
  }
};

TEST_F(FontLists, ALongNameIsCutAndADuplicateIdReplacesItsRecord) {
  std::vector<DebugReport> reports;
  const DebugTraceSink previous = SetDebugTraceSink([&](const DebugReport& report) { reports.push_back(report); });
  // The 300-letter name is cut to 254 letters with one internal-error report, and the second id 1
  // replaces the first, leaving two records.
  scripted.fonts = {{1, u"Arial"}, {7, std::u16string(300, u'F')}, {1, u"Arial Narrow"}};
  scripted.count = 3;
  const QFontList fonts;
  // The sink is restored right after the list is built, so only the list's reports are collected.
  SetDebugTraceSink(previous);
  EXPECT_EQ(fonts.Size(), 2u);
  EXPECT_EQ(std::u16string(fonts.Find(7)->name), std::u16string(254, u'F'));
  EXPECT_EQ(std::u16string(fonts.Find(1)->name), u"Arial Narrow");
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].text, "\n QuarkInternalError line QFontList 224");
}

TEST_F(FontLists, ACountWordOfZeroOrBelowGivesAnEmptyList) {
  scripted.fonts = {{1, u"Arial"}};
  // The count word decides emptiness: zero or a negative value gives no records even though a font
  // is scripted.
  for (const std::int16_t count : {0, -1, -32768}) {
    scripted.count = count;
    scripted.next = 0;
    EXPECT_EQ(QFontList().Size(), 0u) << count;
  }
  scripted.count = 5;  // more than the host walks: the walk's end stops it
  scripted.next = 0;
  EXPECT_EQ(QFontList().Size(), 1u);
}

TEST_F(HostDocuments, TheVersionText) {
  Start();
  struct Case {
    std::uint32_t version;
    bool known;
    std::u16string text;
  };
  // The version word holds the major number in its top byte and the minor in the next, and a
  // nonzero low part adds an r revision. Unknown versions leave out the numbers and keep only a
  // nonzero r part.
  const Case cases[] = {
      // masterPageMode is 1 unless the options say otherwise.
      {0x08010000, true, u"QuarkXpress 8.1 Win [Durno 8.1.3.38 , QSDK 80]{MB=1}"},
      {0x08010002, true, u"QuarkXpress 8.1r2 Win [Durno 8.1.3.38 , QSDK 80]{MB=1}"},
      {0x0A000000, true, u"QuarkXpress 10.0 Win [Durno 8.1.3.38 , QSDK 80]{MB=1}"},
      {0x08010000, false, u"QuarkXpress  Win [Durno 8.1.3.38 , QSDK 80]{MB=1}"},
      {0x00000003, false, u"QuarkXpress r3 Win [Durno 8.1.3.38 , QSDK 80]{MB=1}"},
  };
  for (const Case& c : cases) {
    state().version = c.version;
    state().versionKnown = c.known;
    EXPECT_EQ(CurDocAPI::GetVersionText(), c.text) << std::hex << c.version;
  }
}

TEST_F(HostDocuments, TheVersionTextMarksTheMasterPageMode) {
  // The mode is read once per process, so this runs in a process of its own.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Start();
  // The child exits with 0 only if both version texts end in {MB=0}.
  EXPECT_EXIT(
      {
        sandbox().WriteFile("C:\\durno.ini", "[Options]\nmasterPageMode=0\n");
        GlobalPluginOptions().Load(sandbox().Native("C:\\durno.ini").string());
        const bool marked = CurDocAPI::GetVersionText() == u"QuarkXpress 8.1 Win [Durno 8.1.3.38 , QSDK 80]{MB=0}";
        // Read once: a later change of the option does not show.
        sandbox().WriteFile("C:\\durno.ini", "[Options]\nmasterPageMode=1\n");
        GlobalPluginOptions().Load(sandbox().Native("C:\\durno.ini").string());
        std::exit(marked && CurDocAPI::GetVersionText().ends_with(u"{MB=0}") ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST_F(HostDocuments, ThePluginMenu) {
  Start();
  // The no-document id makes no menu. Otherwise the new menu's id is returned, or 0 when the host
  // refuses new-menu.
  EXPECT_EQ(CurDocAPI::CreatePluginMenu(0xFFFF), 0u);
  EXPECT_TRUE(Lines({"new-menu", "insert-menu"}).empty());
  EXPECT_EQ(CurDocAPI::CreatePluginMenu(3), 1u);
  EXPECT_EQ(Lines({"new-menu", "insert-menu"}),
            (std::vector<std::string>{"new-menu \"Durno 8\" menu=1", "insert-menu menu=1 code=9 after=3 id=1000"}));
  faults().failingOperations.insert("new-menu");
  EXPECT_EQ(CurDocAPI::CreatePluginMenu(3), 0u);
  ExpectNoHostObjectsLeft();
}

TEST_F(HostDocuments, HostSettingsAreSwitchedOffAndBack) {
  Start();
  // Saving switches setting 1 off in the host and restoring switches it back on; these are the
  // only two host-setting lines.
  state().settings = {{1, 1}, {2, 0}};
  CurDocAPI::HostSettings saved;
  CurDocAPI::SaveHostSettings(saved);
  EXPECT_EQ(saved.autoSave, 1);
  EXPECT_EQ(saved.autoBackup, 0);
  EXPECT_EQ(state().settings, (std::map<std::int32_t, std::uint8_t>{{1, 0}, {2, 0}}));
  CurDocAPI::RestoreHostSettings(saved);
  EXPECT_EQ(state().settings, (std::map<std::int32_t, std::uint8_t>{{1, 1}, {2, 0}}));
  EXPECT_EQ(Lines({"host-setting"}), (std::vector<std::string>{"host-setting 1=0", "host-setting 1=1"}));
  // ResetState asks the host to set the doc-view state to 0.
  EXPECT_TRUE(CurDocAPI::ResetState());
  EXPECT_EQ(Lines({"doc-view-state"}), std::vector<std::string>{"doc-view-state 0"});
}

TEST_F(HostDocuments, HandleBuffer) {
  Start();
  {
    HandleBuffer buffer;
    EXPECT_EQ(buffer.HandleInfo(), 0);
    buffer.Allocate(16);
    // HandleInfo reports the size of the current allocation.
    EXPECT_EQ(buffer.HandleInfo(), 16);
    ASSERT_NE(buffer.Data(), nullptr);
    buffer.Allocate(0);  // the old handle goes
    EXPECT_EQ(buffer.HandleInfo(), 0);
    // Allocate(0) still leaves a fresh handle of size zero.
    EXPECT_NE(buffer.Handle(), 0u);
    EXPECT_EQ(state().objects.handles.Count(), 1u);
  }
  // The buffer frees its handle when it is destroyed.
  EXPECT_EQ(state().objects.handles.Count(), 0u);

  std::vector<DebugReport> reports;
  const DebugTraceSink previous = SetDebugTraceSink([&](const DebugReport& report) { reports.push_back(report); });
  faults().failingOperations.insert("new-handle");
  HandleBuffer refused;
  // A refused handle reports an internal error and then throws std::bad_alloc.
  EXPECT_THROW(refused.Allocate(8), std::bad_alloc);
  SetDebugTraceSink(previous);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].text, "\n QuarkInternalError line QHandle 28");
}

TEST_F(HostDocuments, CloseOpenedDocumentsThenSaveUnlessUnattended) {
  Start();
  CopySample("cyrillic.qxp", "C:\\Jobs\\helper.qxp");
  // The helper is opened directly in the host and listed below as one the plug-in opened.
  const std::uint16_t helper = OpenInHost("C:\\Jobs\\helper.qxp").docIds[0];
  const Ref<QuarkDoc> doc = OpenSample();
  for (const bool server : {false, true}) {
    host().GetJournal().Clear();
    // The list is refilled each round; in the second round the helper is already closed, so only
    // the saving differs between rounds.
    OpenedDocuments() = {helper};
    DurnoInterface::Instance().SetServerMode(server);
    CloseOpenedDocuments(*doc);
    DurnoInterface::Instance().SetServerMode(false);
    EXPECT_TRUE(OpenedDocuments().empty());
    const std::vector<std::string> saves = Lines({"save-document-as"});
    // The remaining document is saved after the close unless server mode is on.
    EXPECT_EQ(saves.size(), server ? 0u : 1u) << server;
  }
  EXPECT_EQ(state().documents.Projects().size(), 1u);  // the helper was closed, once
}

TEST_F(HostDocuments, SaveInteractiveSavesWithoutABatchOrder) {
  Start();
  const Ref<QuarkDoc> doc = OpenSample();
  // SaveInteractive saves only outside server mode, so the count stays at one after the second
  // call.
  doc->SaveInteractive();
  EXPECT_EQ(Lines({"save-document-as"}).size(), 1u);
  DurnoInterface::Instance().SetServerMode(true);
  doc->SaveInteractive();
  DurnoInterface::Instance().SetServerMode(false);
  EXPECT_EQ(Lines({"save-document-as"}).size(), 1u);
}

}  // namespace
