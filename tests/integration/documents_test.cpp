// The host replacement's documents with the real plug-in loaded: the samples
// open beside it and stay intact through its idle calls and shut-down, and
// the command line opens projects.
#include <gtest/gtest.h>

#include <cstdlib>

#include "host_fixture.h"
#include "model/HostState.h"
#include "model/ProjectFile.h"
#include "pdf_reader.h"

namespace {

using integration::HostFixture;

const std::filesystem::path kSamples = DURNO_SAMPLES_DIR;

using integration::ReadAll;

TEST(Documents, SamplesStayIntactWithThePluginLoaded) {
  HostFixture fixture;
  ASSERT_TRUE(fixture.host().LoadPlugins()) << fixture.host().LastError();
  xthost::model::Workspace& documents = fixture.host().State().documents;
  for (const char* sample : {"two-layouts.qxp", "cyrillic.qxp", "master-pages.qxp"}) {
    std::filesystem::copy_file(kSamples / sample, fixture.sandbox().Root() / sample);
    const auto opened = documents.Open(std::string("C:\\") + sample);
    ASSERT_EQ(opened.status, 0) << opened.error;
  }
  EXPECT_EQ(fixture.host().RunIdle(3), 3);
  fixture.host().Shutdown();
  ASSERT_EQ(documents.Projects().size(), 3u);
  for (const auto& open : documents.Projects()) {
    std::string error;
    ASSERT_EQ(documents.Save(*open, error), 0) << error;
    const std::string sample = open->path.substr(3);
    EXPECT_EQ(ReadAll(fixture.sandbox().Root() / sample), ReadAll(kSamples / sample)) << sample;
  }
}

using integration::RunXthost;

bool XthostBuilt() {
  const char* const build = std::getenv("DURNO_BUILD_DIR");
  return build && std::filesystem::exists(std::filesystem::path(build) / "bin" / "xthost");
}

TEST(Documents, TheCommandLineOpensProjects) {
  if (!XthostBuilt()) GTEST_SKIP() << "needs the built xthost (run through ctest)";
  HostFixture fixture;
  const std::string app = "--app " + fixture.AppFolder().string();
  std::string output;
  ASSERT_EQ(RunXthost(app + " --journal - --open " + (kSamples / "two-layouts.qxp").string() + " --idle 1", output), 0) << output;
  EXPECT_NE(output.find("open-project Z:\\"), std::string::npos) << output;
  EXPECT_NE(output.find("two-layouts.qxp result=0"), std::string::npos) << output;

  // Each refusal names its cause after the path as it was typed.
  const std::filesystem::path root = fixture.sandbox().Root();
  fixture.sandbox().WriteFile("C:\\notes.qxp", "Project notes\n");
  const struct {
    std::string path;
    std::string message;
  } refused[] = {
      {"/no/such/project.qxp", "xthost: cannot open /no/such/project.qxp: it does not exist\n"},
      {root.string(), "xthost: cannot open " + root.string() + ": it is a folder\n"},
      {(root / "notes.qxp").string(), "xthost: cannot open " + (root / "notes.qxp").string() +
                                          ": not a project file: a JSON syntax error at line 1, column 1\n"},
  };
  for (const auto& c : refused) {
    output.clear();
    std::string errors;
    EXPECT_EQ(RunXthost(app + " --open '" + c.path + "'", output, &errors), 1) << c.path;
    EXPECT_TRUE(errors.ends_with(c.message)) << errors;
  }

  output.clear();
  EXPECT_EQ(RunXthost("--help", output), 0);
  EXPECT_NE(output.find("--open FILE"), std::string::npos);
}

// The host's own PDF export from the command line: the front project's
// current layout, named after the project and layout beside it.
TEST(Documents, TheCommandLineExportsTheCurrentLayoutAsPdf) {
  if (!XthostBuilt()) GTEST_SKIP() << "needs the built xthost (run through ctest)";
  HostFixture fixture;
  const std::string app = "--app " + fixture.AppFolder().string();
  std::filesystem::copy_file(kSamples / "two-layouts.qxp", fixture.sandbox().Root() / "demo.qxp");
  std::string output;
  ASSERT_EQ(RunXthost(app + " --journal - --open " + (fixture.sandbox().Root() / "demo.qxp").string() + " --export-pdf",
                      output),
            0)
      << output;
  const std::filesystem::path pdf = fixture.sandbox().Root() / "demo-Print.pdf";
  EXPECT_TRUE(ReadAll(pdf).starts_with("%PDF-")) << output;
  EXPECT_NE(output.find("pdf-export project="), std::string::npos) << output;
  if (testing_support::HavePdfTools()) {
    EXPECT_EQ(testing_support::PdfPageCount(pdf), 2);
  }

  std::string errors;
  EXPECT_EQ(RunXthost(app + " --export-pdf", output, &errors), 1);
  EXPECT_NE(errors.find("--export-pdf: no project is open"), std::string::npos) << errors;
}

TEST(Documents, TheJournalStandsAloneOnStandardOutputOrInItsFile) {
  if (!XthostBuilt()) GTEST_SKIP() << "needs the built xthost (run through ctest)";
  HostFixture fixture;
  const std::string app = "--app " + fixture.AppFolder().string();
  // Without durno.ini the options file reader says so on its standard
  // output. Verbose, that line goes to standard error and the journal on
  // standard output stays clean; by default neither is shown.
  std::string output;
  std::string errors;
  ASSERT_EQ(RunXthost(app + " --idle 1 --journal - -v", output, &errors), 0) << errors;
  EXPECT_TRUE(output.starts_with("load Durno.xnt\n")) << output;
  EXPECT_TRUE(output.ends_with("\nunload Durno.xnt\n")) << output;
  EXPECT_EQ(output.find("<info>"), std::string::npos) << output;
  EXPECT_NE(errors.find("<info> [CDataFile::Load] Unable to open file. Does it exist?\n"), std::string::npos) << errors;
  output.clear();
  ASSERT_EQ(RunXthost(app + " --idle 1", output, &errors), 0) << errors;
  EXPECT_EQ(output, "");
  EXPECT_EQ(errors, "");

  // A journal file replaces the old one when it is complete; one that
  // cannot be written is refused before the plug-in is loaded.
  const std::filesystem::path journal = fixture.sandbox().Root() / "journal.txt";
  fixture.sandbox().WriteFile("C:\\journal.txt", "an old journal\n");
  output.clear();
  ASSERT_EQ(RunXthost(app + " --idle 1 --journal " + journal.string(), output), 0) << output;
  EXPECT_TRUE(ReadAll(journal).starts_with("load Durno.xnt\n"));
  for (const auto& entry : std::filesystem::directory_iterator(fixture.sandbox().Root())) {
    EXPECT_EQ(entry.path().string().find(".saving-"), std::string::npos) << entry.path();
  }
  for (const std::string& bad : {fixture.sandbox().Root().string(), std::string("/no/such/folder/journal.txt")}) {
    output.clear();
    EXPECT_EQ(RunXthost(app + " --idle 1 --journal " + bad, output), 1) << bad;
    EXPECT_TRUE(output.starts_with("xthost: the journal cannot be written: ")) << output;
    EXPECT_EQ(output.find("load Durno.xnt"), std::string::npos) << output;
  }
}

}  // namespace
