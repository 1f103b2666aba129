// The story walker at its edges: a font without a code page of its own,
// text the host cannot read, objects without a number, the layer of a story,
// and the page of a box on an unused master page.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Filter/Attrib_DN.h"
#include "Filter/Filter_DN.h"
#include "Filter/Mapper.h"
#include "Filter/StoryWalker.h"
#include "book_runs.h"
#include "engine_fixture.h"
#include "project_json.h"

namespace {

using engine_tests::EngineTest;
using testing_support::DescribeRuns;
using testing_support::Narrow;
using testing_support::ProjectJson;
using testing_support::StoryJson;
using testing_support::TextBoxJson;

using WriteRun = std::function<void(Ref<DN_KVL::Export::IPara>, StoryText::RunCursor&, Attribs&)>;

class Walker : public EngineTest {
 protected:
  // Has `write` write the first run of the box's story into one paragraph
  // of a new book; the paragraph read back.
  std::string Walk(std::int32_t box, const WriteRun& write) {
    {
      Ref<DN_KVL::Export::IBook> book = DN_KVL::Export::CreateBook("C:\\walk.kvr");
      Ref<DN_KVL::Export::IPara> para = book->CreateDoc(0)->CreateStory(0)->CreatePara(0, -1);
      StoryText story(box);
      StoryText::RunCursor cursor;
      cursor.Begin(story);
      Attribs attribs(cursor, std::make_shared<const QFontList>(), true, 0);
      write(std::move(para), cursor, attribs);
      book->Close();
    }
    Ref<DN_KVL::Import::IBook> book = DN_KVL::Import::OpenBookFile("C:\\walk.kvr");
    return DescribeRuns(*book->OpenDoc(0)->OpenStory(0));
  }
  // The story attributes WriteLayerAttrs gives, and its answer.
  std::string Layer(std::int32_t box, bool skipNonText, bool skipMaster) {
    bool written = false;
    {
      Ref<DN_KVL::Export::IBook> book = DN_KVL::Export::CreateBook("C:\\layer.kvr");
      Ref<DN_KVL::Export::IStory> story = book->CreateDoc(0)->CreateStory(0);
      written = WriteLayerAttrs(box, story, skipNonText, skipMaster);
      story.Reset();
      book->Close();
    }
    Ref<DN_KVL::Import::IBook> book = DN_KVL::Import::OpenBookFile("C:\\layer.kvr");
    Ref<DN_KVL::Import::IStory> story = book->OpenDoc(0)->OpenStory(0);
    return std::string(written ? "true" : "false") + " " + Narrow(story->GetAttr(u"layer_name")) + "/" +
           Narrow(story->GetAttr(u"layer_visibility"));
  }
};

TEST_F(Walker, UnitsOfAFontWithoutACodePageTakeTheDefault) {
  // Format 6 names a script without code pages.
  std::string json = ProjectJson(StoryJson(1, "\\ta", 2, 6), TextBoxJson(1, 1, 20), "1");
  json.replace(json.find("\"noBreak\"]}]"), 12, R"("noBreak"]}, {"font": 1, "size": 12, "colour": 1, "script": 120}])");
  OpenProject(json);
  EXPECT_EQ(Walk(1, ExportTextRun), R"(U"\x09"@1252 U"a"@1200)");
}

// Plain text and the units substituted in its code page go out as one run
// wherever they stand in it; special characters and other code pages start
// runs of their own, and the text after them another.
TEST_F(Walker, PlainTextAndItsSubstitutesShareARun) {
  const struct {
    const char* json;
    int units;
    const char* runs;
  } cases[] = {
      {"Words", 5, R"(U"Words"@1200)"},
      {"ab\\tcd\\t", 6, R"(U"ab\x09cd\x09"@1200)"},
      {"ab\\u001fcd", 5, R"(U"ab"@1200 W"\x1f"@5 U"cd"@1200)"},
      {"\\tab", 3, R"(U"\x09"@1252 U"ab"@1200)"},
  };
  std::string stories;
  std::string boxes;
  std::string onPage;
  for (int k = 1; k <= static_cast<int>(std::size(cases)); ++k) {
    const std::string comma = k == 1 ? "" : ",";
    stories += comma + StoryJson(k, cases[k - 1].json, cases[k - 1].units);
    boxes += comma + TextBoxJson(k, k, 20 + 60 * k);
    onPage += comma + std::to_string(k);
  }
  OpenProject(ProjectJson(stories, boxes, onPage));
  for (int k = 1; k <= static_cast<int>(std::size(cases)); ++k) {
    EXPECT_EQ(Walk(k, ExportTextRun), cases[k - 1].runs) << cases[k - 1].json;
  }
}

TEST_F(Walker, TextTheHostCannotReadWritesNothing) {
  OpenProject(ProjectJson(StoryJson(1, "Words", 5), TextBoxJson(1, 1, 20), "1"));
  faults().failingOperations.insert("read-text");
  EXPECT_EQ(Walk(1, ExportTextRun), "");
  faults().failingOperations.clear();
  // A run that begins where it ends writes nothing either.
  EXPECT_EQ(Walk(1,
                 [](Ref<DN_KVL::Export::IPara> para, StoryText::RunCursor& cursor, Attribs& attribs) {
                   StoryText::RunCursor end = cursor;
                   end.position = end.RunEnd();
                   ExportTextRun(std::move(para), end, attribs);
                 }),
            "");
}

// A run of paragraph ends alone writes nothing, unless its style is the
// non-breaking one; whether a run writes nothing is told before its
// attributes are made, as ExportTextRun finds it.
TEST_F(Walker, ARunOfDroppedCharactersIsKnownToWriteNothing) {
  const struct {
    const char* json;
    int units;
    int format;
  } cases[] = {
      {"\\r", 1, 0}, {"\\r\\r", 2, 0}, {"\\r", 1, 5}, {"a\\r", 2, 0}, {"\\u001f", 1, 0},
  };
  std::string stories;
  std::string boxes;
  std::string onPage;
  for (int k = 1; k <= static_cast<int>(std::size(cases)); ++k) {
    const std::string comma = k == 1 ? "" : ",";
    stories += comma + StoryJson(k, cases[k - 1].json, cases[k - 1].units, cases[k - 1].format);
    boxes += comma + TextBoxJson(k, k, 20 + 60 * k);
    onPage += comma + std::to_string(k);
  }
  OpenProject(ProjectJson(stories, boxes, onPage));
  std::vector<std::string> written;
  for (int k = 1; k <= static_cast<int>(std::size(cases)); ++k) {
    bool nothing = false;
    written.push_back(Walk(k, ExportTextRun));
    Walk(k, [&nothing](Ref<DN_KVL::Export::IPara>, StoryText::RunCursor& cursor, Attribs&) {
      nothing = TextRunWritesNothing(cursor);
    });
    EXPECT_EQ(nothing, written.back().empty()) << k << ": " << written.back();
  }
  EXPECT_EQ(written[0], "");
  EXPECT_NE(written[2], "");
}

// The units a run drops are exactly those the classification takes and
// puts nothing into the accumulator for, in either style.
TEST(TextUnits, DroppedAreThoseTheClassificationTakesAndWritesNothingFor) {
  Attribs attribs(Attribs::kExportMode, std::make_shared<const QFontList>(), 0);
  std::size_t dropped = 0;
  for (const bool nonBreaking : {false, true}) {
    for (std::uint32_t code = 0; code <= 0xFFFF; ++code) {
      const auto unit = static_cast<char16_t>(code);
      RunAccumulator accumulator(Ref<DN_KVL::Export::IPara>(), attribs);
      const bool taken = ClassifyTextUnit(accumulator, unit, nonBreaking);
      const bool nothing = taken && accumulator.Kind() == RunAccumulator::kMultibyte;
      ASSERT_EQ(DropsTextUnit(unit, nonBreaking), nothing) << code << (nonBreaking ? " non-breaking" : "");
      if (nothing) ++dropped;
    }
  }
  EXPECT_TRUE(DropsTextUnit(u'\r', false));
  EXPECT_GT(dropped, 2u);
}

TEST_F(Walker, ObjectsWithoutANumberWriteNoRun) {
  OpenProject(
      ProjectJson(StoryJson(1, "\\u0005 and \\u0004hidden\\u0004", 14, 0,
                            R"([{"at": 0, "kind": "object", "item": 2}, {"at": 6, "kind": "hiddenStart"},
                                        {"at": 13, "kind": "hiddenEnd"}])") +
                      "," + StoryJson(2, "Inside", 6),
                  TextBoxJson(1, 1, 20) + R"(, {"id": 2, "kind": "text", "bounds": [0, 0, 20, 80], "story": 2})", "1"));
  const Mapper unconnected;
  host_access::ReportLogCapture log;
  EXPECT_EQ(Walk(1, [&](Ref<DN_KVL::Export::IPara> para, StoryText::RunCursor& cursor,
                        Attribs&) { EXPECT_FALSE(WriteAnchoredObject(std::move(para), cursor, unconnected)); }),
            "");
  EXPECT_EQ(log.Text(), "*** Anchored object without an id: position=0\n");
  EXPECT_EQ(Walk(1,
                 [&](Ref<DN_KVL::Export::IPara> para, StoryText::RunCursor& cursor, Attribs& attribs) {
                   WriteRefPoints(para, cursor, attribs, unconnected);
                   SkipToRunAt(cursor, 6);
                   WriteRefPoints(para, cursor, attribs, unconnected);
                 }),
            "");
}

TEST_F(Walker, TheLayerOfAStory) {
  OpenProject(ProjectJson(StoryJson(1, "Words", 5) + "," + StoryJson(20, "Master", 6),
                          TextBoxJson(1, 1, 20) + R"(, {"id": 2, "kind": "picture", "bounds": [100, 36, 200, 336]},)" +
                              TextBoxJson(20, 20, 20),
                          "1, 2", "", "20"));
  EXPECT_EQ(Layer(1, true, true), "true Default/show");
  EXPECT_EQ(Layer(2, true, false), "false /");
  EXPECT_EQ(Layer(20, false, true), "false /");
  EXPECT_EQ(Layer(0, false, false), "false /");
  faults().failingOperations.insert("layer-name");
  EXPECT_EQ(Layer(1, false, false), "false /show");
}

// A box of an unused master page counts its page among the master pages.
TEST_F(Walker, MasterPagesAreCountedAmongThemselves) {
  OpenProject(ProjectJson(StoryJson(1, "Words", 5) + "," + StoryJson(20, "On master B", 11),
                          TextBoxJson(1, 1, 20) + "," + TextBoxJson(20, 20, 20), "1", "", "20"));
  Mapper mapper;
  ASSERT_EQ(mapper.Analyse(), 2);
  EXPECT_EQ(StoryPageOfIndex(mapper, 1), 4);
  EXPECT_EQ(StoryPageOfIndex(mapper, 0), 0);
  const auto sectional = [&](std::int32_t box, std::int16_t masterIndex) {
    {
      Ref<DN_KVL::Export::IBook> book = DN_KVL::Export::CreateBook("C:\\place.kvr");
      Ref<DN_KVL::Export::IStory> story = book->CreateDoc(0)->CreateStory(0);
      ParagraphPlacement placement;
      StoryText text(box);
      placement.WriteParagraphAttrs(box, &text, *story, 0, 0, masterIndex, false, mapper);
      story.Reset();
      book->Close();
    }
    Ref<DN_KVL::Import::IBook> book = DN_KVL::Import::OpenBookFile("C:\\place.kvr");
    return Narrow(book->OpenDoc(0)->OpenStory(0)->GetAttr(u"sectional_pos"));
  };
  EXPECT_EQ(sectional(1, 0), "1");
  EXPECT_EQ(sectional(20, StoryPageOfIndex(mapper, 1)), "2");
}

}  // namespace
