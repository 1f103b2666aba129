// Conversion objects and their job folders: types, the folder's name, mode
// and base, jobs in the same second, links planted at the name, clearing, and
// the nodes' accounting.
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <regex>
#include <set>

#include "AllocationTracker.h"
#include "DN/Conversion.h"
#include "PluginOptions.h"
#include "platform/file_lock.h"
#include "platform/hooks.h"
#include "server_test_support.h"

namespace {

using server_test::LogCapture;
using server_test::ServerTest;

class JobFolderTest : public ServerTest {
 protected:
  JobFolderTest() {
    std::filesystem::create_directories(sandbox_.Native("C:\\tmp"));
    SetOption(PluginOptions::kTemporaryPath, "C:\\tmp");
    xtplatform::GetHooks().clock = [] { return xtplatform::LocalTime{2026, 7, 8, 9, 10, 11}; };
  }

  static unsigned Mode(const std::filesystem::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
  }

  ct_Connection conn_;
};

TEST_F(JobFolderTest, TypesAndExtensions) {
  for (int type = 0; type <= 8; ++type) {
    const ct_Conversion conversion(&conn_, type);
    EXPECT_EQ(conversion.GetConversionType(), type);
    EXPECT_EQ(conversion.IsOverset(), type == 2 || type == 5 || type == 8) << type;
  }
  const std::pair<const char*, ServerFileType> cases[] = {
      {".qxp", sft_HostDocument}, {".KVR", sft_Container}, {".Pdf", sft_Pdf}, {".jpg", sft_Jpeg}, {".log", sft_Log},
      {".coo", sft_Coordinates},  {".tgx", sft_Tgx},       {"pdf", sft_None}, {"", sft_None},     {".indd", sft_None},
      {".kvl", sft_None},         {".qxpx", sft_None},
  };
  for (const auto& [extension, type] : cases) {
    EXPECT_EQ(ct_ConversionBase::GetFileTypeByExtension(extension), type) << extension;
  }
  EXPECT_STREQ(ServerFileXtensions[sft_Container], ".kvr");
  EXPECT_STREQ(ServerDescriptionXtensions[sft_HostDocument], ".indd");
}

TEST_F(JobFolderTest, JobsInTheSameSecondGetFoldersOfTheirOwnOnlyTheirOwnerMayEnter) {
  const std::regex name("ORVA_20260708091011_[A-Z]{16}");
  std::set<std::string> names;
  for (int i = 0; i < 100; ++i) {
    // Each job's folder stays on disk after the job, as with "clearTempFiles"
    // off, so every later one must avoid it.
    auto job = std::make_unique<ct_Conversion>(&conn_, 3);
    ASSERT_TRUE(job->CreateTmpFolder());
    const std::string folder = job->TmpFolder()->GetName();
    EXPECT_TRUE(std::regex_match(folder, name)) << folder;
    EXPECT_EQ(job->TmpFolder()->GetPath(), "C:\\tmp\\" + folder);
    EXPECT_EQ(job->IncomingFolder()->GetPath(), "C:\\tmp\\" + folder + "\\incoming");
    EXPECT_EQ(Mode(sandbox_.Native(job->TmpFolder()->GetPath())), 0700u);
    EXPECT_EQ(Mode(sandbox_.Native(job->IncomingFolder()->GetPath())), 0700u);
    names.insert(folder);
  }
  EXPECT_EQ(names.size(), 100u);
}

TEST_F(JobFolderTest, ANameTakenAlreadyIsNeverUsedAndALinkNeverFollowed) {
  // The first two names drawn are all 'A's and all 'B's; both are planted.
  int draws = 0;
  xtplatform::GetHooks().random = [&draws] {
    return static_cast<std::uint32_t>(draws++ < 16 ? 0 : draws < 33 ? 1 : 2);
  };
  const std::string planted = "ORVA_20260708091011_" + std::string(16, 'A');
  const std::string plantedFolder = "ORVA_20260708091011_" + std::string(16, 'B');
  std::filesystem::create_directories(sandbox_.Native("C:\\elsewhere"));
  std::filesystem::create_directory_symlink(sandbox_.Native("C:\\elsewhere"), sandbox_.Native("C:\\tmp\\" + planted));
  std::filesystem::create_directories(sandbox_.Native("C:\\tmp\\" + plantedFolder));

  ct_Conversion job(&conn_, 1);
  ASSERT_TRUE(job.CreateTmpFolder());
  EXPECT_EQ(job.TmpFolder()->GetName(), "ORVA_20260708091011_" + std::string(16, 'C'));
  EXPECT_TRUE(std::filesystem::is_empty(sandbox_.Native("C:\\elsewhere")));
  EXPECT_TRUE(std::filesystem::is_empty(sandbox_.Native("C:\\tmp\\" + plantedFolder)));
  EXPECT_TRUE(std::filesystem::is_symlink(sandbox_.Native("C:\\tmp\\" + planted)));
}

TEST_F(JobFolderTest, TheBaseIsTheTemporaryPathOptionOrTheSystemsFolder) {
  {
    SetOption(PluginOptions::kTemporaryPath, "C:\\jobs\\");
    std::filesystem::create_directories(sandbox_.Native("C:\\jobs"));
    ct_Conversion job(&conn_, 3);
    ASSERT_TRUE(job.CreateTmpFolder());
    EXPECT_EQ(job.TmpFolder()->GetParentPath(), "C:\\jobs");
  }
  {
    SetOption(PluginOptions::kTemporaryPath, "");
    std::filesystem::create_directories(sandbox_.Native("C:\\system-tmp"));
    const char* previous = std::getenv("TMPDIR");
    const std::string saved = previous ? previous : "";
    setenv("TMPDIR", sandbox_.Native("C:\\system-tmp").c_str(), 1);
    ct_Conversion job(&conn_, 3);
    const bool made = job.CreateTmpFolder();
    previous ? setenv("TMPDIR", saved.c_str(), 1) : unsetenv("TMPDIR");
    ASSERT_TRUE(made);
    EXPECT_TRUE(std::filesystem::is_directory(sandbox_.Native("C:\\system-tmp") / job.TmpFolder()->GetName()));
  }
  // A base named from the root without a drive, as a Windows path or as the
  // system's own: the job folder, its lock and its incoming folder are made
  // inside it.
  const std::string native = sandbox_.Native("C:\\jobs").string();
  std::string rooted = native;
  for (char& c : rooted) c = c == '/' ? '\\' : c;
  for (const std::string& base : {rooted, native + "/"}) {
    SCOPED_TRACE(base);
    SetOption(PluginOptions::kTemporaryPath, base);
    ct_Conversion job(&conn_, 3);
    ASSERT_TRUE(job.CreateTmpFolder());
    EXPECT_EQ(job.TmpFolder()->GetParentPath(), "C:\\jobs");
    EXPECT_TRUE(std::filesystem::is_regular_file(sandbox_.Native(job.TmpFolder()->GetPath()) / "job.lock"));
    EXPECT_TRUE(std::filesystem::is_directory(sandbox_.Native(job.IncomingFolder()->GetPath())));
  }
  {
    // A base that is not there makes no folder.
    SetOption(PluginOptions::kTemporaryPath, "C:\\absent");
    ct_Conversion job(&conn_, 3);
    EXPECT_FALSE(job.CreateTmpFolder());
  }
}

TEST_F(JobFolderTest, ClearingRemovesTheTreeOnlyWhenTheOptionSaysSo) {
  ct_Conversion job(&conn_, 3);
  EXPECT_FALSE(job.ClearTempFolder());
  ASSERT_TRUE(job.CreateTmpFolder());
  const auto folder = sandbox_.Native(job.TmpFolder()->GetPath());

  SetOption(PluginOptions::kClearTempFiles, "False");
  EXPECT_FALSE(job.ClearTempFolder());
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  {
    // A second folder for the same object: the first one cannot go.
    LogCapture log;
    ASSERT_TRUE(job.CreateTmpFolder());
    EXPECT_TRUE(log.Has("Warning: unable to remove previous temporary folder!"));
    EXPECT_TRUE(std::filesystem::is_directory(folder));
  }
  SetOption(PluginOptions::kClearTempFiles, "True");
  const auto second = sandbox_.Native(job.TmpFolder()->GetPath());
  {
    LogCapture log;
    ASSERT_TRUE(job.CreateTmpFolder());
    EXPECT_FALSE(log.Has("Warning: unable to remove previous temporary folder!"));
    EXPECT_FALSE(std::filesystem::exists(second));
  }
  EXPECT_TRUE(job.ClearTempFolder());
  EXPECT_FALSE(std::filesystem::exists(sandbox_.Native(job.TmpFolder()->GetPath())));
  std::filesystem::remove_all(folder);
  EXPECT_TRUE(std::filesystem::is_empty(sandbox_.Native("C:\\tmp")));
}

// A job holds its folder's lock while it runs; a folder that stays after
// the job loses its lock file, so that it is never taken for an abandoned
// one. At a server's start the folders whose lock nobody holds go, and only
// those.
TEST_F(JobFolderTest, OnlyFoldersOfJobsThatNobodyRunsAreRemovedAtTheStart) {
  using Outcome = xtplatform::FileLock::Outcome;
  const auto tmp = sandbox_.Native("C:\\tmp");
  const auto plant = [&](const std::string& name, bool lock) {
    std::filesystem::create_directories(tmp / name / "incoming");
    sandbox_.WriteFile("C:\\tmp\\" + name + "\\incoming\\upload.qxp", "{}");
    if (lock) sandbox_.WriteFile("C:\\tmp\\" + name + "\\job.lock", "");
  };
  const std::string abandoned = "ORVA_20260101000000_ABANDONEDABANDON";
  const std::string unlocked = "ORVA_20260101000000_NOLOCKFILEXXXXXX";
  const std::string foreign = "ORVA_2026_NOT_A_JOB_FOLDER_NAMEXXXX";
  plant(abandoned, true);
  plant(unlocked, false);
  plant(foreign, true);

  ct_Conversion running(&conn_, 3);
  ASSERT_TRUE(running.CreateTmpFolder());
  const std::string runningLock = running.TmpFolder()->GetPath() + "\\job.lock";
  xtplatform::FileLock probe;
  EXPECT_EQ(probe.Take(runningLock, false), Outcome::HeldElsewhere);

  SetOption(PluginOptions::kClearTempFiles, "False");
  EXPECT_EQ(ct_ConversionBase::RemoveAbandonedJobFolders(), 0);
  EXPECT_TRUE(std::filesystem::exists(tmp / abandoned));
  SetOption(PluginOptions::kClearTempFiles, "True");
  {
    LogCapture log;
    EXPECT_EQ(ct_ConversionBase::RemoveAbandonedJobFolders(), 1);
    EXPECT_TRUE(log.Has("Removed the job folder of a server that ended without tidying up: C:\\tmp\\" + abandoned));
  }
  EXPECT_FALSE(std::filesystem::exists(tmp / abandoned));
  for (const std::string& kept : {unlocked, foreign, running.TmpFolder()->GetName()}) {
    EXPECT_TRUE(std::filesystem::exists(tmp / kept)) << kept;
  }

  // The job ends and its folder stays (the option off): no lock file is left.
  SetOption(PluginOptions::kClearTempFiles, "False");
  const auto runningFolder = sandbox_.Native(running.TmpFolder()->GetPath());
  {
    std::optional<ct_Conversion> kept(std::in_place, &conn_, 3);
    ASSERT_TRUE(kept->CreateTmpFolder());
    const auto keptFolder = sandbox_.Native(kept->TmpFolder()->GetPath());
    EXPECT_TRUE(std::filesystem::exists(keptFolder / "job.lock"));
    kept.reset();
    EXPECT_TRUE(std::filesystem::is_directory(keptFolder));
    EXPECT_FALSE(std::filesystem::exists(keptFolder / "job.lock"));
  }
  // With the option on the job's folder goes whole, its lock file too.
  SetOption(PluginOptions::kClearTempFiles, "True");
  EXPECT_TRUE(running.ClearTempFolder());
  EXPECT_FALSE(std::filesystem::exists(runningFolder));
  EXPECT_EQ(probe.Take(runningLock, false), Outcome::Missing);
}

TEST_F(JobFolderTest, FoldersThatCannotBeMadeFailTheJobFolder) {
  xtplatform::GetHooks().FailNext(xtplatform::FileOp::CreateDirectory, 1, ERROR_ACCESS_DENIED);
  ct_Conversion job(&conn_, 3);
  EXPECT_FALSE(job.CreateTmpFolder());
  EXPECT_EQ(job.TmpFolder(), nullptr);
  ct_Conversion other(&conn_, 3);
  xtplatform::GetHooks().random = [] { return 0u; };
  std::filesystem::create_directories(sandbox_.Native("C:\\tmp\\ORVA_20260708091011_AAAAAAAAAAAAAAAA\\incoming"));
  // Every name drawn is taken: after a few tries the job gives up.
  EXPECT_FALSE(other.CreateTmpFolder());
}

TEST_F(JobFolderTest, NodesAreAccountedForAndReleasedWithTheObject) {
  {
    LogCapture log;
    { ct_Conversion idle(&conn_, 0); }
    EXPECT_EQ(log.Text(), "");
  }
  const auto live = [](const char* label) {
    const std::string report = AllocationTracker::Instance().Report();
    return report.find(label) != std::string::npos;
  };
  std::string path;
  {
    ct_Conversion job(&conn_, 3);
    ASSERT_TRUE(job.CreateTmpFolder());
    path = job.TmpFolder()->GetPath();
    EXPECT_TRUE(live("t_Folder: ConversionBase["));
  }
  EXPECT_FALSE(live("t_Folder: ConversionBase["));
  // Releasing the object leaves the disk alone.
  EXPECT_TRUE(std::filesystem::is_directory(sandbox_.Native(path)));
}

}  // namespace
