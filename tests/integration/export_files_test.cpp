// The coordinate and TGX exports through the real Durno.xnt: the menu items
// " Export PDF coordinates" and " Export XTags" run their actions, which
// write the ".coo" and ".tgx" files read back here byte for byte.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "export_road.h"
#include "host_fixture.h"
#include "model/HostState.h"
#include "model/ProjectFile.h"
#include "model/TagText.h"
#include "model/TextEncoding.h"
#include "platform/hooks.h"
#include "ui/MenuBar.h"
#include "ui/UiRecorder.h"
#include "xtapi/filespec.h"

namespace {

using integration::Count;
using integration::HostFixture;
using integration::ReadAll;
using Lines = std::vector<std::string>;

constexpr char kEveryItem[] =
    "[Options]\nextendedInterface=True\naddMenuItemExportCoords=True\naddMenuItemExportTgx=True\n";
constexpr char kCoordinates[] = " Export PDF coordinates";
constexpr char kXTags[] = " Export XTags";
constexpr char kExportDone[] = "open-dialog code=0x1001";
constexpr char kExportFailed[] = "open-dialog code=0x1002";

std::string Joined(const Lines& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return text;
}

// Picks the item with the save chooser answering `target`; the journal lines it added.
std::string Pick(HostFixture& fixture, const char* item, const std::string& target) {
  fixture.host().Ui().QueueFiles({target});
  const std::size_t mark = fixture.JournalSize();
  EXPECT_TRUE(xthost::PickMenuItem(fixture.host(), item));
  return Joined(fixture.Lines({}, mark));
}

std::string CooHeader(const std::string& source) {
  const std::string rule(80, '-');
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<!--\r\n" + rule +
         "\r\nParagraph coordinates:\r\n" + source + "\r\n" + rule + "\r\n-->\r\n";
}

// 16-bit little-endian bytes of the text.
std::string Utf16Le(std::u16string_view text) {
  std::string bytes;
  for (const char16_t unit : text) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  return bytes;
}

std::u16string Widened(std::string_view bytes) {
  std::u16string units;
  for (const char byte : bytes) units.push_back(static_cast<unsigned char>(byte));
  return units;
}

std::u16string TgxHeader(const std::string& source) {
  return u"\uFEFF<Header>\n<QxpSource>\"" + Widened(source) + u"\"</QxpSource>\n</Header>\n";
}

// A project written from JSON into the sandbox as C:\<name> and opened in front.
std::string OpenJson(HostFixture& fixture, const nlohmann::json& project, const std::string& name) {
  const std::string path = "C:\\" + name;
  std::ofstream(fixture.sandbox().Native(path), std::ios::binary) << project.dump(1);
  const auto opened = fixture.host().State().documents.Open(path);
  EXPECT_EQ(opened.status, 0) << opened.error;
  return path;
}

nlohmann::json Fixture(const char* name) {
  return nlohmann::json::parse(ReadAll(std::string(DURNO_FIXTURES_DIR) + "/" + name));
}

// The paragraphs of the box on page 2 (inset 4, 200 points wide, its corner
// 50 points right of and 100 below the page's corner) in 10-point DejaVu
// Sans: lines 12 points high, 192 points of room. The first paragraph is
// "First paragraph text." (103.09 points; its id marker is host opcode text,
// which takes no room) on the line at 4; the second breaks after "runs "
// (187.67 points shown) onto the line at 16 and "over two lines." at 28;
// the third would stand at 40, below
// the box's bottom inset, so neither it nor the last is laid out and both
// repeat what the second paragraph gave. The box on page 1 is turned by -90
// degrees: its corner, turned about its centre (200, 130), stands at (230,
// 30).
constexpr char kCoordinateLines[] =
    "<coord><p uid=\"42\" page=\"2\" y_pos=\"104\" x_pos=\"54\" width=\"103\" height=\"12\"/></coord>\r\n"
    "<coord><p uid=\"-1\" page=\"2\" y_pos=\"116\" x_pos=\"54\" width=\"187\" height=\"24\"/></coord>\r\n"
    "<coord><p uid=\"7\" page=\"2\" x_pos=\"54\" y_pos=\"116\" width=\"187\" height=\"24\"/></coord>\r\n"
    "<coord><p uid=\"-1\" page=\"2\" x_pos=\"54\" y_pos=\"116\" width=\"187\" height=\"24\"/></coord>\r\n"
    "<coord><p uid=\"-1\" page=\"1\" angle=\"270\" y_pos=\"30\" x_pos=\"230\" width=\"61\" height=\"12\"/></coord>\r\n";

TEST(ExportFiles, CoordinatesFollowTheLineLayout) {
  HostFixture fixture;
  integration::StartWithMenu(fixture, kEveryItem);
  integration::OpenProjectCopy(fixture, DURNO_FIXTURES_DIR "/coordinates.qxp", "coordinates.qxp");
  const std::string journal = Pick(fixture, kCoordinates, "C:\\coordinates.coo");
  EXPECT_EQ(Count(journal, kExportDone), 1u) << journal;
  EXPECT_EQ(ReadAll(fixture.sandbox().Native("C:\\coordinates.coo")),
            CooHeader("C:\\coordinates.qxp") + kCoordinateLines);
  // The project was saved with its story numbers and closed.
  EXPECT_EQ(Count(journal, "close-window C:\\coordinates.qxp"), 1u);
  fixture.host().Shutdown();
  const std::string log = fixture.ReportLog();
  EXPECT_EQ(Count(log, "Starting export coordinates ...\nSource:   C:\\coordinates.qxp"), 1u) << log;
  EXPECT_EQ(Count(log, "\n... finished.\n"), 1u);
}

TEST(ExportFiles, AProjectWithoutStoriesGivesTheHeadersAlone) {
  // The source path's byte 0xE9 (e acute in the system code page) is one
  // byte of the ".coo" header and one unit of the ".tgx" header.
  const std::string name = "caf\xE9.qxp";
  for (const char* item : {kCoordinates, kXTags}) {
    SCOPED_TRACE(item);
    HostFixture fixture;
    integration::StartWithMenu(fixture, kEveryItem);
    const std::string source = OpenJson(fixture, Fixture("no-stories.qxp"), name);
    const bool coordinates = item == kCoordinates;
    const std::string target = coordinates ? "C:\\empty.coo" : "C:\\empty.tgx";
    EXPECT_EQ(Count(Pick(fixture, item, target), kExportDone), 1u);
    const std::string bytes = ReadAll(fixture.sandbox().Native(target));
    if (coordinates) {
      EXPECT_EQ(bytes, CooHeader(source));
    } else {
      EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
      EXPECT_EQ(bytes, Utf16Le(TgxHeader(source) + u"<TGX>\n</TGX>\n"));
      EXPECT_NE(bytes.find(Utf16Le(u"caf\u00E9.qxp")), std::string::npos);
    }
    fixture.host().Shutdown();
  }
}

// The TGX lines of one layout's stories, in story-number order, as the
// host's filter writes them (Windows-1252, turned into 16-bit text).
std::u16string Block(const xthost::model::Project& project, const std::vector<std::int32_t>& stories) {
  std::u16string block = u"<TGX>\n";
  for (std::size_t n = 0; n < stories.size(); ++n) {
    const std::string tags =
        xthost::model::StoryTagText(project, *project.FindStory(stories[n]), xthost::model::kTagsWindows1252);
    block += Widened("<XTag " + std::to_string(n) + ">") + xthost::model::Windows1252ToUtf16(tags) + u"\n";
  }
  return block + u"</TGX>\n";
}

TEST(ExportFiles, TgxHoldsEveryLayoutsStoriesAsTheFilterWroteThem) {
  HostFixture fixture;
  integration::StartWithMenu(fixture, kEveryItem);
  // A euro sign, byte 0x80 of the filter's code page, in the anchored box's story.
  nlohmann::json project = Fixture("export.qxp");
  for (auto& story : project.at("stories")) {
    if (story.at("id") == 14) {
      story["text"] = "Anchored \xE2\x82\xAC words";
      story["styleRuns"] = nlohmann::json::array({nlohmann::json::array({0, 16})});
    }
  }
  const std::string source = OpenJson(fixture, project, "export.qxp");
  const std::string journal = Pick(fixture, kXTags, "C:\\export.tgx");
  EXPECT_EQ(Count(journal, kExportDone), 1u) << journal;
  EXPECT_EQ(Count(journal, "export-text \"XPress Tags\""), 6u);

  std::string error;
  const auto saved = xthost::model::ReadProjectText(ReadAll(fixture.sandbox().Native("C:\\export.qxp")), error);
  ASSERT_TRUE(saved) << error;
  // Story numbers as the container export gives them: the print layout's
  // autotext chain, header, anchored box, body and unused master box, then
  // the web layout's one story, numbered 0 again.
  const std::u16string expected = TgxHeader(source) + Block(*saved, {10, 12, 14, 13, 201}) + Block(*saved, {41});
  const std::string bytes = ReadAll(fixture.sandbox().Native("C:\\export.tgx"));
  EXPECT_EQ(bytes, Utf16Le(expected));
  EXPECT_NE(expected.find(u"Anchored \u20AC words"), std::u16string::npos);
  fixture.host().Shutdown();
  EXPECT_EQ(Count(fixture.ReportLog(), "Starting export XTags ...\n"), 1u);
}

TEST(ExportFiles, AFileThatCannotBeCompletedIsNoExport) {
  for (const char* item : {kCoordinates, kXTags}) {
    SCOPED_TRACE(item);
    const bool coordinates = item == kCoordinates;
    {
      // A target that is a folder cannot be written at all.
      HostFixture fixture;
      std::filesystem::create_directory(fixture.sandbox().Native("C:\\taken.file"));
      integration::StartWithMenu(fixture, kEveryItem);
      integration::OpenProjectCopy(fixture, DURNO_FIXTURES_DIR "/coordinates.qxp", "coordinates.qxp");
      const std::string journal = Pick(fixture, item, "C:\\taken.file");
      EXPECT_EQ(Count(journal, kExportDone), 0u) << journal;
      const std::string text =
          coordinates ? "Export of coordinates failed for file: " : "Export of XTags failed for file: ";
      EXPECT_EQ(Count(journal, "alert 512 \"" + text + "\" \"C:\\coordinates.qxp\""), 1u) << journal;
      EXPECT_EQ(Count(journal, "close-project C:\\coordinates.qxp"), 1u);
      fixture.host().Shutdown();
    }
    {
      // The final step of the file fails (a full disk): the old file stays,
      // and so does the project as it was before the export saved it.
      HostFixture fixture;
      integration::StartWithMenu(fixture, kEveryItem);
      integration::OpenProjectCopy(fixture, DURNO_FIXTURES_DIR "/coordinates.qxp", "coordinates.qxp");
      const std::string project = ReadAll(fixture.sandbox().Native("C:\\coordinates.qxp"));
      fixture.sandbox().WriteFile("C:\\old.file", "old");
      xtplatform::GetHooks().FailNext(xtplatform::FileOp::ReplaceFile, 2, ERROR_DISK_FULL);
      const std::string journal = Pick(fixture, item, "C:\\old.file");
      xtplatform::GetHooks().FailNext(xtplatform::FileOp::ReplaceFile, 0, 0);
      EXPECT_EQ(Count(journal, kExportFailed), 1u) << journal;
      EXPECT_EQ(Count(journal, kExportDone), 0u);
      EXPECT_EQ(ReadAll(fixture.sandbox().Native("C:\\old.file")), "old");
      EXPECT_EQ(ReadAll(fixture.sandbox().Native("C:\\coordinates.qxp")), project);
      for (const auto& entry : std::filesystem::directory_iterator(fixture.sandbox().Native("C:\\"))) {
        EXPECT_EQ(entry.path().filename().string().find(".saving-"), std::string::npos) << entry.path();
        EXPECT_EQ(entry.path().filename().string().find(".kept-"), std::string::npos) << entry.path();
      }
      fixture.host().Shutdown();
    }
  }
}

TEST(ExportFiles, AStoryWhoseTextIsLostIsNeverSilent) {
  HostFixture fixture;
  integration::StartWithMenu(fixture, kEveryItem + std::string("testMode=1\n"));
  // Story 0 (the box on page 2) is too long for the capture of 128000
  // bytes, which the filter fills in pieces of 1000; story 1's conversion
  // fails.
  nlohmann::json project = Fixture("coordinates.qxp");
  std::string longText;
  while (longText.size() < 130000) longText += "word ";
  project["stories"][0] = {{"id", 1},
                           {"text", longText},
                           {"styleRuns", nlohmann::json::array({nlohmann::json::array({0, longText.size()})})},
                           {"paragraphs", nlohmann::json::array({0})}};
  OpenJson(fixture, project, "long.qxp");
  fixture.host().State().exportChunkSize = 1000;
  fixture.host().GetFaults().scriptedResults["convert-bytes"] = {0, xtapi::kParamError};
  const std::string journal = Pick(fixture, kXTags, "C:\\long.tgx");
  EXPECT_EQ(Count(journal, kExportDone), 1u) << journal;
  const std::string bytes = ReadAll(fixture.sandbox().Native("C:\\long.tgx"));
  fixture.host().Shutdown();

  // Story 0 holds what fitted: the whole pieces before the first that did
  // not; story 1 keeps its line, empty.
  const std::string block = bytes.substr(Utf16Le(TgxHeader("C:\\long.qxp")).size());
  const std::string first = Utf16Le(u"<TGX>\n<XTag 0><v1.00><e1252>\r\n@$:");
  ASSERT_EQ(block.substr(0, first.size()), first);
  const std::string end = Utf16Le(u"\n<XTag 1>\n</TGX>\n");
  EXPECT_EQ(block.size(), Utf16Le(u"<TGX>\n<XTag 0>").size() + 2 * 127000 + end.size());
  EXPECT_EQ(block.substr(block.size() - end.size()), end);
  const std::string log = fixture.ReportLog();
  EXPECT_GE(Count(log, "\nERROR: XTag export failed - Buffer overflow!\n"), 1u) << log;
  EXPECT_EQ(Count(log, "ERROR: XTag text of story 0 of layout 0 is incomplete\n"), 1u) << log;
  EXPECT_EQ(Count(log, "API_FAILURE<RETURN_VALUE>:\tMixer["), 1u) << log;
  EXPECT_EQ(Count(log, "ExportToTag()"), 1u);
}

// The unattended road of the batch and server code (through the probe build
// until their conversion arrives): the target is created without a question
// and the result is logged, not shown.
TEST(ExportFiles, UnattendedRunsCreateTheirTargets) {
  for (const std::string command : {"convert-coordinates", "convert-tgx"}) {
    SCOPED_TRACE(command);
    HostFixture fixture({}, DURNO_ENGINE_PROBE_PATH);
    integration::StartWithMenu(fixture, kEveryItem);
    void* const library = dlopen((fixture.AppFolder() / "XTensions" / "Durno.xnt").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr);
    const auto probe = reinterpret_cast<int (*)(const char*, char*, int)>(dlsym(library, "DurnoProbeRun"));
    dlclose(library);
    ASSERT_NE(probe, nullptr);
    const std::string source = integration::OpenProjectCopy(fixture, DURNO_FIXTURES_DIR "/coordinates.qxp", "c.qxp");
    const std::string target = command == "convert-tgx" ? "C:\\c.tgx" : "C:\\c.coo";
    const std::size_t mark = fixture.JournalSize();
    char reply[64] = {};
    probe((command + " " + source + " " + target).c_str(), reply, sizeof reply);
    EXPECT_STREQ(reply, "done");
    const std::string journal = Joined(fixture.Lines({}, mark));
    EXPECT_EQ(Count(journal, "file-dialog"), 0u) << journal;
    EXPECT_EQ(Count(journal, "open-dialog"), 0u) << journal;
    const std::string bytes = ReadAll(fixture.sandbox().Native(target));
    if (command == "convert-tgx") {
      EXPECT_EQ(bytes.substr(0, Utf16Le(TgxHeader(source)).size()), Utf16Le(TgxHeader(source)));
    } else {
      EXPECT_EQ(bytes, CooHeader(source) + kCoordinateLines);
    }
    fixture.host().Shutdown();
    EXPECT_EQ(Count(fixture.ReportLog(), "\nSUPPRESSED DIALOG:\t"), 0u);
  }
}

}  // namespace
