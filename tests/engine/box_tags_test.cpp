// Story numbers on boxes: the bytes of the two tags, untagged and short-tagged
// boxes, linking and unlinking, the search by story number with its view
// changes, and the container book openers.
#include <cstring>

#include "Filter/DurnoBox.h"
#include "Filter/Filter_DN.h"
#include "Filter/Mapper.h"
#include "engine_fixture.h"
#include "xtapi/files.h"

namespace {

using engine_tests::EngineTest;
using Bytes = std::vector<std::uint8_t>;
using xtapi::XTStatus;

class BoxTags : public EngineTest {};

TEST_F(BoxTags, NumbersAreStoredMostSignificantFirstBesideTheMarker) {
  OpenProject();
  Mapper mapper;
  mapper.LinkBox(1, 7);
  EXPECT_EQ(ItemData(1, StoryIndexTag), (Bytes{0x00, 0x00, 0x00, 0x07}));
  EXPECT_EQ(ItemData(1, LinkedMarkerTag), (Bytes{0xAC, 0xAC}));
  EXPECT_TRUE(TakeReports().empty());  // the link was found again
  std::int32_t number = 99;
  EXPECT_TRUE(GetStoryIndex(1, number));
  EXPECT_EQ(number, 7);

  // Untagged, and tagged with fewer than four bytes: no story number, and the
  // caller's value stays.
  number = 99;
  EXPECT_FALSE(GetStoryIndex(2, number));
  EXPECT_EQ(number, 99);
  project->project.SetItemData(3, StoryIndexTag, {0x00, 0x07});
  EXPECT_FALSE(GetStoryIndex(3, number));
  EXPECT_EQ(number, 99);
  EXPECT_FALSE(GetBoxTag(3, StoryIndexTag, nullptr));
  EXPECT_TRUE(GetBoxTag(1, StoryIndexTag, nullptr));

  // The working boxes carry negative numbers.
  SetBoxTagLong(2, StoryIndexTag, -2);
  EXPECT_EQ(ItemData(2, StoryIndexTag), (Bytes{0xFF, 0xFF, 0xFF, 0xFE}));
  EXPECT_TRUE(GetStoryIndex(2, number));
  EXPECT_EQ(number, -2);
  EXPECT_EQ(FindBoxByTag(StoryIndexTag, -2), 2);
  EXPECT_EQ(FindBoxByShortTag(LinkedMarkerTag, kLinkedMarkerValue), 1);
  EXPECT_EQ(FindBoxByShortTag(LinkedMarkerTag, 0xACAD), 0);

  mapper.UnlinkBox(1);
  EXPECT_EQ(ItemData(1, StoryIndexTag), Bytes{});
  EXPECT_EQ(ItemData(1, LinkedMarkerTag), Bytes{});
  EXPECT_TRUE(TakeReports().empty());
  // Every change went to the host with its status checked and the document
  // told about it.
  EXPECT_EQ(Lines({"set-item-data"}).front(), "set-item-data 1 tag=0x9414b42 ac ac result=0");
  EXPECT_EQ(Lines({"check-status"}).size(), Lines({"set-item-data"}).size());
  EXPECT_EQ(Lines({"notify-document"}).size(), Lines({"set-item-data"}).size());
}

TEST_F(BoxTags, TaggedBoxesAreFoundInTheirView) {
  OpenProject();
  Mapper mapper;
  SetBoxTagLong(1, StoryIndexTag, 0);
  SetBoxTagLong(5, StoryIndexTag, 3);  // on master A: master spread 3, master page 1
  SetBoxTagLong(6, StoryIndexTag, 4);  // on master B: spread 4, page 2
  mapper.mStoryMasterSpread = {{3, 3}, {4, 4}};
  struct Case {
    std::int32_t number;
    std::int32_t box;
    std::int32_t masterPageAfter;
    bool onMasterPage;
  };
  const Case cases[] = {
      {0, 1, 0, false},  // in the pages' view: no view change
      {3, 5, 1, true},   // master spread 3 is master page 1
      {0, 1, 0, false},  // not on the master pages: back to the pages
      {4, 6, 2, true},   // master spread 4 is master page 2
      {9, 0, 0, false},  // no box, no master spread: the pages
      {3, 5, 1, true},
      {4, 6, 1, true},  // the master pages' view shows every master spread
      {9, 0, 0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mapper.FindBox(c.number), c.box) << c.number;
    EXPECT_EQ(project->views[0].masterPage, c.masterPageAfter) << c.number;
    EXPECT_EQ(mapper.mOnMasterPage, c.onMasterPage) << c.number;
  }
  EXPECT_EQ(Lines({"view-goto-master"}).at(0), "view-goto-master 131073 page=1 master 1 result=0");
  EXPECT_EQ(Lines({"view-goto-master"}).at(2), "view-goto-master 131073 page=2 master 2 result=0");

  // A view change that fails ends the search, with a trace in test mode.
  SetOptions("[Options]\ntestMode=1\n");
  faults().failingOperations.insert("view-goto-master");
  host_access::ReportLogCapture log;
  EXPECT_EQ(mapper.FindBox(4), 0);
  const std::string rule(80, ':');
  EXPECT_NE(log.Text().find("\n" + rule + "\nAPI_FAILURE<RETURN_VALUE>:\tFilter_DN[420]:Mapper::FindBox()\n" + rule +
                            "\n"),
            std::string::npos)
      << log.Text();
}

TEST_F(BoxTags, BookOpenersGiveNullAndAnErrorInsteadOfThrowing) {
  OpenProject();
  const auto spec = [this](const std::string& path) {
    xtapi::XTFileSpec made{};
    const XTStatus status = HostEntryOf<xtapi::xfjo::MakeFileSpec>()(0, 0, path.c_str(), &made);
    EXPECT_TRUE(status == 0 || status == xtapi::kFileNotFound) << path;
    return made;
  };
  {
    Ref<DN_KVL::Export::IBook> book = OpenExportBook(spec("C:\\out.kvr"));
    ASSERT_TRUE(book) << ::testing::PrintToString(TakeReports());
    book->Close();
  }
  EXPECT_TRUE(std::filesystem::exists(sandbox().Native("C:\\out.kvr")));
  EXPECT_TRUE(OpenImportBook(spec("C:\\out.kvr")));
  EXPECT_TRUE(TakeReports().empty());

  // A folder stands where the container would go.
  std::filesystem::create_directories(sandbox().Native("C:\\busy.kvr"));
  EXPECT_FALSE(OpenExportBook(spec("C:\\busy.kvr")));
  EXPECT_EQ(TakeReports(), std::vector<std::string>{"\n Error 1005 C:\\busy.kvr"});
  sandbox().WriteFile("C:\\plain.kvr", "not a container");
  EXPECT_FALSE(OpenImportBook(spec("C:\\plain.kvr")));
  EXPECT_EQ(TakeReports(), std::vector<std::string>{"\n Error 1006 C:\\plain.kvr"});
  EXPECT_FALSE(OpenImportBook(spec("C:\\none.kvr")));
  EXPECT_EQ(TakeReports(), std::vector<std::string>{"\n Error 1006 C:\\none.kvr"});

  // A specification whose full path cannot be built still names its file.
  xtapi::XTFileSpec named{};
  named.volume = 12345;
  std::strcpy(named.name, "C:\\named.kvr");
  {
    Ref<DN_KVL::Export::IBook> book = OpenExportBook(named);
    ASSERT_TRUE(book);
    book->Close();
  }
  EXPECT_TRUE(std::filesystem::exists(sandbox().Native("C:\\named.kvr")));
  EXPECT_EQ(TakeReports(), std::vector<std::string>{"\n QuarkInternalError line Filter_DN 530"});
}

}  // namespace
