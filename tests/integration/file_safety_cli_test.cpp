// The user's files through xthost's command line: relative paths land
// where the shell means them, an import never writes over the project it
// came from unless told to, and a run on a full disk leaves every older
// result as it was and says why it failed.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>

#include "host_fixture.h"
#include "platform/paths.h"
#include "project_json.h"

namespace {

using integration::Count;
using integration::HostFixture;
using integration::ReadAll;
namespace fs = std::filesystem;

constexpr char kSample[] = DURNO_SAMPLES_DIR "/two-layouts.qxp";

bool Built() { return std::getenv("DURNO_BUILD_DIR") != nullptr; }

// The command that runs xthost in `folder`.
std::string In(const fs::path& folder) { return "cd '" + folder.string() + "' && "; }

// Every file below the folder, as "sub/name".
std::set<std::string> Tree(const fs::path& folder) {
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) files.insert(fs::relative(entry.path(), folder).generic_string());
  }
  return files;
}

// xthost in `folder` (the report log goes there): its exit status, with
// standard error in `errors`.
int Xthost(const HostFixture& fixture, const fs::path& folder, const std::string& arguments, std::string& errors) {
  std::string output;
  const std::string command = "--app '" + fixture.AppFolder().string() + "' " + arguments;
  const char* const build = std::getenv("DURNO_BUILD_DIR");
  const fs::path errorFile = fixture.sandbox().Root() / "errors.txt";
  const std::string line = In(folder) + "'" + build + "/bin/xthost' " + command + " >/dev/null 2>'" +
                           errorFile.string() + "'";
  const int status = std::system(line.c_str());
  errors = ReadAll(errorFile);
  fs::remove(errorFile);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(FileSafetyCommandLine, RelativePathsAreTakenFromTheCurrentFolder) {
  if (!Built()) GTEST_SKIP() << "needs the built xthost (run through ctest)";
  HostFixture fixture;
  const fs::path work = fixture.sandbox().Root() / "work";
  fs::create_directories(work / "relsrc");
  const std::string name = "rel-" + std::to_string(::getpid());
  fs::copy_file(kSample, work / "relsrc" / (name + ".qxp"));
  std::string errors;
  // A target folder that does not exist yet is made below the current one.
  EXPECT_EQ(Xthost(fixture, work, "--batch export --source relsrc --target newrelout", errors), 0) << errors;
  EXPECT_NE(errors.find("batch export: 1 of 1 files converted"), std::string::npos) << errors;
  EXPECT_TRUE(fs::exists(work / "newrelout" / (name + ".kvr")));
  EXPECT_FALSE(fs::exists("/" + name + ".kvr"));
  // Files named to a single export, the same.
  EXPECT_EQ(Xthost(fixture, work,
                   "--open relsrc/" + name + ".qxp --file single.kvr --pick 'Export current document'", errors),
            0)
      << errors;
  EXPECT_EQ(ReadAll(work / "single.kvr").substr(0, 4), std::string("\xD0\xCF\x11\xE0", 4));
  EXPECT_FALSE(fs::exists("/single.kvr"));
}

TEST(FileSafetyCommandLine, AnImportWritesOverAnExistingProjectOnlyWhenToldTo) {
  if (!Built()) GTEST_SKIP() << "needs the built xthost (run through ctest)";
  HostFixture fixture;
  const fs::path work = fixture.sandbox().Root() / "work";
  fs::create_directories(work);
  fs::copy_file(kSample, work / "two-layouts.qxp");
  std::string errors;
  ASSERT_EQ(Xthost(fixture, work,
                   "--open two-layouts.qxp --file two-layouts.kvr --pick 'Export current document'", errors),
            0)
      << errors;
  const std::string source = ReadAll(work / "two-layouts.qxp");

  // The import's own default name is the project it came from: a new name
  // beside it takes the result.
  EXPECT_EQ(Xthost(fixture, work, "--file two-layouts.kvr --pick 'Import Morvane file'", errors), 0) << errors;
  EXPECT_EQ(ReadAll(work / "two-layouts.qxp"), source);
  EXPECT_EQ(ReadAll(work / "two-layouts-1.qxp").substr(0, 1), "{");
  // Named, the project is replaced by the complete import, and nothing
  // kept aside stays.
  EXPECT_EQ(Xthost(fixture, work, "--file two-layouts.kvr --file two-layouts.qxp --pick 'Import Morvane file'", errors),
            0)
      << errors;
  EXPECT_EQ(ReadAll(work / "two-layouts.qxp"), ReadAll(work / "two-layouts-1.qxp"));
  EXPECT_EQ(Tree(work), (std::set<std::string>{"DurnoLogfile.txt", "two-layouts.kvr", "two-layouts.qxp",
                                               "two-layouts-1.qxp"}));
}

// A small file system of its own, where the machine lets the test mount one.
class SmallDisk {
 public:
  SmallDisk(const fs::path& folder, const char* size) : folder_(folder) {
    fs::create_directories(folder);
    mounted_ = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()) == 0;
  }
  // From now on nothing can be written there.
  bool MakeReadOnly() const {
    return mounted_ && ::mount(nullptr, folder_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }
  ~SmallDisk() {
    if (mounted_) ::umount(folder_.c_str());
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool Mounted() const { return mounted_; }

 private:
  fs::path folder_;
  bool mounted_ = false;
};

TEST(FileSafetyCommandLine, ABatchRunOnAFullDiskLeavesTheOlderResultsAndSaysWhy) {
  if (!Built()) GTEST_SKIP() << "needs the built xthost (run through ctest)";
  HostFixture fixture;
  const fs::path work = fixture.sandbox().Root() / "work";
  fs::create_directories(work / "src");
  fs::copy_file(kSample, work / "src" / "a.qxp");
  std::string errors;
  // The older results: a whole run's containers.
  ASSERT_EQ(Xthost(fixture, work, "--batch export --source src --target old", errors), 0) << errors;
  const std::string older = ReadAll(work / "old" / "a.kvr");

  // Room for the older container, not for a second one beside it.
  const SmallDisk disk(work / "full", "36k");
  if (!disk.Mounted()) GTEST_SKIP() << "no small file system can be mounted here (the fault tests cover it)";
  fs::copy_file(work / "old" / "a.kvr", work / "full" / "a.kvr");
  EXPECT_EQ(Xthost(fixture, work, "--batch export --source src --target full", errors), 1) << errors;
  EXPECT_EQ(ReadAll(work / "full" / "a.kvr"), older);
  EXPECT_EQ(Tree(work / "full"), std::set<std::string>{"a.kvr"});
  EXPECT_NE(errors.find("batch export: 0 of 1 files converted; not converted: " +
                        xtplatform::ToWindowsPath((work / "src" / "a.qxp").string())),
            std::string::npos)
      << errors;
}

// Every file below `folder` with its bytes.
std::map<std::string, std::string> Contents(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const std::string& name : Tree(folder)) files[name] = ReadAll(folder / name);
  return files;
}

TEST(FileSafetyCommandLine, AFailedOperationExitsNonZeroWithOneLineNamingItsFileAndCause) {
  if (!Built()) GTEST_SKIP() << "needs the built xthost (run through ctest)";
  HostFixture fixture;
  const fs::path work = fixture.sandbox().Root() / "work";
  fs::create_directories(work);
  fs::copy_file(kSample, work / "a.qxp");
  std::string errors;
  ASSERT_EQ(Xthost(fixture, work, "--open a.qxp --file a.kvr --pick 'Export current document'", errors), 0) << errors;
  const std::string container = ReadAll(work / "a.kvr");
  std::ofstream(work / "truncated.kvr", std::ios::binary) << container.substr(0, 3000);
  std::ofstream(work / "zipped.kvr", std::ios::binary) << "PK\x03\x04 not a container";
  std::ofstream(work / "note.txt") << "a file to store";
  const bool gsf = std::system(("cd '" + work.string() + "' && gsf createole foreign.kvr note.txt >/dev/null 2>&1").c_str()) == 0;

  // Room for the project copy and a little more, not for a container.
  const SmallDisk full(work / "full", "16k");
  const SmallDisk readOnly(work / "ro", "16k");
  const bool disks = full.Mounted() && readOnly.MakeReadOnly();
  if (disks) std::ofstream(work / "full" / "filler", std::ios::binary) << std::string(12 * 1024, 'x');
  const std::string longName = std::string(300, 'n');

  std::ofstream(work / "large.qxp", std::ios::binary) << testing_support::PagesProjectJson(2001);
  const std::string large = xtplatform::ToWindowsPath((work / "large.qxp").string());
  const std::string cannotOpen =
      "cannot be opened as a project (more pages than the host can open: at most 2000 in a layout, 32 on a spread)";
  const std::string tooLarge = "xthost: Export to Morvane: " + large + ": " + cannotOpen + "\n";
  const std::string exportChosen = " --pick 'Export to Morvane'";
  const std::string import = " --pick 'Import Morvane file'";
  const std::string exportItem = " --pick 'Export current document'";
  const struct {
    const char* name;
    std::string arguments;
    std::string line;  // what standard error must hold
    bool needsDisks = false;
    bool needsGsf = false;
  } cases[] = {
      {"a missing container", "--file missing.kvr --file out.qxp" + import,
       "xthost: Import Morvane file: " + xtplatform::ToWindowsPath((work / "missing.kvr").string()) + ": no such file\n"},
      {"a truncated container", "--file truncated.kvr --file out.qxp" + import,
       "xthost: Import Morvane file: " + xtplatform::ToWindowsPath((work / "truncated.kvr").string()) +
           ": not a container (another kind of file, or damaged)\n"},
      {"a zip file", "--file zipped.kvr --file out.qxp" + import,
       "xthost: Import Morvane file: " + xtplatform::ToWindowsPath((work / "zipped.kvr").string()) +
           ": not a container (another kind of file, or damaged)\n"},
      {"a compound file of another kind", "--file foreign.kvr --file out.qxp" + import,
       "xthost: Import Morvane file: " + xtplatform::ToWindowsPath((work / "foreign.kvr").string()) +
           ": not a container (another kind of file, or damaged)\n",
       false, true},
      {"an over-long path", "--open a.qxp --file '" + longName + "/a.kvr'" + exportItem,
       "xthost: Export current document: " + xtplatform::ToWindowsPath((work / longName / "a.kvr").string()) +
           ": name too long\n"},
      {"a read-only folder", "--open a.qxp --file ro/a.kvr" + exportItem,
       "xthost: Export current document: " + xtplatform::ToWindowsPath((work / "ro" / "a.kvr").string()) +
           ": permission denied\n",
       true},
      {"a full disk", "--open a.qxp --file full/a.kvr" + exportItem,
       "xthost: Export current document: " + xtplatform::ToWindowsPath((work / "full" / "a.kvr").string()) +
           ": disk full\n",
       true},
      // A project the host refuses to open: with another in front, that
      // one is not exported in its place.
      {"a project beyond the host's page limit", "--file large.qxp --file large.kvr" + exportChosen, tooLarge},
      {"a project beyond the page limit, another in front", "--open a.qxp --file large.qxp --file large.kvr" + exportChosen,
       tooLarge},
      {"a batch export of a project beyond the page limit", "--batch export --source large.qxp --target out",
       "xthost: batch export: 0 of 1 files converted; not converted: " + large + " (" + cannotOpen + ": " + large +
           ") (see DurnoLogfile.txt)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if ((c.needsDisks && !disks) || (c.needsGsf && !gsf)) continue;
    const auto before = Contents(work);
    EXPECT_EQ(Xthost(fixture, work, c.arguments, errors), 1);
    EXPECT_NE(errors.find(c.line), std::string::npos) << errors;
    EXPECT_EQ(Count(errors, "xthost: "), 1u) << errors;
    // Nothing that was there changed, and nothing was left behind.
    auto after = Contents(work);
    after.erase("DurnoLogfile.txt");
    auto expected = before;
    expected.erase("DurnoLogfile.txt");
    EXPECT_EQ(after, expected);
  }
}

TEST(FileSafetyCommandLine, TheBatchSummaryCountsThisRunsFiles) {
  if (!Built()) GTEST_SKIP() << "needs the built xthost (run through ctest)";
  HostFixture fixture;
  const fs::path work = fixture.sandbox().Root() / "work";
  fs::create_directories(work / "src");
  for (const char* name : {"a.qxp", "b.qxp", "c.qxp"}) fs::copy_file(kSample, work / "src" / name);
  std::string errors;
  // Containers and PDF files of three projects: three files, not six.
  EXPECT_EQ(Xthost(fixture, work, "--batch export --source src --target out --pdf-dir pdf", errors), 0) << errors;
  EXPECT_NE(errors.find("xthost: batch export: 3 of 3 files converted\n"), std::string::npos) << errors;

  // In a folder where the report log cannot be written, an older log there
  // would be read as this run's: the run is refused before anything is done.
  const SmallDisk readOnly(work / "ro", "64k");
  if (!readOnly.Mounted()) GTEST_SKIP() << "no small file system can be mounted here";
  std::ofstream(work / "ro" / "DurnoLogfile.txt") << "       1.) C:\\old.qxp\nC:\\old.qxp not converted!\n";
  ASSERT_TRUE(readOnly.MakeReadOnly());
  const std::string stale = ReadAll(work / "ro" / "DurnoLogfile.txt");
  EXPECT_EQ(Xthost(fixture, work / "ro", "--batch export --source ../src --target ../again", errors), 1) << errors;
  EXPECT_NE(errors.find("xthost: the report log DurnoLogfile.txt cannot be written in " + (work / "ro").string() +
                        ": permission denied"),
            std::string::npos)
      << errors;
  EXPECT_FALSE(fs::exists(work / "again"));
  EXPECT_EQ(ReadAll(work / "ro" / "DurnoLogfile.txt"), stale);
}

// xthost started in `folder` without waiting for it; its standard error goes
// to `errors`. The process id, or 0.
pid_t Start(const HostFixture& fixture, const fs::path& folder, const std::string& arguments, const fs::path& errors) {
  const std::string line = In(folder) + "exec '" + std::getenv("DURNO_BUILD_DIR") + "/bin/xthost' --app '" +
                           fixture.AppFolder().string() + "' " + arguments + " >/dev/null 2>'" + errors.string() + "'";
  const char* const argv[] = {"sh", "-c", line.c_str(), nullptr};
  pid_t pid = 0;
  return ::posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char* const*>(argv), environ) == 0 ? pid : 0;
}

// Waits for the process: its exit status, or -1 when a signal ended it.
int Finish(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -2;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Polls `ready` every few milliseconds for at most a minute.
template <typename Ready>
bool Eventually(Ready ready) {
  for (int i = 0; i < 12000; ++i) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

TEST(FileSafetyCommandLine, AnInterruptedRunStopsAfterTheFileInHandAndItsOrderRunsOnlyWhenResumed) {
  if (!Built()) GTEST_SKIP() << "needs the built xthost (run through ctest)";
  HostFixture fixture;
  const fs::path work = fixture.sandbox().Root() / "work";
  fs::create_directories(work / "src");
  constexpr int kFiles = 6;
  for (int i = 0; i < kFiles; ++i) fs::copy_file(kSample, work / "src" / ("p" + std::to_string(i) + ".qxp"));
  const fs::path errorFile = fixture.sandbox().Root() / "errors.txt";
  const fs::path record = fixture.AppFolder() / "XTensions" / "DurnoBatch.interrupted.ini";

  // Stopped once its first container stands: the file in hand is finished,
  // the rest left alone, and every result there is whole.
  const pid_t batch = Start(fixture, work, "--batch export --source src --target out", errorFile);
  ASSERT_NE(batch, 0);
  const bool started = Eventually([&] { return fs::exists(work / "out" / "p0.kvr"); });
  ::kill(batch, SIGINT);
  ASSERT_TRUE(started);
  EXPECT_EQ(Finish(batch), 130);
  std::string errors = ReadAll(errorFile);
  const std::set<std::string> made = Tree(work / "out");
  EXPECT_GE(made.size(), 1u);
  EXPECT_LT(made.size(), static_cast<std::size_t>(kFiles)) << "the run ended before the signal came";
  for (const std::string& name : made) {
    EXPECT_TRUE(name.ends_with(".kvr")) << name;
    EXPECT_EQ(ReadAll(work / "out" / name).substr(0, 4), std::string("\xD0\xCF\x11\xE0", 4)) << name;
  }
  EXPECT_NE(errors.find("xthost: batch export interrupted by SIGINT: " + std::to_string(made.size()) + " of " +
                        std::to_string(kFiles) + " files converted; the order waits in " + record.string() +
                        " (--batch resume runs it again)\n"),
            std::string::npos)
      << errors;
  EXPECT_EQ(Tree(work / "src").size(), static_cast<std::size_t>(kFiles));
  EXPECT_TRUE(fs::exists(record));

  // The next start says so and leaves it; a new order is refused meanwhile.
  EXPECT_EQ(Xthost(fixture, work, "--idle 2", errors), 0) << errors;
  EXPECT_NE(errors.find("xthost: a batch export interrupted after " + std::to_string(made.size()) + " of " +
                        std::to_string(kFiles) + " files waits in " + record.string() +
                        ": --batch resume runs it again (or remove the file)\n"),
            std::string::npos)
      << errors;
  EXPECT_EQ(Tree(work / "out"), made);
  EXPECT_EQ(Xthost(fixture, work, "--batch export --source src --target other", errors), 1);
  EXPECT_NE(errors.find("an interrupted batch order waits in " + record.string()), std::string::npos) << errors;
  EXPECT_FALSE(fs::exists(work / "other"));

  // Asked for, it runs to its end and waits no more.
  EXPECT_EQ(Xthost(fixture, work, "--batch resume", errors), 0) << errors;
  EXPECT_NE(errors.find("xthost: batch export: 6 of 6 files converted\n"), std::string::npos) << errors;
  EXPECT_EQ(Tree(work / "out").size(), static_cast<std::size_t>(kFiles));
  EXPECT_FALSE(fs::exists(record));

  // Any other run stops at SIGTERM between its steps, with the shell's status.
  fs::remove(work / "DurnoLogfile.txt");
  const pid_t idle = Start(fixture, work, "--until-quit", errorFile);
  ASSERT_NE(idle, 0);
  // The report log is new once the plug-in loaded, after the host began to
  // catch the signal.
  ASSERT_TRUE(Eventually([&] { return fs::exists(work / "DurnoLogfile.txt"); }));
  ::kill(idle, SIGTERM);
  EXPECT_EQ(Finish(idle), 143);
  EXPECT_EQ(ReadAll(errorFile), "xthost: interrupted by SIGTERM\n");
}

}  // namespace
