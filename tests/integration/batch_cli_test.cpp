// Unattended batch runs from the host's command line: an order given as
// options becomes the batch settings file the plug-in runs on idle; the
// exit status and the summary line say whether every file was converted.
// With the batch-run marker created by a controller, the host that claims it
// runs the order and deletes the marker; a second host started at the same
// time on the same order leaves it alone.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>

#include "host_fixture.h"
#include "platform/win_registry.h"

namespace {

using integration::Count;
using integration::HostFixture;
using integration::ReadAll;
using integration::RunXthost;
namespace fs = std::filesystem;

constexpr char kMarkerKey[] = "SOFTWARE\\ORVA\\Durno 50 Batch Mode";
constexpr char kProject[] = DURNO_FIXTURES_DIR "/coordinates.qxp";

bool MarkerExists() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kMarkerKey, 0, KEY_READ, &key) != 0) return false;
  RegCloseKey(key);
  return true;
}

void Projects(const HostFixture& fixture, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    const fs::path to = fixture.sandbox().Native("C:\\src\\" + name);
    fs::create_directories(to.parent_path());
    fs::copy_file(kProject, to);
  }
}

// Every file below a folder with its bytes (a link with its target).
std::map<std::string, std::string> FilesBelow(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const fs::path path = entry.path();
    files[fs::relative(path, folder).string()] = entry.is_symlink()        ? "-> " + fs::read_symlink(path).string()
                                                 : entry.is_regular_file() ? ReadAll(path)
                                                                           : "<folder>";
  }
  return files;
}

TEST(BatchCommandLine, AnExportThenAnImportOrderedByOptions) {
  if (!std::getenv("DURNO_BUILD_DIR")) GTEST_SKIP() << "needs the built xthost (run through ctest)";
  HostFixture fixture;
  Projects(fixture, {"a.qxp", "sub/b.qxp"});
  std::string output;
  ASSERT_EQ(RunXthost(std::string("--create-key '") + kMarkerKey + "'", output), 0) << output;
  // The run's order goes to a temporary folder of its own, and goes.
  const fs::path temporary = fixture.sandbox().Root() / "tmp";
  fs::create_directories(temporary);
  const integration::ScopedEnv temporaryFolder("TMPDIR", temporary.string());
  const auto appFolder = FilesBelow(fixture.AppFolder());

  std::string errors;
  output.clear();
  const int exported =
      RunXthost("--app app --journal - --batch export --source 'C:\\src' --target 'C:\\out' --recursive -v", output,
                &errors);
  EXPECT_EQ(exported, 0) << errors;
  EXPECT_NE(errors.find("xthost: batch export: 2 of 2 files converted\n"), std::string::npos) << errors;
  // The progress window, one line per step off a terminal when asked for.
  EXPECT_NE(errors.find("Export to Morvane -> analysing file 2 of 2 [####################] 100%\n"),
            std::string::npos)
      << errors;
  EXPECT_TRUE(fs::exists(fixture.sandbox().Native("C:\\out\\sub\\b.kvr")));
  // The host claimed the marker, ran the order, deleted the marker and quit.
  EXPECT_EQ(Count(output, "quit-requested"), 1u);
  EXPECT_FALSE(MarkerExists());
  // The application folder is as it was (it had no durno.ini), and the
  // order and its archived copy are gone.
  EXPECT_EQ(FilesBelow(fixture.AppFolder()), appFolder);
  EXPECT_TRUE(fs::is_empty(temporary));

  // With options of the user's own, durno.ini comes back byte for byte.
  const std::string options = "; the user's own\r\n[Options]\r\nrecursiveDirScan=False\r\n[Path]\r\nLogPath=C:\\logs\r\n";
  fixture.WriteOptions(options);
  output.clear();
  const int imported = RunXthost("--app app --batch import --source 'C:\\out' --target 'C:\\back' --recursive",
                                 output, &errors);
  EXPECT_EQ(imported, 0) << errors;
  // Off a terminal nothing but the summary, unless asked for more.
  EXPECT_EQ(errors, "xthost: batch import: 2 of 2 files converted\n");
  EXPECT_TRUE(fs::exists(fixture.sandbox().Native("C:\\back\\sub\\b.qxp")));
  EXPECT_EQ(fixture.Options(), options);
  EXPECT_EQ(FilesBelow(fixture.AppFolder() / "XTensions").size(), 2u);
  EXPECT_TRUE(fs::is_empty(temporary));
}

// A durno.ini that names the order of a run still going is left to it; one
// whose run's folder is gone (the run was killed) loses that line.
TEST(BatchCommandLine, AnotherRunsOrderIsLeftAloneAndAStaleOneDropped) {
  if (!std::getenv("DURNO_BUILD_DIR")) GTEST_SKIP() << "needs the built xthost (run through ctest)";
  HostFixture fixture;
  Projects(fixture, {"a.qxp"});
  const fs::path temporary = fixture.sandbox().Root() / "tmp";
  fs::create_directories(temporary / "xthost-batch-Running");
  const integration::ScopedEnv temporaryFolder("TMPDIR", temporary.string());
  const std::string running = "[Path]\r\nBatchFilePath=C:\\tmp\\xthost-batch-Running\\order.ini\r\n";
  fixture.WriteOptions(running);
  std::string output;
  std::string errors;
  EXPECT_EQ(RunXthost("--app app --batch export --source 'C:\\src' --target 'C:\\out'", output, &errors), 1);
  EXPECT_EQ(errors, "xthost: another batch run is using app (durno.ini names its order "
                    "C:\\tmp\\xthost-batch-Running\\order.ini)\n");
  EXPECT_EQ(fixture.Options(), running);
  EXPECT_FALSE(fs::exists(fixture.sandbox().Native("C:\\out\\a.kvr")));

  fs::remove(temporary / "xthost-batch-Running");
  fixture.WriteOptions("[Options]\r\n" + running);
  EXPECT_EQ(RunXthost("--app app --batch export --source 'C:\\src' --target 'C:\\out'", output, &errors), 0) << errors;
  EXPECT_TRUE(fs::exists(fixture.sandbox().Native("C:\\out\\a.kvr")));
  EXPECT_EQ(fixture.Options(), "[Options]\r\n[Path]\r\n");
  EXPECT_TRUE(fs::is_empty(temporary));
}

TEST(BatchCommandLine, ARunThatLeavesFilesUnconvertedFailsAndNamesThemWithTheirCauses) {
  if (!std::getenv("DURNO_BUILD_DIR")) GTEST_SKIP() << "needs the built xthost (run through ctest)";
  HostFixture fixture;
  Projects(fixture, {"a.qxp"});
  fixture.sandbox().WriteFile("C:\\src\\broken.qxp", "{ a damaged project");
  fixture.sandbox().WriteFile("C:\\src\\notes.txt", "not a project");
  std::string output;
  std::string errors;
  EXPECT_EQ(RunXthost("--app app --batch export --source 'C:\\src' --target 'C:\\out'", output, &errors), 1);
  // A file that is no project is skipped with a line of its own; a damaged
  // one fails the run, with its cause.
  EXPECT_NE(errors.find("xthost: batch export: skipped C:\\src\\notes.txt: not a project\n"), std::string::npos)
      << errors;
  EXPECT_NE(errors.find("xthost: batch export: 1 of 2 files converted; not converted: C:\\src\\broken.qxp (cannot "
                        "be opened as a project (input/output error): C:\\src\\broken.qxp) (see DurnoLogfile.txt)\n"),
            std::string::npos)
      << errors;

  // A folder without containers: nothing was imported, and the run says so.
  fs::create_directories(fixture.sandbox().Native("C:\\empty"));
  EXPECT_EQ(RunXthost("--app app --batch import --source 'C:\\empty' --target 'C:\\back'", output, &errors), 1);
  EXPECT_NE(errors.find("xthost: batch import: no containers (.kvr) to import in C:\\empty\n"), std::string::npos)
      << errors;

  // Orders that cannot run are refused before any plug-in loads.
  const struct {
    const char* arguments;
    const char* error;
  } refused[] = {
      {"--app app --batch export --source 'C:\\missing' --target 'C:\\out'",
       "xthost: the batch source C:\\missing does not exist\n"},
      {"--app app --batch import --source 'C:\\out'", "xthost: --batch import needs --target\n"},
      {"--app app --source 'C:\\src'", "xthost: --source, --target, --pdf-dir and --recursive belong to --batch\n"},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.arguments);
    output.clear();
    EXPECT_NE(RunXthost(r.arguments, output, &errors), 0);
    EXPECT_EQ(errors, r.error);
    EXPECT_EQ(output, "");
  }
}

// Runs xthost in the background in `folder` (its own report log there).
std::string Background(const fs::path& folder, const std::string& arguments) {
  fs::create_directories(folder);
  return "(cd '" + folder.string() + "' && '" + std::getenv("DURNO_BUILD_DIR") + "/bin/xthost' --journal - " + arguments +
         " >journal.txt 2>errors.txt; echo $? >status.txt) &";
}

TEST(BatchCommandLine, OfTwoHostsStartedOnOneOrderOnlyTheMarkerHolderRunsIt) {
  if (!std::getenv("DURNO_BUILD_DIR")) GTEST_SKIP() << "needs the built xthost (run through ctest)";
  HostFixture fixture;
  Projects(fixture, {"a.qxp", "b.qxp"});
  std::string output;
  ASSERT_EQ(RunXthost(std::string("--create-key '") + kMarkerKey + "'", output), 0) << output;
  fixture.sandbox().WriteFile("C:\\batch\\order.ini",
                              "[General]\nMode=Export\nWaitOnIdle=False\n[Path]\nSource=C:\\src\nTarget=C:\\out\n"
                              "[Status]\nActive=True\n");
  fixture.WriteOptions("[Path]\nBatchFilePath=C:\\batch\\order.ini\n");
  const fs::path app = fixture.AppFolder();
  const fs::path one = fixture.sandbox().Root() / "one";
  const fs::path two = fixture.sandbox().Root() / "two";
  // Bounded idle calls: a host that finds no order never quits on its own.
  const std::string both = Background(one, "--app '" + app.string() + "' --idle 50") +
                           Background(two, "--app '" + app.string() + "' --idle 50") + " wait";
  ASSERT_EQ(std::system(both.c_str()), 0);

  const std::string logs[] = {ReadAll(one / "DurnoLogfile.txt"), ReadAll(two / "DurnoLogfile.txt")};
  int ran = 0;
  for (const std::string& log : logs) {
    if (Count(log, "##### 2 of 2 files converted #####") == 1) ++ran;
  }
  EXPECT_EQ(ran, 1) << logs[0] << "\n----\n" << logs[1];
  EXPECT_EQ(Count(logs[0] + logs[1], "IMPORT/EXPORT-FILES"), 1u);
  for (const fs::path& folder : {one, two}) {
    EXPECT_EQ(ReadAll(folder / "status.txt"), "0\n") << ReadAll(folder / "errors.txt");
    // The holder quits after its run. The other quits when it found the
    // order left to the holder; started late, it finds none and idles on.
    const std::string log = ReadAll(folder / "DurnoLogfile.txt");
    if (Count(log, "IMPORT/EXPORT-FILES") == 1 || Count(log, "Batch order left to the instance") == 1) {
      EXPECT_EQ(Count(ReadAll(folder / "journal.txt"), "quit-requested"), 1u);
    }
  }
  EXPECT_TRUE(fs::exists(fixture.sandbox().Native("C:\\out\\b.kvr")));
  EXPECT_FALSE(fs::exists(fixture.sandbox().Native("C:\\batch\\order.ini")));
  EXPECT_FALSE(MarkerExists());
}

}  // namespace
