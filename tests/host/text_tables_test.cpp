// The host's text, filter, document and alert entries as a plug-in reaches
// them: story references, bounds of reads and edits, copies between
// documents, the attribute record, export filters to a file and to the
// output hook, closing with saving, alerts, and what a user types.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "core/Host.h"
#include "model/HostState.h"
#include "model/ProjectFile.h"
#include "model/TagText.h"
#include "sandbox.h"
#include "ui/Typing.h"
#include "ui/UiRecorder.h"
#include "xtapi/documents.h"
#include "xtapi/files.h"
#include "xtapi/filters.h"
#include "xtapi/host_state.h"
#include "xtapi/strings.h"
#include "xtapi/text.h"

namespace {

using xtapi::XTStatus;

// Each test gets its own sandbox with the two sample projects copied onto its C: drive, and a host
// rooted at the sandbox's app directory; the tests reach the host only through the tables a
// plug-in is given, plus the host's state and journal.
class TextTables : public testing::Test {
 protected:
  // The sandbox member is declared before the host, so it is built first and sandbox.Root()
  // already exists when the host is constructed here.
  TextTables() : host({sandbox.Root() / "app", {}}) {
    // The samples are copied under their Windows-style names so that Open and the export and close
    // tests can use paths such as C:\two-layouts.qxp, which the sandbox maps to real files.
    std::filesystem::copy_file(std::filesystem::path(DURNO_SAMPLES_DIR) / "two-layouts.qxp",
                               sandbox.Native("C:\\two-layouts.qxp"));
    std::filesystem::copy_file(std::filesystem::path(DURNO_SAMPLES_DIR) / "cyrillic.qxp",
                               sandbox.Native("C:\\cyrillic.qxp"));
  }

  // Entry builds a table of kind E::kTable whose selector list is the header followed by 1 up to
  // E::kIndex, then takes the function at E::kIndex; for kIndex 3 the list is {header, 1, 2, 3},
  // four entries, so the wanted slot always exists.
  template <typename E>
  typename E::Fn Entry() {
    std::vector<std::uint32_t> list = {xtapi::kSelectorListHeader};
    for (std::uint32_t k = 1; k <= static_cast<std::uint32_t>(E::kIndex); ++k) list.push_back(k);
    const xtapi::XTTable table = host.Tables().Build(E::kTable, list.data(), static_cast<std::uint32_t>(list.size()));
    return xtapi::TableEntry<typename E::Fn>(table, E::kIndex);
  }
  // Opening throws with the host's error text when no project comes back, so a broken sample fails
  // the test at once instead of dereferencing null.
  xthost::model::OpenProject& Open(const std::string& path) {
    const auto opened = host.State().documents.Open(path);
    if (!opened.project) throw std::runtime_error(opened.error);
    return *opened.project;
  }
  // Only the story reference is kept; the length and selection are thrown away, and a failing call
  // is reported with the box id and returns 0.
  std::uint32_t StoryOf(std::int32_t box) {
    std::uint32_t story = 0;
    std::int32_t length = 0, start = 0, end = 0;
    EXPECT_EQ(Entry<xtapi::xtyg::GetStoryInfo>()(box, &story, &length, &start, &end), 0) << box;
    return story;
  }
  // A text reference is a separate handle from the story reference; the edit entries accept only
  // the former, as the insert at the story reference shows.
  std::uint32_t TextOf(std::int32_t box) {
    std::uint32_t text = 0;
    EXPECT_EQ(Entry<xtapi::xtyg::GetTextRef>()(StoryOf(box), &text), 0);
    return text;
  }
  // Strings are handed to entries as host string objects, which is how the export test names its
  // encoding.
  std::uint32_t String(const std::u16string& text) { return host.State().objects.NewString(text); }
  // The journal keeps one detail line per call of a kind, in order, so tests check either the last
  // line or the whole list.
  std::vector<std::string> Lines(const std::string& kind) { return host.GetJournal().Details(kind); }

  testing_support::Sandbox sandbox;
  xthost::Host host;
};

TEST_F(TextTables, StoryReferencesReadsAndEditsStayInBounds) {
  xthost::model::OpenProject& open = Open("C:\\two-layouts.qxp");
  std::uint32_t story = 0;
  std::int32_t length = 0, start = 0, end = 0;
  EXPECT_EQ(Entry<xtapi::xtyg::GetStoryInfo>()(2, &story, &length, &start, &end), xtapi::kParamError);  // a picture
  const std::uint32_t ref = StoryOf(1);
  EXPECT_EQ(StoryOf(4), ref);  // both boxes of the chain show one story
  EXPECT_NE(StoryOf(20), ref);

  char16_t buffer[16] = {};
  const auto read = Entry<xtapi::xtyg::ReadText>();
  EXPECT_EQ(read(ref, 0, 5, buffer), 0);
  EXPECT_EQ(std::u16string(buffer, 5), u"Durno");
  // Each pair is out of bounds: a negative start, a negative count, a range running past the
  // text's end, and a start near INT32_MAX whose sum with the count overflows 32 bits.
  for (const auto& [from, count] : std::vector<std::pair<int, int>>{{-1, 2}, {0, -1}, {295, 10}, {0x7FFFFFFF, 2}}) {
    EXPECT_EQ(read(ref, from, count, buffer), xtapi::kParamError) << from << " " << count;
  }

  const auto insert = Entry<xtapi::xtyg::InsertText>();
  const std::u16string marker = u"a\u0004";
  EXPECT_EQ(insert(TextOf(1), 0, marker.data(), 2, 0), xtapi::kParamError);  // no marker without its run
  EXPECT_EQ(insert(TextOf(1), 9999, u"x", 1, 0), xtapi::kParamError);
  EXPECT_EQ(insert(ref, 0, u"x", 1, 0), xtapi::kParamError);  // a story reference is no text reference
  EXPECT_EQ(Entry<xtapi::xtyg::DeleteText>()(ref, 5, 4), xtapi::kParamError);
  EXPECT_EQ(Entry<xtapi::xtyg::SetSelection>()(ref, 3, 9999, 0), xtapi::kParamError);
  // None of the refused edits marked the project changed, so a rejected call leaves no trace.
  EXPECT_FALSE(open.changed);
  EXPECT_EQ(Entry<xtapi::xtyg::SetSelection>()(ref, 3, 8, 0), 0);
  EXPECT_EQ(Entry<xtapi::xtyg::GetStoryInfo>()(1, &story, &length, &start, &end), 0);
  EXPECT_EQ(start, 3);
  EXPECT_EQ(end, 8);
  // A deletion keeps the selection inside the text.
  EXPECT_EQ(Entry<xtapi::xtyg::DeleteText>()(ref, 2, length), 0);
  // The deletion from 2 asked for the story's whole length, more than remained, yet succeeded and
  // left 2 characters; the selection 3..8 lay past the new end and collapsed to 2..2.
  EXPECT_EQ(Entry<xtapi::xtyg::GetStoryInfo>()(1, &story, &length, &start, &end), 0);
  EXPECT_EQ(length, 2);
  EXPECT_EQ(start, 2);
  EXPECT_EQ(end, 2);
  EXPECT_TRUE(open.changed);
  // Check returns an empty string when the project's internal structure is consistent after the
  // edit.
  EXPECT_EQ(open.project.Check(), "");

  // References end with their project.
  host.State().documents.Close(open.ref);
  EXPECT_EQ(read(ref, 0, 1, buffer), xtapi::kParamError);
}

TEST_F(TextTables, AttributesAndRunRecords) {
  Open("C:\\two-layouts.qxp");
  xtapi::XTCharAttrRec record{};
  std::uint16_t value = 0;
  const auto attributes = Entry<xtapi::xtyg::GetRunAttributes>();
  // The size is 16.16 fixed point: 10.5 points gives 10 * 65536 + 32768 = 688128.
  ASSERT_EQ(attributes(TextOf(1), 4, &record, &value), 0);  // Courier New 10.5
  EXPECT_EQ(int{record.fontId}, 3);
  EXPECT_EQ(std::int32_t{record.size}, 10 * 65536 + 32768);
  EXPECT_EQ(value, 4);
  ASSERT_EQ(attributes(TextOf(1), 6, &record, &value), 0);
  EXPECT_EQ(int{record.shade}, 80);
  EXPECT_EQ(attributes(TextOf(1), 99, &record, &value), xtapi::kParamError);

  xtapi::XTTextRunRec run{};
  // The run selector packs the flags 0x40 in the high 16 bits and 3 in the low ones; the flags
  // come back at byte 28 of the record, read with memcpy to avoid an unaligned or aliased access.
  ASSERT_EQ(Entry<xtapi::xtyg::GetTextRunRecord>()(StoryOf(1), (0x40u << 16) | 3, &run, &value), 0);
  std::uint32_t flags = 0;
  std::memcpy(&flags, reinterpret_cast<const char*>(&run) + 28, sizeof flags);
  EXPECT_EQ(flags, 0x40u);
  EXPECT_EQ(value, 3);

  // The style-run and text-run tables a plug-in is given are the story's,
  // entry by entry, in a handle of just their size.
  using Table = std::vector<std::pair<std::uint32_t, std::int32_t>>;
  // The handle starts at 1000 bytes; after the call it must hold exactly count entries, which are
  // then decoded back into (value, length) pairs.
  const auto given = [&](auto entry) {
    const std::uint32_t handle = host.State().objects.NewHandle(1000);
    std::uint32_t count = 0;
    EXPECT_EQ(entry(StoryOf(1), handle, &count), 0);
    const std::vector<std::uint8_t> bytes = *host.State().objects.handles.Find(handle);
    EXPECT_EQ(bytes.size(), count * sizeof(xtapi::XTRunEntry));
    Table table;
    // Stopping when a whole entry no longer fits ignores any trailing partial bytes rather than
    // reading past them.
    for (std::size_t at = 0; at + sizeof(xtapi::XTRunEntry) <= bytes.size(); at += sizeof(xtapi::XTRunEntry)) {
      xtapi::XTRunEntry run{};
      std::memcpy(&run, bytes.data() + at, sizeof run);
      table.emplace_back(run.value, run.length);
    }
    return table;
  };
  const xthost::model::Project& project = host.State().documents.Front()->project;
  const xthost::model::Story& story = *project.FindStory(project.FindItem(1)->story);
  Table styles, texts;
  for (const auto& run : story.StyleRuns()) styles.emplace_back(run.format, run.length);
  for (const auto& entry : story.RunTable()) texts.emplace_back(entry.value, entry.length);
  // These guard the comparisons below from being trivial: the story has several style runs and
  // more text runs than style runs.
  EXPECT_GT(styles.size(), 1u);
  EXPECT_GT(texts.size(), styles.size());
  EXPECT_EQ(given(Entry<xtapi::xtyg::GetStyleRuns>()), styles);
  EXPECT_EQ(given(Entry<xtapi::xtyg::GetTextRuns>()), texts);
}

TEST_F(TextTables, CopiesStayInsideOneProject) {
  xthost::model::OpenProject& first = Open("C:\\two-layouts.qxp");
  xthost::model::OpenProject& second = Open("C:\\cyrillic.qxp");
  const auto copy = Entry<xtapi::xtyg::CopyText>();
  // A copy from one project into another returns 0 and is journalled with result -50; nothing is
  // written into the second project.
  EXPECT_EQ(copy(first.docIds[0], 1, 0, 5, second.docIds[0], 1, 0), 0);
  EXPECT_EQ(Lines("copy-text").back(), "story 1 0 5 -> story 1 0 result=-50");
  host.State().documents.MakeCurrent(first.docIds[0]);
  // Once the first project is current, copying the five characters of story 1 into box 20 of its
  // second layout succeeds and puts them in front of that story's text.
  EXPECT_EQ(copy(first.docIds[0], 1, 0, 5, first.docIds[1], 20, 0), 1);
  EXPECT_EQ(first.project.FindStory(20)->Text().substr(0, 6), u"DurnoW");
  EXPECT_EQ(first.project.Check(), "");
  EXPECT_EQ(copy(first.docIds[0], 2, 0, 1, first.docIds[0], 1, 0), 0);  // a picture box has no text
}

TEST_F(TextTables, MarkerSearchStopsAtTheFirstMarker) {
  // Flag 0x40 finds the opening marker and 0x20 the closing one; a search meets only the first
  // marker on its way, so looking forward from 0 for 0x20 fails at 176, and looking back from 198
  // for 0x20 fails at 176.
  Open("C:\\two-layouts.qxp");  // markers at 176 (opening) and 198 (closing)
  const auto find = Entry<xtapi::xtyg::FindMarker>();
  const std::uint32_t ref = StoryOf(1);
  struct Case {
    std::int32_t from, limit, direction;
    std::uint32_t flags;
    bool found;
    std::int32_t position;
  };
  // The limit is exclusive (0 to 176 misses 176) and so is a backward start (from 198 skips 198);
  // every miss leaves the position where it began.
  const Case cases[] = {
      {0, 300, 1, 0x40, true, 176},  {176, 300, 1, 0x40, true, 176}, {177, 300, 1, 0x20, true, 198},
      {0, 300, 1, 0x20, false, 0},   {0, 176, 1, 0x40, false, 0},    {300, 0, 0, 0x20, true, 198},
      {198, 0, 0, 0x20, false, 198}, {198, 0, 0, 0x40, true, 176},   {198, 177, 0, 0x40, false, 198},
  };
  for (const Case& c : cases) {
    std::int32_t position = c.from;
    // Found starts at 9 so the test proves the entry writes 0 on a miss rather than leaving it
    // untouched.
    std::uint8_t found = 9;
    ASSERT_EQ(find(ref, &position, c.limit, c.flags, 0, c.direction, 0, &found), 0);
    EXPECT_EQ(found, c.found ? 1 : 0) << c.from << " " << c.flags;
    EXPECT_EQ(position, c.position) << c.from << " " << c.flags;
  }
  std::int32_t position = 400;
  std::uint8_t found = 0;
  // A start of 400 lies past the story's end and is refused outright.
  EXPECT_EQ(find(ref, &position, 0, 0x20, 0, 0, 0, &found), xtapi::kParamError);
}

TEST_F(TextTables, ExportFiltersWriteTagTextToAFileOrTheHook) {
  xthost::model::OpenProject& open = Open("C:\\two-layouts.qxp");
  xtapi::XTFilterRec filter{};
  // NextFilter advances the record it is given in place, XPress Tags then ASCII Text, and reports
  // kNoMoreFilters after the last.
  ASSERT_EQ(Entry<xtapi::xtfe::FirstFilter>()(&filter), 0);
  EXPECT_EQ(std::u16string(filter.name), u"XPress Tags");
  xtapi::XTFilterRec ascii = filter;
  ASSERT_EQ(Entry<xtapi::xtfe::NextFilter>()(&ascii), 0);
  EXPECT_EQ(std::u16string(ascii.name), u"ASCII Text");
  xtapi::XTFilterRec last = ascii;
  EXPECT_EQ(Entry<xtapi::xtfe::NextFilter>()(&last), xtapi::kNoMoreFilters);

  const std::uint32_t latin = String(u"Windows Latin (Windows-1252)");
  // One file object serves both exports, so the ASCII export replaces the tagged output written
  // first.
  std::uint32_t file = host.State().objects.NewFileObject({"C:\\out.xtg"});
  const auto exportText = Entry<xtapi::xtfe::ExportText>();
  ASSERT_EQ(exportText(&filter, xtapi::kExportStoryOfBox, 1, latin, file), 0);
  std::ifstream in(sandbox.Native("C:\\out.xtg"), std::ios::binary);
  std::ostringstream written;
  written << in.rdbuf();
  // The XPress Tags output must match the model's own tag text for the story with code page 1252,
  // the page named by the encoding string.
  EXPECT_EQ(written.str(), xthost::model::StoryTagText(open.project, *open.project.FindStory(1), 1252));

  ASSERT_EQ(exportText(&ascii, xtapi::kExportStoryOfBox, 20, latin, file), 0);
  EXPECT_EQ(sandbox.ReadFile("C:\\out.xtg"),
            "Web layout text with bold words, the page of the next box  and of the previous one .");

  EXPECT_EQ(exportText(&filter, xtapi::kExportStoryOfBox, 1, String(u"EBCDIC"), file), xtapi::kParamError);
  EXPECT_EQ(exportText(&filter, xtapi::kExportStoryOfBox | xtapi::kExportToHook, 1, latin, file),
            xtapi::kParamError);  // no hook installed
  EXPECT_EQ(exportText(&filter, xtapi::kExportStoryOfBox, 2, latin, file), xtapi::kParamError);
  // The failed export of picture box 2 is journalled with the filter's name, the box and result
  // -50.
  EXPECT_EQ(Lines("export-text").back(), "\"XPress Tags\" box=2 result=-50");
}

TEST_F(TextTables, ClosingSavesUnlessToldToDiscard) {
  xthost::model::OpenProject& open = Open("C:\\two-layouts.qxp");
  // Inserting through the model does not set changed, so the test sets it; closing with 0 then
  // writes the project back to its file, which the reload below reads from disk.
  open.project.InsertText(20, 0, u"Saved: ");
  open.changed = true;
  const auto close = Entry<xtapi::xpsj::CloseProject>();
  EXPECT_EQ(close(open.ref, 0), 0);
  std::string error;
  const auto saved = xthost::model::LoadProjectFile(sandbox.Native("C:\\two-layouts.qxp"), error);
  ASSERT_TRUE(saved) << error;
  EXPECT_EQ(saved->stories.at(20).Text().substr(0, 7), u"Saved: ");
  // Closing removes the project; an unknown reference is refused.
  EXPECT_TRUE(host.State().documents.Projects().empty());
  EXPECT_EQ(close(12345, 1), xtapi::kParamError);
}

TEST_F(TextTables, AlertsAnswerFromTheScript) {
  const auto show = Entry<xtapi::xate::ShowAlert>();
  // With no answer queued the alert is answered 1; a queued answer is used for the next alert
  // only; alert 77 is not shown and returns 0.
  EXPECT_EQ(show(512), 1);
  host.Ui().QueueAnswer(2);
  EXPECT_EQ(show(512), 2);
  EXPECT_EQ(show(77), 0);
  EXPECT_EQ(Lines("alert"), (std::vector<std::string>{"512 \"\" \"\" \"\" \"\" -> 1", "512 \"\" \"\" \"\" \"\" -> 2",
                                                      "77 \"\" \"\" \"\" \"\" not shown"}));
}

TEST_F(TextTables, TypingGoesWhereTheCursorIsAndLeavesTheProjectToBeSaved) {
  // With no project open, typing is refused and journalled.
  EXPECT_FALSE(xthost::TypeText(host, u"lost"));
  xthost::model::OpenProject& open = Open("C:\\two-layouts.qxp");
  const std::int32_t first = open.project.FindItem(1)->story;
  const std::int32_t other = open.project.FindItem(20)->story;
  const std::u16string firstText = open.project.FindStory(first)->Text();
  const std::u16string otherText = open.project.FindStory(other)->Text();
  // Without a current box the cursor is at the start of the first text box;
  // in a current box the typing replaces the selection; a character no key
  // types is refused and changes nothing.
  const struct {
    // 0 means no current box, so the typing goes to the start of the first text box.
    std::int32_t currentBox;
    xthost::model::Selection selection;
    std::u16string typed;
    bool typedIn;
    xthost::model::Selection after;  // the insertion point afterwards
    std::u16string first;
    std::u16string other;
  } cases[] = {
      {0, {}, u"New ", true, {4, 4}, u"New " + firstText, otherText},
      {20, {0, 2}, u"XY", true, {2, 2}, u"New " + firstText, u"XY" + otherText.substr(2)},
      {20, {0, 0}, std::u16string(1, xthost::model::kMarkerChar), false, {0, 0}, u"New " + firstText,
       u"XY" + otherText.substr(2)},
  };
  for (const auto& c : cases) {
    open.changed = false;
    // The selection is set on the story of whichever box will take the typing: box 20's story when
    // a box is current, otherwise box 1's.
    open.CurrentView().currentBox = c.currentBox;
    const std::int32_t story = c.currentBox ? other : first;
    open.selections[story] = c.selection;
    EXPECT_EQ(xthost::TypeText(host, c.typed), c.typedIn);
    EXPECT_EQ(open.selections[story], c.after);
    // Changed becomes true only when the text was typed in.
    EXPECT_EQ(open.changed, c.typedIn);
    EXPECT_EQ(open.project.FindStory(first)->Text(), c.first);
    EXPECT_EQ(open.project.FindStory(other)->Text(), c.other);
  }
  // Every call is journalled, refusals with their reason, and accepted typing with the path, box,
  // insertion point and text.
  EXPECT_EQ(Lines("type-text"), (std::vector<std::string>{"\"lost\" refused: no project is open",
                                                           "C:\\two-layouts.qxp box=1 at=0 \"New \"",
                                                           "C:\\two-layouts.qxp box=20 at=0 \"XY\"",
                                                           "\"\x04\" refused: not a text a key types"}));
}

}  // namespace
