// The plug-in's PDF output styles: each style file written into the host's
// temporary folder with its exact bytes and imported by the host; a style
// the host holds already, an index outside the table and a temporary folder
// the host cannot tell are refused; a link planted under a style file's name
// is replaced, never followed.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "host_fixture.h"
#include "xtapi/filespec.h"

namespace {

using integration::HostFixture;
using integration::ReadAll;
namespace fs = std::filesystem;

class PdfStyles : public testing::Test {
 protected:
  PdfStyles() : fixture({}, DURNO_ENGINE_PROBE_PATH), temp(fixture.sandbox().Root() / "Temp") {
    fs::create_directories(temp);
    if (const char* old = std::getenv("TMPDIR")) oldTmpdir = old;
    setenv("TMPDIR", temp.c_str(), 1);
  }
  ~PdfStyles() override {
    if (oldTmpdir) {
      setenv("TMPDIR", oldTmpdir->c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }
  void SetUp() override {
    ASSERT_TRUE(fixture.host().LoadPlugins()) << fixture.host().LastError();
    void* const library = dlopen((fixture.AppFolder() / "XTensions" / "Durno.xnt").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr);
    probe = reinterpret_cast<int (*)(const char*, char*, int)>(dlsym(library, "DurnoProbeRun"));
    dlclose(library);
    ASSERT_NE(probe, nullptr);
  }
  void TearDown() override { fixture.host().Shutdown(); }

  std::string Write(int index) {
    char reply[256] = {};
    probe(("write-pdf-style " + std::to_string(index)).c_str(), reply, sizeof reply);
    return reply;
  }
  static std::string Golden(const std::string& name) { return ReadAll(fs::path(DURNO_FIXTURES_DIR) / "pdf_styles" / name); }

  HostFixture fixture;
  fs::path temp;
  std::optional<std::string> oldTmpdir;
  int (*probe)(const char*, char*, int) = nullptr;
};

TEST_F(PdfStyles, EachStyleIsWrittenAndImported) {
  for (const char* name : {"High", "Medium", "Low"}) {
    const std::string file = std::string("DN_PdfStyle_") + name + ".xml";
    ASSERT_FALSE(Golden(file).empty()) << file;
  }
  const std::size_t mark = fixture.JournalSize();
  EXPECT_EQ(Write(1), "written");
  EXPECT_EQ(Write(2), "written");
  EXPECT_EQ(Write(3), "written");
  for (const char* name : {"High", "Medium", "Low"}) {
    const std::string file = std::string("DN_PdfStyle_") + name + ".xml";
    EXPECT_EQ(ReadAll(temp / file), Golden(file)) << file;
  }
  EXPECT_EQ(fixture.Lines({"add-output-style"}, mark),
            (std::vector<std::string>{"add-output-style \"Durno High\" result=0",
                                      "add-output-style \"Durno Medium\" result=0",
                                      "add-output-style \"Durno Low\" result=0"}));

  // The host keeps the first import: a second one is refused, the file is
  // written again all the same.
  fs::remove(temp / "DN_PdfStyle_High.xml");
  EXPECT_EQ(Write(1), "refused");
  EXPECT_EQ(ReadAll(temp / "DN_PdfStyle_High.xml"), Golden("DN_PdfStyle_High.xml"));
  EXPECT_EQ(fixture.Lines({"add-output-style"}, mark).size(), 3u);
}

TEST_F(PdfStyles, IndexesOutsideTheStylesAndTheDefaultStyle) {
  EXPECT_EQ(Write(4), "refused");
  EXPECT_EQ(Write(-1), "refused");
  EXPECT_TRUE(fs::is_empty(temp));
  // The default style has no text: its empty file imports nothing.
  EXPECT_EQ(Write(0), "refused");
  EXPECT_TRUE(fs::exists(temp / "DN_PdfStyle_Default.xml"));
  EXPECT_EQ(fs::file_size(temp / "DN_PdfStyle_Default.xml"), 0u);
}

TEST_F(PdfStyles, APlantedLinkIsReplacedNotFollowed) {
  const fs::path victim = fixture.sandbox().Root() / "victim.txt";
  std::ofstream(victim) << "keep";
  fs::create_symlink(victim, temp / "DN_PdfStyle_Low.xml");
  EXPECT_EQ(Write(3), "written");
  EXPECT_EQ(ReadAll(victim), "keep");
  EXPECT_FALSE(fs::is_symlink(temp / "DN_PdfStyle_Low.xml"));
  EXPECT_EQ(ReadAll(temp / "DN_PdfStyle_Low.xml"), Golden("DN_PdfStyle_Low.xml"));
}

TEST_F(PdfStyles, FoldersThatCannotBeUsed) {
  // No temporary folder from the host: the message names it, nothing is written.
  fixture.host().GetFaults().scriptedResults["temp-folder"] = {xtapi::kFolderNotFound};
  const std::size_t mark = fixture.JournalSize();
  EXPECT_EQ(Write(1), "refused");
  const auto boxes = fixture.Lines({"alert"}, mark);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("Unable to detect temporary folder: "), std::string::npos) << boxes[0];
  // A folder standing where the file goes.
  fs::create_directories(temp / "DN_PdfStyle_Medium.xml");
  EXPECT_EQ(Write(2), "refused");
  const auto again = fixture.Lines({"alert"}, mark);
  ASSERT_EQ(again.size(), 2u);
  EXPECT_NE(again[1].find("Error writing file: "), std::string::npos) << again[1];
  EXPECT_NE(again[1].find("DN_PdfStyle_Medium.xml"), std::string::npos) << again[1];
}

}  // namespace
