// The project's reference checks and the edits that keep them: chains,
// groups, master items, anchored items, formats.
#include <gtest/gtest.h>

#include <functional>

#include "model/ProjectFile.h"

namespace {

using namespace xthost::model;

// One layout with a master text box, a chain of two boxes on two pages (the
// story anchors a text box), a derived copy of the master box and a group.
constexpr const char* kProject = R"({
  "format": "xthost project", "version": 1,
  "fonts": [{"id": 1, "name": "Arial"}],
  "colours": [{"id": 1, "name": "Black", "model": "rgb", "values": [0, 0, 0]}],
  "characterFormats": [{"font": 1, "size": 12, "colour": 1}],
  "paragraphFormats": [{}],
  "styleSheets": [],
  "stories": [
    {"id": 1, "text": "Chain \u0005 text", "styleRuns": [[0, 12]], "paragraphs": [0],
     "specials": [{"at": 6, "kind": "object", "item": 5}]},
    {"id": 2, "text": "Anchored", "styleRuns": [[0, 8]], "paragraphs": [0]},
    {"id": 3, "text": "Master", "styleRuns": [[0, 6]], "paragraphs": [0]},
    {"id": 4, "text": "Copy", "styleRuns": [[0, 4]], "paragraphs": [0]}
  ],
  "items": [
    {"id": 1, "kind": "text", "bounds": [0, 0, 100, 100], "story": 1, "next": 2},
    {"id": 2, "kind": "text", "bounds": [0, 0, 100, 100], "story": 1},
    {"id": 3, "kind": "text", "bounds": [0, 0, 10, 10], "story": 3},
    {"id": 4, "kind": "text", "bounds": [0, 0, 10, 10], "masterItem": 3, "story": 4},
    {"id": 5, "kind": "text", "bounds": [0, 0, 20, 20], "story": 2},
    {"id": 6, "kind": "picture", "bounds": [0, 0, 5, 5]},
    {"id": 7, "kind": "line", "bounds": [0, 0, 5, 5]},
    {"id": 8, "kind": "group", "bounds": [0, 0, 5, 5], "members": [6, 7]}
  ],
  "layouts": [{"name": "L", "kind": "print", "number": 1, "pageSize": [612, 792], "layers": [{"name": "Default"}],
               "masterSpreads": [{"name": "A-Master A", "pages": [0], "items": [3]}],
               "spreads": [{"pages": [1], "items": [1, 4, 8]}, {"pages": [1], "items": [2]}]}]
})";

Project Base() {
  std::string error;
  std::optional<Project> project = ReadProjectText(kProject, error);
  if (!project) throw std::runtime_error(error);
  return *project;
}

TEST(Project, CheckFindsBrokenReferences) {
  ASSERT_EQ(Base().Check(), "");
  struct Case {
    const char* what;
    std::function<void(Project&)> damage;
  };
  const Case cases[] = {
      {"item on two spreads", [](Project& p) { p.layouts[0].spreads[1].items.push_back(1); }},
      {"item nowhere", [](Project& p) { p.layouts[0].spreads[0].items.pop_back(); }},
      {"missing story", [](Project& p) { p.items[3].story = 99; }},
      {"chain into another story", [](Project& p) { p.items[1].next = 3; }},
      {"two boxes chain into one",
       [](Project& p) {
         p.items[4].next = 2;
         p.items[4].story = 1;
       }},
      {"group member missing", [](Project& p) { p.items[8].members.push_back(42); }},
      {"master item not on a master spread", [](Project& p) { p.items[4].masterItem = 1; }},
      {"layer beyond the layout's", [](Project& p) { p.items[6].layer = 1; }},  // grouped: the group's layout
      {"page on a missing master", [](Project& p) { p.layouts[0].spreads[0].pages[0].master = 2; }},
      {"anchored item on a spread too", [](Project& p) { p.layouts[0].spreads[1].items.push_back(5); }},
      {"story shown by no box", [](Project& p) { p.stories[9] = p.stories.at(2); }},
      {"format with a missing font",
       [](Project& p) {
         CharFormat f;
         f.font = 9;
         f.colour = 1;
         p.charFormats.Intern(f);
       }},
      {"run of a missing format", [](Project& p) { p.stories.at(2).SetFormat(0, 2, 3); }},
  };
  for (const Case& c : cases) {
    Project project = Base();
    c.damage(project);
    EXPECT_NE(project.Check(), "") << c.what;
  }
}

TEST(Project, ChainsAndHoldersThatLoopAreNamed) {
  // Loops beside a proper chain, which counting chains alone would miss.
  const auto box = [](std::int32_t id, std::int32_t next) {
    Item item;
    item.id = id;
    item.story = 1;
    item.next = next;
    return item;
  };
  struct Case {
    const char* what;
    std::function<void(Project&)> damage;
    const char* message;
  };
  const Case cases[] = {
      {"a box chained to itself",
       [&](Project& p) {
         p.items[9] = box(9, 9);
         p.layouts[0].spreads[1].items.push_back(9);
       },
       "the chain of text box 9 loops"},
      {"two boxes chained to each other",
       [&](Project& p) {
         p.items[9] = box(9, 10);
         p.items[10] = box(10, 9);
         p.layouts[0].spreads[1].items.insert(p.layouts[0].spreads[1].items.end(), {9, 10});
       },
       "the chain of text box 9 loops"},
      {"a whole chain in a loop", [](Project& p) { p.items[2].next = 1; }, "the chain of text box 1 loops"},
      {"a box anchored in its own story",
       [](Project& p) {
         std::string problem;
         p.stories.at(1) = *Story::Make(u"Chain  text", {{0, 11}}, {}, {0}, problem);
         p.stories.at(2) = *Story::Make(u"", {{0, 1}}, {{0, {1, kRunObject, 0, 5}}}, {0}, problem);
       },
       "item 5 is anchored inside itself"},
      {"groups holding each other",
       [](Project& p) {
         for (const auto& [id, member] : {std::pair{9, 10}, std::pair{10, 9}}) {
           Item group;
           group.id = id;
           group.kind = ItemKind::Group;
           group.members = {member};
           p.items[id] = group;
         }
       },
       "the groups around item 9 contain each other"},
  };
  for (const Case& c : cases) {
    Project project = Base();
    c.damage(project);
    EXPECT_EQ(project.Check(), c.message) << c.what;
  }
}

TEST(Project, RemovingItemsKeepsReferences) {
  Project project = Base();
  ASSERT_EQ(project.PreviousInChain(2), 1);
  ASSERT_TRUE(project.RemoveItem(1));  // the chain's first box: its successor begins the chain
  EXPECT_EQ(project.PreviousInChain(2), 0);
  EXPECT_TRUE(project.FindStory(1));
  EXPECT_EQ(project.Check(), "");

  ASSERT_TRUE(project.RemoveItem(5));  // an anchored box leaves the text with its story
  EXPECT_EQ(project.FindStory(1)->Text(), u"Chain  text");
  EXPECT_FALSE(project.FindStory(2));
  EXPECT_EQ(project.Check(), "");

  ASSERT_TRUE(project.RemoveItem(3));  // a master item: its copies lose the link
  EXPECT_EQ(project.FindItem(4)->masterItem, 0);
  ASSERT_TRUE(project.RemoveItem(6));
  ASSERT_TRUE(project.RemoveItem(7));  // the emptied group goes too
  EXPECT_FALSE(project.FindItem(8));
  EXPECT_EQ(project.Check(), "");
  EXPECT_FALSE(project.RemoveItem(99));
}

// A story is found again from the last look-up only while it is there: not
// once an edit or a direct change of the stories took it out, and a copy,
// an assigned or a moved project gives its own.
TEST(Project, TheStoryFoundLastIsGivenOnlyWhileItStands) {
  Project project = Base();
  ASSERT_TRUE(project.FindStory(2));
  ASSERT_TRUE(project.RemoveItem(5));  // the anchored box takes story 2 along
  EXPECT_FALSE(project.FindStory(2));
  ASSERT_TRUE(project.FindStory(3));
  project.stories.erase(3);
  EXPECT_FALSE(project.FindStory(3));

  const Story* const own = project.FindStory(1);
  Project copy = project;
  EXPECT_EQ(copy.FindStory(1), &copy.stories.at(1));
  Project assigned = Base();
  ASSERT_TRUE(assigned.FindStory(1));
  assigned = copy;
  EXPECT_EQ(assigned.FindStory(1), &assigned.stories.at(1));
  copy.FindStory(1);
  const Project moved = std::move(copy);
  EXPECT_EQ(moved.FindStory(1), &moved.stories.at(1));
  EXPECT_EQ(project.FindStory(1), own);
  EXPECT_EQ(project, moved);
}

TEST(Project, TextEditsRemoveAnchoredItemsAndInternFormats) {
  Project project = Base();
  ASSERT_TRUE(project.DeleteText(1, 5, 8));
  EXPECT_FALSE(project.FindItem(5));
  EXPECT_FALSE(project.FindStory(2));
  EXPECT_EQ(project.Check(), "");

  CharFormat bold = project.charFormats.At(0);
  bold.style = kBold;
  ASSERT_TRUE(project.SetCharFormat(1, 0, 5, bold));
  ASSERT_TRUE(project.SetCharFormat(3, 0, 2, bold));  // the same format once in the table
  EXPECT_EQ(project.charFormats.Size(), 2u);
  EXPECT_EQ(project.FindStory(3)->StyleValueAt(0), 1);
  CharFormat unknownFont = bold;
  unknownFont.font = 9;
  EXPECT_FALSE(project.SetCharFormat(1, 0, 1, unknownFont));
  EXPECT_FALSE(project.InsertText(42, 0, u"x"));
  EXPECT_FALSE(project.SetBounds(1, {10, 0, 5, 10}));
  EXPECT_EQ(project.Check(), "");
}

TEST(Project, CopiedTextBringsCopiesOfItsAnchoredItems) {
  Project project = Base();
  ASSERT_TRUE(project.CopyText(1, 4, 8, 3, 6));  // "n \u0005 " of story 1 at the end of story 3
  const Story& copy = *project.FindStory(3);
  EXPECT_EQ(copy.Text(), u"Mastern \u0005 ");
  const std::vector<std::int32_t> anchored = copy.AnchoredItems();
  ASSERT_EQ(anchored.size(), 1u);
  EXPECT_NE(anchored[0], 5);  // a copy of box 5, with a copy of its story
  const Item& box = *project.FindItem(anchored[0]);
  EXPECT_NE(box.story, 2);
  EXPECT_EQ(project.FindStory(box.story)->Text(), u"Anchored");
  EXPECT_EQ(project.Check(), "");

  // Within one story, and refusals that change nothing.
  ASSERT_TRUE(project.CopyText(1, 0, 5, 1, 0));
  EXPECT_EQ(project.FindStory(1)->Text().substr(0, 10), u"ChainChain");
  EXPECT_EQ(project.Check(), "");
  const Project before = project;
  EXPECT_FALSE(project.CopyText(1, 0, 99, 3, 0));
  EXPECT_FALSE(project.CopyText(1, 0, 2, 3, 99));
  EXPECT_FALSE(project.CopyText(42, 0, 1, 3, 0));
  EXPECT_TRUE(project == before);
}

TEST(Project, ComplexShapesHaveTheirOutline) {
  Project project = Base();
  Item& picture = *project.FindItem(6);
  picture.shape = Shape::Spline;
  EXPECT_EQ(project.Check(), "item 6 needs three points or more");
  picture.points = {{0, 0}, {FixedFromInt(5), 0}, {0, FixedFromInt(5)}};
  EXPECT_EQ(project.Check(), "");
  picture.shape = Shape::Oval;
  EXPECT_EQ(project.Check(), "item 6 has points but a simple shape");
}

}  // namespace
