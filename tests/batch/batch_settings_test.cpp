/*
 * Tests the BatchSettings singleton against order files written into a sandbox. UseBatchFile
 * points the plug-in options at the order file, and each test then rewrites that file and calls
 * Load again. The tests check validity, running state, stored values, the comments written with
 * keys and the archive made at the end of a run. Order builds a complete order file from its
 * fields with WaitOnIdle off, while hooks supply a fixed clock, recorded sleeps and injected
 * delete failures.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "BatchSettings.h"
#include "PluginOptions.h"
#include "platform/hooks.h"
#include "sandbox.h"

namespace {

using testing_support::Sandbox;

// Writes durno.ini naming the batch file and loads it as the plug-in's options.
void UseBatchFile(const Sandbox& box, const std::string& batchPath) {
  box.WriteFile("C:\\XTensions\\durno.ini", "[Path]\nBatchFilePath=" + batchPath + "\n");
  ASSERT_TRUE(GlobalPluginOptions().Load("C:\\XTensions\\durno.ini"));
}

std::string Order(const std::string& mode, const std::string& source, const std::string& target,
                  const std::string& pdf, const std::string& active = "False") {
  return "[General]\nMode=" + mode + "\nWaitOnIdle=False\n[Path]\nSource=" + source + "\nTarget=" + target +
         "\nPdfDir=" + pdf + "\n[Status]\nActive=" + active + "\n";
}

TEST(BatchSettings, ValidityByModeAndPaths) {
  Sandbox box;
  UseBatchFile(box, "C:\\batch\\order.ini");
  // Export needs a source and either a target or a PDF folder. Import needs a source and a target,
  // and a PDF folder cannot replace the target. A target of a single blank counts as empty, and
  // Done and None are valid without any paths but never running.
  const struct {
    std::string file;
    bool valid;
    bool running;
  } cases[] = {
      {Order("Export", "C:\\in", "", "C:\\pdf"), true, true},
      {Order("Export", "C:\\in", "C:\\out", ""), true, true},
      {Order("Export", "C:\\in", "", ""), false, false},
      {Order("Export", "", "C:\\out", ""), false, false},
      {Order("Import", "C:\\in", "", "C:\\pdf"), false, false},
      {Order("Import", "C:\\in", "C:\\out", ""), true, true},
      {Order("Import", "C:\\in", " ", ""), false, false},
      {Order("Done", "", "", ""), true, false},
      {Order("None", "", "", ""), true, false},
      {Order("export", "C:\\in", "C:\\out", ""), true, false},  // mode names are exact
  };
  for (const auto& c : cases) {
    box.WriteFile("C:\\batch\\order.ini", c.file);
    // The same instance is reloaded for every case, so each Load must replace the previous case's
    // values completely.
    BatchSettings& settings = BatchSettings::Instance();
    ASSERT_TRUE(settings.Load());
    EXPECT_EQ(settings.IsValid(), c.valid) << c.file;
    EXPECT_EQ(settings.IsRunning(), c.running) << c.file;
  }
}

TEST(BatchSettings, ReloadStartsFromAnEmptyFileAndShortPathsReadNothing) {
  Sandbox box;
  UseBatchFile(box, "C:\\batch\\order.ini");
  box.WriteFile("C:\\batch\\order.ini", "[Status]\nCount=7\n");
  BatchSettings& settings = BatchSettings::Instance();
  ASSERT_TRUE(settings.Load());
  EXPECT_EQ(settings.GetValueText(BatchSettings::kCount), "7");
  box.WriteFile("C:\\batch\\order.ini", "[General]\nMode=None\n");
  ASSERT_TRUE(settings.Load());
  // The new file has no Count, so the reload gives empty text rather than the earlier 7.
  EXPECT_EQ(settings.GetValueText(BatchSettings::kCount), "");

  UseBatchFile(box, " ");  // the default: nothing is read, the loaded flag stays
  EXPECT_TRUE(settings.Load());
}

TEST(BatchSettings, SettersWriteTheKeysWithTheirComments) {
  Sandbox box;
  UseBatchFile(box, "C:\\batch\\order.ini");
  box.WriteFile("C:\\batch\\order.ini", "[General]\nMode=Export\n");
  BatchSettings& settings = BatchSettings::Instance();
  ASSERT_TRUE(settings.Load());
  ASSERT_TRUE(settings.SetCount(42, true, true));
  const std::string saved = box.ReadFile("C:\\batch\\order.ini");
  // The key's comment must be written on the line directly above Count=42.
  EXPECT_NE(saved.find("; Number of files already converted\nCount=42\n"), std::string::npos) << saved;
}

TEST(BatchSettings, FinishRunArchivesUnderTheStampAndDeletes) {
  Sandbox box;
  UseBatchFile(box, "C:\\batch\\order.ini");
  box.WriteFile("C:\\batch\\order.ini", Order("Export", "C:\\in", "C:\\out", "", "True"));
  auto& hooks = xtplatform::GetHooks();
  // A fixed clock gives the archive name a known suffix built from year, month, day, hour, minute
  // and second, each padded to its width.
  hooks.clock = [] { return xtplatform::LocalTime{2026, 2, 3, 9, 5, 7, 0, 2}; };
  BatchSettings& settings = BatchSettings::Instance();
  ASSERT_TRUE(settings.Load());
  ASSERT_TRUE(settings.IsActive());
  // Finishing an active run writes Active=False, copies the order to its name plus an underscore
  // and the stamp, and deletes the original.
  EXPECT_TRUE(settings.UpdateRunState(true));
  EXPECT_FALSE(settings.WaitOnIdleRun());
  EXPECT_FALSE(std::filesystem::exists(box.Native("C:\\batch\\order.ini")));
  const std::string archive = box.ReadFile("C:\\batch\\order.ini_20260203090507");
  EXPECT_NE(archive.find("Active=False"), std::string::npos);
  EXPECT_NE(archive.find("Mode=Export"), std::string::npos);
  // An order that is not active records nothing.
  EXPECT_FALSE(settings.UpdateRunState(true));
}

TEST(BatchSettings, DeleteFileRetryTriesFourTimesTwentyMillisecondsApart) {
  Sandbox box;
  box.WriteFile("C:\\f.txt", "x");
  auto& hooks = xtplatform::GetHooks();
  std::vector<DWORD> sleeps;
  hooks.sleep = [&](DWORD ms) { sleeps.push_back(ms); };
  // Ten queued failures outlast every attempt. One try plus three retries makes four calls, with a
  // 20 ms wait between each pair.
  hooks.FailNext(xtplatform::FileOp::DeleteFile, 10, ERROR_SHARING_VIOLATION);
  EXPECT_FALSE(DeleteFileRetry("C:\\f.txt", 3));
  EXPECT_EQ(hooks.Calls(xtplatform::FileOp::DeleteFile), 4u);
  EXPECT_EQ(sleeps, (std::vector<DWORD>{20, 20, 20}));

  // A single failure is absorbed by the first retry, while a file that does not exist gives false.
  hooks.FailNext(xtplatform::FileOp::DeleteFile, 1, ERROR_SHARING_VIOLATION);
  EXPECT_TRUE(DeleteFileRetry("C:\\f.txt", 3));
  EXPECT_FALSE(DeleteFileRetry("C:\\missing.txt", 3));
}

}  // namespace
