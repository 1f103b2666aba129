// Master pages and their copies: an edit of a master page's text through any
// text entry renews the copies that still repeat it and, from inside that
// same call, tells the plug-ins of each copy and of each copy of an
// automatic text box; copies changed on their page keep their text.
#include "geometry_fixture.h"
#include "model/MasterItems.h"
#include "model/TextEncoding.h"
#include "xtapi/text.h"

namespace {

using host_geometry::GeometryTest;
using namespace xthost::model;

// What the host's callbacks said, and what the copy's story held then.
std::vector<std::string>* heard = nullptr;

xtapi::XTStatus Listen(void* record) {
  const auto* const words = static_cast<const xtapi::XTVoidRec*>(record);
  xthost::Host& host = *xthost::Host::Current();
  OpenProject& open = *host.State().documents.Front();
  const Item* const box = open.project.FindItem(static_cast<std::int32_t>(words->word3));
  const std::string text = box ? Utf16ToUtf8Lossy(open.project.FindStory(box->story)->Text()) : "?";
  heard->push_back((words->code == xtapi::kBoxMapCode ? "copied " + std::to_string(words->word2) + " -> "
                                                      : std::string("autotext ")) +
                   std::to_string(words->word3) + " \"" + text.substr(0, 8) + "\"");
  return 0;
}

class MasterItems : public GeometryTest {
 protected:
  MasterItems() {
    heard = &said;
    host.AddCallback(xtapi::kBoxMapCode, &Listen, 200);
    host.AddCallback(xtapi::kAutoTextBoxCode, &Listen, 10);
  }
  ~MasterItems() override { heard = nullptr; }

  std::uint32_t TextOf(std::int32_t box) {
    std::uint32_t story = 0, text = 0;
    std::int32_t length = 0, start = 0, end = 0;
    EXPECT_EQ(Entry<xtapi::xtyg::GetStoryInfo>()(box, &story, &length, &start, &end), 0);
    EXPECT_EQ(Entry<xtapi::xtyg::GetTextRef>()(story, &text), 0);
    return text;
  }
  std::string StoryText(std::int32_t box) {
    const Project& project = host.State().documents.Front()->project;
    return Utf16ToUtf8Lossy(project.FindStory(project.FindItem(box)->story)->Text());
  }

  std::vector<std::string> said;
};

TEST_F(MasterItems, CopiesFollowAnEditOfTheirMasterWithinTheSameCall) {
  OpenSample();
  const std::u16string marker = u"#$_@?&#";
  const std::string flow = StoryText(21);
  // The header of master A: copy 22 repeats it, copy 32 was changed on its page.
  ASSERT_EQ(Entry<xtapi::xtyg::InsertText>()(TextOf(102), 0, marker.data(), 7, 0), 0);
  EXPECT_EQ(said, (std::vector<std::string>{"copied 102 -> 22 \"#$_@?&#D\""}));
  EXPECT_EQ(StoryText(22), "#$_@?&#Durno sample report");
  EXPECT_EQ(StoryText(32), "Chapter two");
  said.clear();
  ASSERT_EQ(
      Entry<xtapi::xtyg::DeleteText>()(host.State().documents.StoryRef(*host.State().documents.Front(), 102), 0, 7), 0);
  EXPECT_EQ(said, (std::vector<std::string>{"copied 102 -> 22 \"Durno sa\""}));
  EXPECT_EQ(StoryText(22), "Durno sample report");

  // The automatic text box of master A's left page: its copies keep the
  // running text and are linked into the chain again.
  said.clear();
  ASSERT_EQ(Entry<xtapi::xtyg::InsertText>()(TextOf(101), 0, marker.data(), 7, 0), 0);
  EXPECT_EQ(said, (std::vector<std::string>{"copied 101 -> 21 \"Working \"", "autotext 21 \"Working \"",
                                            "copied 101 -> 31 \"Working \"", "autotext 31 \"Working \""}));
  EXPECT_EQ(StoryText(21), flow);
  EXPECT_EQ(host.GetJournal().Details("master-item-copied"),
            (std::vector<std::string>{"102 -> 22", "102 -> 22", "101 -> 21", "101 -> 31"}));
  EXPECT_EQ(host.GetJournal().Details("autotext-linked"), (std::vector<std::string>{"21", "31"}));

  // Copied text counts as an edit too; the story of a page's own box does not.
  said.clear();
  ASSERT_EQ(Entry<xtapi::xtyg::ChangeText>()(TextOf(26), 0, 2, TextOf(201), 0), 0);
  EXPECT_EQ(said, (std::vector<std::string>{"copied 201 -> 11 \"A Annual\""}));
  said.clear();
  ASSERT_EQ(Entry<xtapi::xtyg::InsertText>()(TextOf(26), 0, marker.data(), 7, 0), 0);
  ASSERT_EQ(Entry<xtapi::xtyg::InsertText>()(TextOf(22), 0, marker.data(), 7, 0), 0);  // a copy changed on its page
  EXPECT_TRUE(said.empty());
  // A refused edit sends nothing.
  EXPECT_EQ(Entry<xtapi::xtyg::InsertText>()(TextOf(102), 99, marker.data(), 7, 0), xtapi::kParamError);
  EXPECT_TRUE(said.empty());
  EXPECT_EQ(host.State().documents.Front()->project.Check(), "");
}

TEST_F(MasterItems, TheCopiesThatFollowAreFoundInPageOrder) {
  Project project = OpenSample().project;
  EXPECT_EQ(CopiesFollowing(project, 104), (std::vector<DerivedCopy>{{104, 24, false}, {104, 34, false}}));
  EXPECT_EQ(CopiesFollowing(project, 103), (std::vector<DerivedCopy>{{103, 23, true}, {103, 33, true}}));
  EXPECT_TRUE(CopiesFollowing(project, 301).empty());  // the unused master
  EXPECT_TRUE(CopiesFollowing(project, 20).empty());   // the running text itself
  // Text with an anchored item is not repeated (an item stands in one story).
  std::string error;
  project.stories.at(104) = *Story::Make(u"\x05", {{0, 1}}, {{0, {1, kRunObject, 0, 13}}}, {0}, error);
  EXPECT_FALSE(Rederive(project, {104, 24, false}));
  EXPECT_TRUE(Rederive(project, {103, 23, true}));  // nothing to do for the running text
}

}  // namespace
