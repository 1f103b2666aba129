// xthost's manners as a command-line tool: exit status 2 for a command line
// it cannot run and 1 for a failure, each with one line on standard error;
// --version and --help; nothing on the console but results and errors
// unless --verbose asks for more; menu items picked without regard to case.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>

#include "host_fixture.h"

namespace {

using integration::Count;
using integration::HostFixture;
using integration::ReadAll;
using integration::RunXthost;
namespace fs = std::filesystem;

constexpr char kSample[] = DURNO_SAMPLES_DIR "/two-layouts.qxp";
constexpr char kEveryItem[] =
    "[Options]\nextendedInterface=True\naddMenuItemExportCoords=True\naddMenuItemExportTgx=True\n";

bool XthostBuilt() { return std::getenv("DURNO_BUILD_DIR") != nullptr; }

std::size_t LineCount(const std::string& text) { return Count(text, "\n"); }

TEST(CommandLine, AWrongCommandLineExitsTwoWithOneLine) {
  if (!XthostBuilt()) GTEST_SKIP() << "needs the built xthost (run through ctest)";
  HostFixture fixture;
  const struct {
    const char* arguments;
    const char* says;
  } cases[] = {
      {"", "xthost: --app is required"},
      {"--app app --frobnicate", "xthost: unknown option --frobnicate"},
      {"--app", "xthost: --app needs a folder"},
      {"--app app --idle many", "xthost: --idle needs a count"},
      {"--app app --batch sideways", "xthost: --batch needs export, import or resume"},
      {"--app app --batch export --source src", "xthost: --batch export needs --target or --pdf-dir"},
      {"--app app --batch import --source src --pdf-dir pdf --target out", "xthost: --pdf-dir belongs to an export"},
      {"--app app --batch resume --target out", "xthost: --batch resume runs the interrupted order as it was"},
      {"--app app -v --quiet", "xthost: --verbose and --quiet exclude each other"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    std::string output;
    std::string errors;
    EXPECT_EQ(RunXthost(c.arguments, output, &errors), 2);
    EXPECT_EQ(output, "");
    EXPECT_TRUE(errors.starts_with(c.says)) << errors;
    EXPECT_EQ(LineCount(errors), 1u) << errors;
  }
  // Nothing was loaded or written.
  EXPECT_FALSE(fs::exists(fixture.sandbox().Root() / "DurnoLogfile.txt"));
}

TEST(CommandLine, VersionAndHelpNameEveryMenuItem) {
  if (!XthostBuilt()) GTEST_SKIP() << "needs the built xthost (run through ctest)";
  HostFixture fixture;
  std::string version;
  std::string errors;
  ASSERT_EQ(RunXthost("--version", version, &errors), 0);
  EXPECT_TRUE(std::regex_match(version, std::regex("xthost \\(Durno\\) [0-9]+\\.[0-9]+\\.[0-9]+\n"))) << version;
  EXPECT_EQ(errors, "");

  std::string help;
  ASSERT_EQ(RunXthost("--app app --help --bogus", help, &errors), 0) << "nothing after --help counts";
  EXPECT_TRUE(help.starts_with("usage: xthost")) << help;
  EXPECT_EQ(errors, "");
  for (const char* option : {"--verbose", "--quiet", "--version", "--menu", "--journal", "--batch", "--serve"}) {
    EXPECT_NE(help.find(option), std::string::npos) << option;
  }
  // Every item the plug-in adds when every option asks for all of them.
  fixture.WriteOptions(kEveryItem);
  std::string journal;
  ASSERT_EQ(RunXthost("--app app --idle 0 --journal -", journal, &errors), 0) << errors;
  std::istringstream lines(journal);
  int items = 0;
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("add-menu-item ")) continue;
    ++items;
    const std::string item = line.substr(line.find('"'));
    EXPECT_NE(help.find(item), std::string::npos) << item << " is not in --help";
  }
  EXPECT_EQ(items, 7);
}

// An export through the menu item, typed in another case: the container is
// made and the console shows only the result (nothing with --quiet);
// --verbose names the options file (there is none, which is no fault) and
// lets the plug-in's console lines through.
TEST(CommandLine, QuietByDefaultMoreWhenAskedAndMenuItemsInAnyCase) {
  if (!XthostBuilt()) GTEST_SKIP() << "needs the built xthost (run through ctest)";
  HostFixture fixture;
  fs::copy_file(kSample, fixture.sandbox().Native("C:\\sample.qxp"));
  const std::string sample = fixture.sandbox().Native("C:\\sample.qxp").string();
  const std::string container = fixture.sandbox().Native("C:\\sample.kvr").string();
  const std::string exportSample = "--app app --open '" + sample + "' --file '" + container +
                                   "' --pick 'EXPORT current Document' --journal journal.txt";
  std::string output;
  std::string errors;
  ASSERT_EQ(RunXthost(exportSample, output, &errors), 0) << errors;
  // The result dialog's text is the result.
  EXPECT_EQ(output, "Result: Export done\n");
  EXPECT_EQ(errors, "");
  EXPECT_GT(fs::file_size(container), 0u);
  EXPECT_NE(ReadAll("journal.txt").find("pick-menu-item \"EXPORT current Document\" command="), std::string::npos);

  output.clear();
  ASSERT_EQ(RunXthost(exportSample + " --quiet", output, &errors), 0) << errors;
  EXPECT_EQ(output, "");
  EXPECT_EQ(errors, "");

  fs::remove(container);
  output.clear();
  ASSERT_EQ(RunXthost(exportSample + " --verbose", output, &errors), 0) << errors;
  EXPECT_EQ(output, "Result: Export done\n");
  EXPECT_TRUE(errors.starts_with("xthost: no app/XTensions/durno.ini, the plug-ins' defaults apply\n")) << errors;
  EXPECT_NE(errors.find("Memory completely deallocated."), std::string::npos) << errors;
  EXPECT_NE(errors.find("Analyzing document [####################] 100%\n"), std::string::npos) << errors;
  EXPECT_TRUE(fs::exists(container));
}

// A failure exits 1 with its one line, also with --quiet; an item that is
// not there is named beside the items that are.
TEST(CommandLine, AFailureExitsOneWithItsLine) {
  if (!XthostBuilt()) GTEST_SKIP() << "needs the built xthost (run through ctest)";
  HostFixture fixture;
  std::string output;
  std::string errors;
  EXPECT_EQ(RunXthost("--app app --quiet --journal journal.txt --pick 'Export everything'", output, &errors), 1);
  EXPECT_EQ(output, "");
  EXPECT_EQ(errors,
            "xthost: no menu item \"Export everything\" (the menus hold \"Export current document\", \"Export to "
            "Morvane\", \"Import Morvane file\")\n");
  EXPECT_EQ(RunXthost("--app app --journal journal.txt --open missing.qxp", output, &errors), 1);
  EXPECT_TRUE(errors.starts_with("xthost: cannot open missing.qxp")) << errors;
  EXPECT_EQ(LineCount(errors), 1u) << errors;
}

}  // namespace
