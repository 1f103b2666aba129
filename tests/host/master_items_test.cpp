// Master pages and their copies: an edit of a master page's text through any
// text entry renews the copies that still repeat it and, from inside that
// same call, tells the plug-ins of each such copy (and, for a copy of an
// automatic text box, that it is linked into the automatic text chain);
// copies changed on their page, and copies of an automatic text box that
// hold the document's running text, keep their text and are not named.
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

  // The automatic text box of master A's left page holds a line of its
  // own; its copies hold the running text, a story of their own that the
  // master's edit does not reach, and are named to nobody.
  said.clear();
  ASSERT_EQ(Entry<xtapi::xtyg::InsertText>()(TextOf(101), 0, marker.data(), 7, 0), 0);
  EXPECT_TRUE(said.empty());
  EXPECT_EQ(StoryText(21), flow);
  EXPECT_EQ(StoryText(101), "#$_@?&#Main text flows here.");
  EXPECT_EQ(host.GetJournal().Details("master-item-copied"), (std::vector<std::string>{"102 -> 22", "102 -> 22"}));
  EXPECT_TRUE(host.GetJournal().Details("autotext-linked").empty());

  // A copy of an automatic text box that still shows the master's text
  // follows it, and is linked into the chain.
  Project& project = host.State().documents.Front()->project;
  project.items.at(105).autotext = true;
  ASSERT_EQ(project.Check(), "");
  said.clear();
  ASSERT_EQ(Entry<xtapi::xtyg::InsertText>()(TextOf(105), 0, marker.data(), 7, 0), 0);
  EXPECT_EQ(said, (std::vector<std::string>{"copied 105 -> 25 \"#$_@?&#\"", "autotext 25 \"#$_@?&#\""}));
  EXPECT_EQ(host.GetJournal().Details("autotext-linked"), (std::vector<std::string>{"25"}));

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
  // The copies of master A's automatic text boxes hold the running text,
  // not the master's line.
  EXPECT_TRUE(CopiesFollowing(project, 103).empty());
  EXPECT_TRUE(CopiesFollowing(project, 101).empty());
  EXPECT_TRUE(CopiesFollowing(project, 301).empty());  // the unused master
  EXPECT_TRUE(CopiesFollowing(project, 20).empty());   // the running text itself
  project.items.at(105).autotext = true;
  EXPECT_EQ(CopiesFollowing(project, 105), (std::vector<DerivedCopy>{{105, 25, true}}));
  // Text with an anchored item is not repeated (an item stands in one story).
  std::string error;
  project.stories.at(104) = *Story::Make(u"\x05", {{0, 1}}, {{0, {1, kRunObject, 0, 13}}}, {0}, error);
  EXPECT_FALSE(Rederive(project, {104, 24, false}));
  project.stories.at(105) = *Story::Make(u"Now", {{0, 3}}, {}, {0}, error);
  EXPECT_TRUE(Rederive(project, {105, 25, true}));
  EXPECT_EQ(project.stories.at(25).Text(), u"Now");
}

}  // namespace
