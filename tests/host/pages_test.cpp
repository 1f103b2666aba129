// Pages and spreads: the host's spread and page numbering, the page of a box
// (also one off the pages, anchored or grouped), spread walks through the
// view's numbering, unused master pages, names and spread records.
#include "xtapi/pages.h"

#include "geometry_fixture.h"
#include "model/Geometry.h"
#include "model/TextEncoding.h"

namespace {

using host_geometry::GeometryTest;
using namespace xthost::model;
using xtapi::XTStatus;

TEST_F(GeometryTest, PagesStandSideBySideAndAreNumberedByTheHost) {
  const Layout& layout = OpenSample().project.layouts.at(0);
  EXPECT_EQ(ReportedMasterSpreadCount(layout), 5);  // three master spreads and the two without pages
  EXPECT_EQ(PageRect(layout, 1), (Bounds{0, FixedFromInt(612), FixedFromInt(792), FixedFromInt(1224)}));
  EXPECT_EQ(SpreadArea(layout, layout.spreads[1]), (Bounds{0, 0, FixedFromInt(792), FixedFromInt(1224)}));
  // Document pages 1, 2-3, 4-5; master pages after 3 + 5: A 9-10, B 11, C 12.
  const std::pair<SpreadId, std::int32_t> firstPages[] = {{{false, 0}, 1}, {{false, 1}, 2}, {{false, 2}, 4},
                                                          {{true, 0}, 9},  {{true, 1}, 11}, {{true, 2}, 12}};
  for (const auto& [spread, first] : firstPages) EXPECT_EQ(FirstPageNumber(layout, spread), first);
  EXPECT_EQ(SpreadOfNumber(layout, false, 3), (SpreadId{false, 2}));
  EXPECT_EQ(SpreadOfNumber(layout, true, 3), (SpreadId{true, 0}));
  EXPECT_EQ(SpreadOfNumber(layout, true, 5), (SpreadId{true, 2}));
  for (const std::int32_t none : {0, 1, 2, 6}) EXPECT_FALSE(SpreadOfNumber(layout, true, none)) << none;
  EXPECT_FALSE(SpreadOfNumber(layout, false, 4));
}

TEST_F(GeometryTest, TheCentreOfABoxNamesItsPage) {
  OpenProject& open = OpenSample();
  Project& project = open.project;
  // Off the pages: left of spread 2, and below the page of spread 1.
  project.items.at(26).bounds = {FixedFromInt(100), FixedFromInt(-300), FixedFromInt(200), FixedFromInt(-100)};
  project.items.at(14).bounds = {FixedFromInt(780), FixedFromInt(72), FixedFromInt(900), FixedFromInt(540)};
  struct Case {
    std::int32_t item;
    PageInfo info;
  };
  const Case cases[] = {
      {13, {1, 1, 0, 2}},          // rotated, on the one page of spread 1 (master B)
      {21, {2, 2, 0, 1}},          // left page of spread 2
      {23, {2, 3, 1, 1}},          // its right page
      {33, {3, 5, 1, 1}},          //
      {26, {2, kOffPages, 0, 1}},  // moved left of the pages: the first page across
      {14, {1, kOffPages, 0, 2}},  // moved below the page
      {101, {3, 9, 0, 1}},         // master A, left page
      {104, {3, 10, 1, 1}},        // master A, right page
      {201, {4, 11, 0, 2}},        // master B
      {301, {5, 12, 0, 3}},        // master C
  };
  for (const Case& c : cases) {
    EXPECT_EQ(open.places.PageInfoOf(project, c.item), c.info) << c.item;
  }
  EXPECT_FALSE(open.places.PageInfoOf(project, 999));
}

TEST_F(GeometryTest, AnchoredAndGroupedItemsTakeTheirHoldersPageAndTheIndexFollowsEdits) {
  OpenProject& open = OpenSample("two-layouts.qxp");
  Project& project = open.project;
  // Item 6 is anchored in the story of the chain 1 -> 4 (spread 1); 7 and 8 are in group 9 (spread 1).
  EXPECT_EQ(open.places.Find(project, 6)->kind, ItemPlace::Kind::Anchor);
  EXPECT_EQ(open.places.PageInfoOf(project, 6)->spread, 1);
  EXPECT_EQ(open.places.PageInfoOf(project, 7)->spread, 1);
  EXPECT_EQ(open.places.NextOnSpread(project, 1), 2);
  EXPECT_EQ(open.places.NextOnSpread(project, 9), 0);
  EXPECT_EQ(open.places.NextOnSpread(project, 7), 0);  // a member stands in its group, not on the spread
  // The index notices that items moved.
  ASSERT_TRUE(project.RemoveItem(2));
  EXPECT_EQ(open.places.NextOnSpread(project, 1), 3);
  project.layouts[0].spreads[0].items = {9, 3, 1};
  EXPECT_EQ(open.places.NextOnSpread(project, 3), 1);
  EXPECT_EQ(open.places.Find(project, 1)->position, 2u);
}

TEST_F(GeometryTest, SpreadsAreWalkedThroughTheViewsNumbering) {
  OpenSample();
  const std::int32_t doc = DocRef();
  std::int16_t count = 0;
  const auto spreadCount = Entry<xtapi::xpgl::GetSpreadCount>();
  EXPECT_EQ(spreadCount(doc, xtapi::kDocumentSpreads, &count), 0);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(spreadCount(doc, xtapi::kMasterSpreads, &count), 0);
  EXPECT_EQ(count, 5);
  EXPECT_EQ(spreadCount(doc, 2, &count), xtapi::kParamError);
  EXPECT_EQ(spreadCount(doc + 1, 0, &count), xtapi::kParamError);

  const auto walk = [&](std::int16_t spread) {
    std::vector<std::int32_t> items;
    std::int32_t item = 0;
    if (Entry<xtapi::xpgl::FirstItemOfSpread>()(doc, spread, 0, &item) != 0) return std::vector<std::int32_t>{-1};
    for (std::size_t guard = 0; item != 0 && guard < 100; ++guard) {
      items.push_back(item);
      EXPECT_EQ(Entry<xtapi::xpgl::NextItemOfSpread>()(item, 0, &item), 0);
    }
    return items;
  };
  EXPECT_EQ(walk(3), (std::vector<std::int32_t>{31, 32, 33, 34}));
  EXPECT_EQ(walk(4), (std::vector<std::int32_t>{-1}));
  ShowMasters(1);
  EXPECT_EQ(walk(3), (std::vector<std::int32_t>{101, 102, 103, 104, 105}));
  EXPECT_EQ(walk(4), (std::vector<std::int32_t>{201, 202}));
  EXPECT_EQ(walk(1), (std::vector<std::int32_t>{}));  // exists, holds nothing
  EXPECT_EQ(walk(6), (std::vector<std::int32_t>{-1}));
  std::int32_t next = 7;
  EXPECT_EQ(Entry<xtapi::xpgl::NextItemOfSpread>()(999, 0, &next), xtapi::kParamError);
  EXPECT_EQ(next, 0);
}

TEST_F(GeometryTest, MasterSpreadsTellWhetherAPageUsesThemAndTheirNames) {
  OpenSample();
  const std::int32_t doc = DocRef();
  const auto ref = [&](std::int16_t spread) {
    std::int32_t spreadRef = 0;
    return Entry<xtapi::xpgl::GetSpreadRef>()(doc, spread, &spreadRef) == 0 ? spreadRef : 0;
  };
  const std::int32_t documentSpread = ref(3);
  ASSERT_NE(documentSpread, 0);
  EXPECT_EQ(ref(4), 0);
  ShowMasters(2);
  EXPECT_NE(ref(3), documentSpread);  // master spread 3 is another spread than document spread 3
  const auto unused = Entry<xtapi::xpgl::IsUnusedMaster>();
  EXPECT_EQ(unused(ref(1), 0), 0);
  EXPECT_EQ(unused(ref(2), 0), 0);
  EXPECT_EQ(unused(ref(3), 0), 0);
  EXPECT_EQ(unused(ref(4), 0), 0);
  EXPECT_EQ(unused(ref(5), 0), 1);
  EXPECT_EQ(unused(documentSpread, 0), 0);
  EXPECT_EQ(ref(6), 0);

  for (const auto& [spread, name] : std::vector<std::pair<std::int16_t, std::u16string>>{
           {3, u"A-Master A"}, {4, u"B-Master B"}, {5, u"C-Master C"}}) {
    std::uint32_t string = 0;
    ASSERT_EQ(Entry<xtapi::xpgl::GetMasterSpreadName>()(doc, spread, &string), 0);
    EXPECT_EQ(*host.State().objects.strings.Find(string), name);
    host.State().objects.strings.Remove(string);
  }
  std::uint32_t string = 0;
  EXPECT_EQ(Entry<xtapi::xpgl::GetMasterSpreadName>()(doc, 2, &string), xtapi::kParamError);
  EXPECT_EQ(host.State().objects.strings.Count(), 0u);
}

TEST_F(GeometryTest, SpreadRecordsHoldThePageTableAndThePageArea) {
  OpenSample();
  const std::int32_t doc = DocRef();
  std::int32_t spreadRef = 0;
  ASSERT_EQ(Entry<xtapi::xpgl::GetSpreadRef>()(doc, 2, &spreadRef), 0);
  xtapi::XTSpreadRecord* record = nullptr;
  ASSERT_EQ(Entry<xtapi::xpgl::LockSpreadRecord>()(spreadRef, &record), 0);
  EXPECT_EQ(record->spread, 2);
  EXPECT_EQ(record->pageCount, 2);
  EXPECT_EQ(record->firstPage, 2);
  EXPECT_EQ(record->lastPage, 3);
  EXPECT_EQ(record->area.right, FixedFromInt(1224));
  EXPECT_EQ(record->area.bottom, FixedFromInt(792));
  EXPECT_EQ(record->pages[1].pageNumber, 3);
  EXPECT_EQ(record->pages[1].masterPage, 1);
  EXPECT_EQ(record->pages[1].bounds.left, FixedFromInt(612));
  EXPECT_EQ(Entry<xtapi::xpgl::UnlockSpreadRecord>()(record), 0);
  EXPECT_EQ(Entry<xtapi::xpgl::UnlockSpreadRecord>()(record), xtapi::kParamError);
  EXPECT_TRUE(host.State().spreadRecords.empty());

  // A spread without pages before the master spreads: an empty table.
  ShowMasters(1);
  ASSERT_EQ(Entry<xtapi::xpgl::GetSpreadRef>()(doc, 1, &spreadRef), 0);
  ASSERT_EQ(Entry<xtapi::xpgl::LockSpreadRecord>()(spreadRef, &record), 0);
  EXPECT_EQ(record->pageCount, 0);
  EXPECT_EQ(record->master, 1);
  EXPECT_EQ(Entry<xtapi::xpgl::UnlockSpreadRecord>()(record), 0);
  EXPECT_EQ(Entry<xtapi::xpgl::LockSpreadRecord>()(12345, &record), xtapi::kParamError);

  xtapi::XTPageInfo info{};
  ASSERT_EQ(Entry<xtapi::xpgl::GetPageInfoOfBox>()(104, 0, &info), 0);
  EXPECT_EQ(info.spread, 3);
  EXPECT_EQ(info.page, 10);
  EXPECT_EQ(info.pageIndex, 1);
  EXPECT_EQ(Entry<xtapi::xpgl::GetPageInfoOfBox>()(0, 0, &info), xtapi::kParamError);
  host.GetFaults().failingOperations.insert("page-info");
  EXPECT_EQ(Entry<xtapi::xpgl::GetPageInfoOfBox>()(104, 0, &info), xtapi::kNotAvailable);
}

TEST_F(GeometryTest, ProjectsWhosePagesLeaveTheHostsCoordinatesAreRefused) {
  OpenProject& open = OpenSample();
  Project project = open.project;
  project.layouts[0].spreads[0].pages.assign(kMaxSpreadPages + 1, Page{});
  EXPECT_NE(project.Check().find("more pages than the host's coordinates reach"), std::string::npos);
  project = open.project;
  project.layouts[0].pageWidth = FixedFromInt(20000);  // two pages reach past 32767 points
  EXPECT_NE(project.Check().find("more pages than the host's coordinates reach"), std::string::npos);
  project = open.project;
  project.items.at(201).autotext = true;
  EXPECT_EQ(project.Check(), "");
  project.items.at(11).autotext = true;  // on a document page
  EXPECT_NE(project.Check().find("automatic text box"), std::string::npos);
}

}  // namespace
