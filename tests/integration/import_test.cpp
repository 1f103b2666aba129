// The import road through the real Durno.xnt: a container made by the
// export road, imported back through " Import Morvane file", gives a
// project whose stories equal the source's, without the tags and working
// boxes of the export.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <sstream>

#include "export_road.h"
#include "host_fixture.h"
#include "import_road.h"
#include "interop_tools.h"

namespace {

using integration::Count;
using integration::HostFixture;
using Lines = std::vector<std::string>;

constexpr char kProject[] = DURNO_FIXTURES_DIR "/export.qxp";
// The export fixture with a story in an RGB colour holding a tab, a soft
// return and a non-breaking space, and a box its text overflows.
constexpr char kMixedProject[] = DURNO_FIXTURES_DIR "/import.qxp";
constexpr std::int64_t kOverflowingBox = 17;
constexpr std::int64_t kUsedMasterHeader = 102;
constexpr char kImportDone[] = "open-dialog code=0x1003";

std::string Joined(const Lines& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return text;
}

std::string Narrow(const std::u16string& text) {
  std::string narrow;
  for (const char16_t c : text) narrow.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return narrow;
}

void ExpectSameStories(const nlohmann::json& source, const nlohmann::json& result) {
  const auto before = integration::DumpStories(source);
  const auto after = integration::DumpStories(result);
  ASSERT_EQ(before.size(), after.size());
  for (const auto& [item, story] : before) {
    SCOPED_TRACE(item);
    ASSERT_TRUE(after.count(item));
    const auto& imported = after.at(item);
    EXPECT_EQ(Narrow(imported.text), Narrow(story.text));
    EXPECT_EQ(imported.formats, story.formats);
    EXPECT_EQ(imported.paragraphs, story.paragraphs);
    EXPECT_EQ(imported.specials, story.specials);
  }
}

char16_t Rot13(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(u'a' + (c - u'a' + 13) % 26);
  if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(u'A' + (c - u'A' + 13) % 26);
  return c;
}

// `kvl pseudo` from the container to the translation (Windows paths).
void PseudoTranslate(const HostFixture& fixture, const std::string& from, const std::string& to) {
  const std::string command = std::string(DURNO_KVL_PATH) + " pseudo '" + fixture.sandbox().Native(from).string() +
                              "' '" + fixture.sandbox().Native(to).string() + "' >/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

std::vector<std::int64_t> BoundsOf(const nlohmann::json& project, std::int64_t item) {
  for (const auto& entry : project.at("items")) {
    if (entry.at("id") == item) return entry.at("bounds").get<std::vector<std::int64_t>>();
  }
  return {};
}

TEST(Import, AnUnchangedContainerGivesTheSourceStoriesBack) {
  struct Case {
    const char* project;
    std::string options;
  };
  const Case cases[] = {
      {kProject, "[Options]\nmasterPageMode=1\n"},
      {kProject, "[Options]\nmasterPageMode=0\n[QUARK]\nSetUniqueID=True\n"},
      {kMixedProject, "[QUARK]\nSetUniqueID=True\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    HostFixture fixture;
    integration::StartWithMenu(fixture, c.options);
    integration::OpenProjectCopy(fixture, c.project, "export.qxp");
    integration::ExportThroughMenu(fixture, "C:\\export.kvr");
    const Lines lines = integration::ImportThroughMenu(fixture, "C:\\export.kvr", "C:\\imported.qxp");
    EXPECT_EQ(Count(Joined(lines), kImportDone), 1u) << Joined(lines);

    const nlohmann::json source = integration::ReadProject(c.project);
    const nlohmann::json result = integration::ReadProject(fixture.sandbox().Native("C:\\imported.qxp"));
    ASSERT_FALSE(result.is_null());
    ExpectSameStories(source, result);
    EXPECT_EQ(integration::TaggedItems(result), std::vector<std::int64_t>{});
    EXPECT_EQ(result.at("items").size(), source.at("items").size());
    fixture.host().Shutdown();
    const std::string log = fixture.ReportLog();
    EXPECT_EQ(Count(log, "Starting import ...\nSource:   C:\\export.kvr"), 1u) << log;
  }
}

// The container as `kvl dump` shows it, with the values that may differ
// between two exports of one text masked: the "private" samples, the
// geometry of the boxes, the "source_data_type" (its own and as inherited)
// and the stored project's size and checksum (a project that went through
// an import is saved again).
std::string MaskedDump(const HostFixture& fixture, const std::string& container) {
  static const std::set<std::string> masked = {"private",        "source_data_type", "angle", "height", "width",
                                               "horizontal_pos", "vertical_pos"};
  std::string output;
  const int status = interop::RunCommand(
      std::string(DURNO_KVL_PATH) + " dump " + interop::Quote(fixture.sandbox().Native(container)), output);
  if (status != 0) return "kvl dump refused: " + output;
  std::istringstream in(output);
  std::string dump;
  for (std::string line; std::getline(in, line);) {
    const std::size_t key = line.find_first_not_of(" ^");
    const std::size_t equals = line.find('=');
    if (key != std::string::npos && equals != std::string::npos && masked.count(line.substr(key, equals - key))) {
      line = line.substr(0, equals + 1) + "*";
    } else if (line.rfind("project ", 0) == 0) {
      line = line.substr(0, line.find(' ', 8));
    }
    dump += line + "\n";
  }
  return dump;
}

TEST(Import, AReExportOfAnUnchangedImportGivesTheSameContainer) {
  for (const char* project : {kProject, kMixedProject}) {
    SCOPED_TRACE(project);
    HostFixture fixture;
    integration::StartWithMenu(fixture, "[QUARK]\nSetUniqueID=True\n");
    integration::OpenProjectCopy(fixture, project, "export.qxp");
    integration::ExportThroughMenu(fixture, "C:\\export.kvr");
    const Lines lines = integration::ImportThroughMenu(fixture, "C:\\export.kvr", "C:\\imported.qxp");
    ASSERT_EQ(Count(Joined(lines), kImportDone), 1u) << Joined(lines);
    integration::OpenProjectCopy(fixture, fixture.sandbox().Native("C:\\imported.qxp"), "again.qxp");
    integration::ExportThroughMenu(fixture, "C:\\again.kvr");

    const std::string first = MaskedDump(fixture, "C:\\export.kvr");
    const std::string again = MaskedDump(fixture, "C:\\again.kvr");
    EXPECT_GT(Count(first, "story "), 1u) << first;
    EXPECT_EQ(again, first);
    fixture.host().Shutdown();
  }
}

TEST(Import, APseudoTranslationGoesIntoItsStoriesWithTheSourceFormats) {
  for (const bool resize : {true, false}) {
    SCOPED_TRACE(resize);
    HostFixture fixture;
    integration::StartWithMenu(fixture, std::string("[QUARK]\nSetUniqueID=True\nAutomaticResizeOfFrames=") +
                                            (resize ? "True" : "False") + "\n");
    integration::OpenProjectCopy(fixture, kMixedProject, "mixed.qxp");
    integration::ExportThroughMenu(fixture, "C:\\mixed.kvr");
    PseudoTranslate(fixture, "C:\\mixed.kvr", "C:\\translated.kvr");
    const Lines lines = integration::ImportThroughMenu(fixture, "C:\\translated.kvr", "C:\\translated.qxp");
    EXPECT_EQ(Count(Joined(lines), kImportDone), 1u) << Joined(lines);

    const nlohmann::json source = integration::ReadProject(kMixedProject);
    const nlohmann::json result = integration::ReadProject(fixture.sandbox().Native("C:\\translated.qxp"));
    ASSERT_FALSE(result.is_null());
    const auto before = integration::DumpStories(source);
    const auto after = integration::DumpStories(result);
    ASSERT_EQ(before.size(), after.size());
    for (const auto& [item, story] : before) {
      SCOPED_TRACE(item);
      std::u16string translated = story.text;
      // The master page's own header is not translated: its copy on the
      // page is. Hidden content (between a pair of markers) is not
      // translated either.
      if (item != kUsedMasterHeader) {
        bool hidden = false;
        for (char16_t& c : translated) {
          if (c == u'\u0004') hidden = !hidden;
          if (!hidden) c = Rot13(c);
        }
      }
      EXPECT_EQ(Narrow(after.at(item).text), Narrow(translated));
      EXPECT_EQ(after.at(item).formats, story.formats);
      EXPECT_EQ(after.at(item).specials, story.specials);
    }
    EXPECT_EQ(integration::TaggedItems(result), std::vector<std::int64_t>{});

    // The box that overflows grows to the right in 18-point steps (its
    // story is one paragraph), and only when resizing is on.
    const auto was = BoundsOf(source, kOverflowingBox);
    const auto now = BoundsOf(result, kOverflowingBox);
    ASSERT_EQ(now.size(), 4u);
    EXPECT_EQ(now[0], was[0]);
    EXPECT_EQ(now[1], was[1]);
    EXPECT_EQ(now[2], was[2]);
    if (resize) {
      EXPECT_GT(now[3], was[3]);
      EXPECT_EQ((now[3] - was[3]) % 18, 0);
    } else {
      EXPECT_EQ(now[3], was[3]);
    }
    // Boxes whose text fits keep their bounds.
    EXPECT_EQ(BoundsOf(result, 16), BoundsOf(source, 16));
    fixture.host().Shutdown();
  }
}

}  // namespace
