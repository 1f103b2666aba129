// The engine's host sequences: the working text box, style sheets by their
// whole name, wide text from host strings, insert, copy and change of story
// text, and the search of the unused master spreads.
#include "Filter/Filter_DN.h"
#include "Filter/Mapper.h"
#include "Mixer/HostSequences.h"
#include "QAPI/HostObjects.h"
#include "QAPI/QStory.h"
#include "QAPI/TextChangeCounter.h"
#include "engine_fixture.h"
#include "xtapi/styles.h"

namespace {

using engine_tests::EngineTest;

class HostSequences : public EngineTest {};

TEST_F(HostSequences, TheWorkingTextBoxStandsOnPageOne) {
  OpenProject();
  const std::size_t itemsBefore = project->project.items.size();
  const std::int32_t box = CreateWorkingTextBox();
  ASSERT_NE(box, 0);
  const xthost::model::Item& item = project->project.items.at(box);
  EXPECT_TRUE(item.IsTextBox());
  EXPECT_EQ(item.bounds, (xthost::model::Bounds{0, 0, 0x280000, 0x280000}));
  EXPECT_EQ(item.inset, 0x40000);
  EXPECT_EQ(item.frameWidth, 0x10000);
  EXPECT_EQ(item.runaround, 6);
  EXPECT_EQ(item.verticalAlign, 0);
  EXPECT_TRUE(item.suppressOutput);
  EXPECT_EQ(project->project.stories.at(item.story).Length(), 0);
  EXPECT_EQ(project->project.layouts[0].spreads[0].items.back(), box);
  EXPECT_EQ(project->project.items.size(), itemsBefore + 1);
  EXPECT_EQ(project->project.Check(), "");
  EXPECT_TRUE(state().boxRecords.empty());  // the record was released
  EXPECT_EQ(state().objects.shapes.Count(), 0u);
  EXPECT_EQ(Lines({"new-box-record", "convert-bounds", "create-box"}),
            (std::vector<std::string>{"new-box-record 3 5 result=0", "convert-bounds 131073 page=1 result=0",
                                      "create-box doc=65537 -> " + std::to_string(box) +
                                          " story=" + std::to_string(item.story) + " on spread 1 result=0"}));

  // A second one is a box of its own; a host that makes no record gives none.
  EXPECT_NE(CreateWorkingTextBox(), box);
  faults().failingOperations.insert("new-box-record");
  EXPECT_EQ(CreateWorkingTextBox(), 0);
  faults().failingOperations.clear();
  faults().failingOperations.insert("create-box");
  EXPECT_EQ(CreateWorkingTextBox(), 0);
  EXPECT_TRUE(state().boxRecords.empty());
}

TEST_F(HostSequences, StyleSheetsAreFoundByTheirWholeName) {
  int listed = 0;
  static int* calls = nullptr;
  calls = &listed;
  const auto original = HostEntryOf<xtapi::xsij::GetStyleSheetAt>();
  static xtapi::xsij::GetStyleSheetAt::Fn forward = nullptr;
  forward = original;
  ReplaceEntry<xtapi::xsij::GetStyleSheetAt>([](std::int32_t index, std::int16_t* id, std::uint16_t* kind) {
    ++*calls;
    return forward(index, id, kind);
  });
  OpenProject();
  const auto find = [](std::u16string_view name, std::int16_t* id) {
    const qapi::HostString string = qapi::MakeWideHostString(name);
    xtapi::XTStyleSheetRec record{};
    const bool found = FindStyleByName(string.Value(), &record, id);
    if (found) {
      EXPECT_EQ(std::u16string(record.name, std::find(record.name, record.name + 64, u'\0')), name);
    }
    return found;
  };
  std::int16_t id = 0;
  EXPECT_TRUE(find(u"Normal", &id));  // not "Normal 2", listed first
  EXPECT_EQ(id, 2);
  EXPECT_TRUE(find(u"Normal 2", &id));
  EXPECT_EQ(id, 1);
  EXPECT_TRUE(FindStyleByName(qapi::MakeWideHostString(u"Normal").Value(), nullptr, nullptr));
  id = 9;
  EXPECT_FALSE(find(u"Norma", &id));
  EXPECT_EQ(id, 9);
  listed = 0;
  EXPECT_FALSE(find(std::u16string(65, u'N'), &id));
  EXPECT_EQ(listed, 0);  // too long a name is not searched for
  EXPECT_FALSE(find(std::u16string(64, u'N'), &id));
  EXPECT_EQ(listed, 2);
  EXPECT_FALSE(FindStyleByName(0, nullptr, nullptr));
  EXPECT_FALSE(find(u"", &id));
  state().documents.Close(project->ref);
  EXPECT_FALSE(find(u"Normal", &id));
}

TEST_F(HostSequences, WideTextAndStoryTextEdits) {
  OpenProject();
  EXPECT_EQ(NarrowToWide("Caf\xE9 au lait", 12, 0), u"Caf\u00E9 au lait");
  EXPECT_EQ(NarrowToWide("Caf\xE9 au lait", 12, 99), u"Caf\u00E9 au lait");
  EXPECT_EQ(NarrowToWide("Caf\xE9 au lait", 12, 4), u"Caf\u00E9");
  EXPECT_EQ(NarrowToWide(nullptr, 12, 0), u"");
  EXPECT_EQ(HostStringToWide(0), u"");
  EXPECT_EQ(HostStringToWide(424242), u"");
  ExpectNoHostObjectsLeft();

  const StoryInfo second(2);
  std::uint32_t text = 0;
  HostEntryOf<xtapi::xtyg::GetTextRef>()(second.story, &text);
  EXPECT_EQ(InsertStoryText(text, 0, u"The ", 4, 0), 0);
  EXPECT_EQ(InsertStoryText(text, 99, u"x", 1, 0), xtapi::kParamError);

  const std::uint32_t before = TextChangeCounter::Value();
  const StoryInfo plain(9);
  std::uint32_t plainText = 0;
  HostEntryOf<xtapi::xtyg::GetTextRef>()(plain.story, &plainText);
  EXPECT_EQ(ChangeStoryText(text, 0, 4, plainText, 0), 0);
  EXPECT_EQ(TextChangeCounter::Value(), before + 1);
  EXPECT_EQ(ChangeStoryText(text, 0, 400, plainText, 0), xtapi::kParamError);
  EXPECT_EQ(TextChangeCounter::Value(), before + 1);
  EXPECT_EQ(project->project.stories.at(9).Text(), u"The Plain text");

  const std::uint16_t doc = project->docIds[0];
  EXPECT_EQ(CopyStoryText(doc, 2, 0, 3, doc, 9, 14), 0);
  EXPECT_EQ(project->project.stories.at(9).Text(), u"The Plain textThe");
  EXPECT_EQ(CopyStoryText(doc, 2, 0, 3, doc, 7777, 0), kSequenceFailed);
  EXPECT_EQ(Lines({"change-text", "copy-text"}).size(), 3u);
}

// A story's loaded characters stand in for the host's while the text is
// unchanged; after a change the host is asked again for the whole text,
// and the snapshot's own text stays as it was taken.
TEST_F(HostSequences, LoadedStoryTextStandsInUntilTheTextChanges) {
  OpenProject();
  StoryText runs(9, StoryText::Load::kRuns);
  EXPECT_EQ(runs.WideText(), u"Plain text");
  StoryText whole(9);
  EXPECT_EQ(std::string(whole.Text()), "Plain text");
  ASSERT_NE(whole.LoadedUnits(6, 4), nullptr);
  EXPECT_EQ(std::u16string(whole.LoadedUnits(6, 4), 4), u"text");
  EXPECT_EQ(whole.LoadedUnits(6, 5), nullptr);  // past the end
  // Loaded now; its low bytes are first asked for after the change below.
  StoryText later(9);

  EXPECT_EQ(InsertStoryText(whole.TextRef(), 0, u"The ", 4, 0), 0);
  TextChangeCounter::Bump(0);
  EXPECT_EQ(whole.LoadedUnits(0, 4), nullptr);
  whole.Refresh();
  EXPECT_EQ(whole.WideText(), u"The Plain text");
  EXPECT_EQ(std::string(whole.Text()), "Plain text");  // the snapshot's own text
  EXPECT_EQ(later.LoadedBytes(6, 10), "text");
  EXPECT_EQ(later.LoadedBytes(6, 11), "");  // past the end
  EXPECT_EQ(std::string(later.Text()), "Plain text");
}

TEST_F(HostSequences, UnusedMasterSpreadsAreSearchedForASlug) {
  OpenProject();
  Mapper mapper;
  SetBoxTag(6, LinkedMarkerTag, kLinkedMarkerValue);  // on master B, which no page uses
  EXPECT_EQ(mapper.FindSlugFromMP(LinkedMarkerTag, kLinkedMarkerValue), 6);
  EXPECT_EQ(project->views[0].masterPage, 1);  // left on the master pages
  EXPECT_EQ(mapper.FindSlugFromMP(LinkedMarkerTag, 0x1234), 0);
  EXPECT_EQ(project->views[0].masterPage, 0);  // back on the document's pages

  // Without an unused master spread nothing is searched.
  project->project.layouts[0].spreads[0].pages[0].master = 2;
  project->project.layouts[0].spreads.push_back({"", {{1}}, {}});
  EXPECT_EQ(mapper.FindSlugFromMP(LinkedMarkerTag, kLinkedMarkerValue), 0);
  EXPECT_EQ(project->views[0].masterPage, 0);

  SetOptions("[Options]\ntestMode=1\n");
  faults().failingOperations.insert("spread-count");
  host_access::ReportLogCapture log;
  EXPECT_EQ(mapper.FindSlugFromMP(LinkedMarkerTag, kLinkedMarkerValue), 0);
  EXPECT_NE(log.Text().find("API_FAILURE<RETURN_VALUE>:\tFilter_DN[466]:Mapper::FindSlugFromMP()"), std::string::npos)
      << log.Text();
}

}  // namespace
