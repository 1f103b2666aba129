// The user's files through xthost's command line: relative paths land
// where the shell means them, an import never writes over the project it
// came from unless told to, and a run on a full disk leaves every older
// result as it was and says why it failed.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "host_fixture.h"
#include "platform/paths.h"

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
  const fs::path errorFile = folder / "errors.txt";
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

}  // namespace
