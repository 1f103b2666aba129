#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "PluginOptions.h"
#include "sandbox.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;
using testing_support::Sandbox;

using BoolGetter = bool (PluginOptions::*)() const;
using IntGetter = int (PluginOptions::*)() const;

PluginOptions Unloaded() { return PluginOptions(PluginOptions::Unloaded{}); }

TEST(PluginOptions, DefaultsWithoutFile) {
  Sandbox box;
  CaptureStdout();
  const PluginOptions options;  // the host cannot name the ini path yet
  EXPECT_EQ(GetCapturedStdout(), "<info> [CDataFile::Load] Unable to open file. Does it exist?\n");
  EXPECT_FALSE(options.IsLoaded());
  EXPECT_EQ(PluginOptions::GetIniPath(), "");

  const struct {
    BoolGetter getter;
    bool expected;
  } bools[] = {
      {&PluginOptions::IsAutomaticResizeOfFrames, false},
      {&PluginOptions::IsTestStyleOfParagraph, true},
      {&PluginOptions::IsSetUniqueID, false},
      {&PluginOptions::IsSkipProcessHidden, false},
      {&PluginOptions::IsExtendedInterface, false},
      {&PluginOptions::IsRecursiveDirScan, false},
      {&PluginOptions::IsAddMenuItemExportCoords, false},
      {&PluginOptions::IsAddMenuItemExportTgx, false},
      {&PluginOptions::UseObsoleteCopyText, true},
      {&PluginOptions::IsMapSourceFoldersToTarget, true},
      {&PluginOptions::IsIncludeSourceFolderInTarget, false},
      {&PluginOptions::IsServerMode, false},
      {&PluginOptions::IsSocketTransferMode, true},
      {&PluginOptions::IsSockXferCanCompress, true},
      {&PluginOptions::IsClearTempFiles, true},
      {&PluginOptions::IsActivateServerLog, false},
      {&PluginOptions::IsKeepServerLog, false},
  };
  for (std::size_t i = 0; i < std::size(bools); ++i) {
    EXPECT_EQ((options.*bools[i].getter)(), bools[i].expected) << "bool getter " << i;
  }
  EXPECT_EQ(options.GetTempBoxMaximizeMode(), 1);
  EXPECT_EQ(options.GetAutoOverwriteSource(), 0);
  EXPECT_EQ(options.GetPdfOutputStyle(), 2);
  EXPECT_EQ(options.GetMasterPageMode(), 1);
  EXPECT_EQ(options.GetMasterPageLogMode(), 0);
  EXPECT_EQ(options.GetTestMode(), 0);
  EXPECT_EQ(options.GetListenPort(), 0);
  EXPECT_EQ(options.GetServerLogMinPriority(), 7);
  EXPECT_EQ(options.GetPath(PluginOptions::kBatchFilePath), " ");
  EXPECT_EQ(options.GetPath(PluginOptions::kServerMode), "");
  EXPECT_EQ(options.GetValue(PluginOptions::kFileTypeGuidedSelection), "False");
  EXPECT_EQ(options.GetValue(PluginOptions::kMaxDocOpen), "0");
  EXPECT_TRUE(options.IsDefault(PluginOptions::kLogPath));
  EXPECT_FALSE(options.HasKey(PluginOptions::kServerMode));

  // The process-wide options answer defaults before they are loaded.
  EXPECT_EQ(GlobalPluginOptions().GetServerLogMinPriority(), 7);
  EXPECT_TRUE(GlobalPluginOptions().IsTestStyleOfParagraph());
}

TEST(PluginOptions, Descriptors) {
  const OptionDescriptor socket = Unloaded().FindDescriptor(PluginOptions::kSockXferCanCompress);
  EXPECT_EQ(socket.section, 1);  // "Options", beside the "Server" keys it belongs with
  EXPECT_EQ(socket.keyId, 22);
  EXPECT_EQ(socket.defaultIndex, 14);
  EXPECT_EQ(socket.comment, "Socket file transfer can use compression          [ True | False ]");

  const OptionDescriptor missing = Unloaded().FindDescriptor(99);
  EXPECT_EQ(missing.section, 4);
  EXPECT_EQ(missing.keyId, 36);
  EXPECT_EQ(missing.defaultIndex, 16);
  EXPECT_EQ(missing.comment, "");
  EXPECT_EQ(Unloaded().GetValue(99), "");

  // Every description is padded to 50 characters before its hint.
  for (int id = 0; id < 36; ++id) {
    const std::string comment = Unloaded().FindDescriptor(id).comment;
    ASSERT_GT(comment.size(), 51u) << id;
    EXPECT_EQ(comment[49], ' ') << id;
    EXPECT_TRUE(comment[50] == '[' || comment[50] == '<') << id << ": " << comment;
  }
}

struct IntCase {
  const char* section;
  const char* key;
  const char* text;
  IntGetter getter;
  int expected;
};

TEST(PluginOptions, IntegerGettersClamp) {
  Sandbox box;
  const IntCase cases[] = {
      {"Options", "autoOverwriteSource", "5", &PluginOptions::GetAutoOverwriteSource, 2},
      {"Options", "autoOverwriteSource", "-1", &PluginOptions::GetAutoOverwriteSource, 2},
      {"Options", "autoOverwriteSource", "1", &PluginOptions::GetAutoOverwriteSource, 1},
      {"Options", "tempBoxMaximizeMode", "5", &PluginOptions::GetTempBoxMaximizeMode, 1},
      {"Options", "tempBoxMaximizeMode", "-1", &PluginOptions::GetTempBoxMaximizeMode, 1},
      {"Options", "tempBoxMaximizeMode", "0", &PluginOptions::GetTempBoxMaximizeMode, 0},
      {"Options", "pdfOutputStyle", "3", &PluginOptions::GetPdfOutputStyle, 3},
      {"Options", "pdfOutputStyle", "4", &PluginOptions::GetPdfOutputStyle, 2},
      {"Options", "masterPageMode", "0", &PluginOptions::GetMasterPageMode, 0},
      {"Options", "masterPageMode", "2", &PluginOptions::GetMasterPageMode, 1},
      {"Options", "masterPageLogMode", "5", &PluginOptions::GetMasterPageLogMode, 5},
      {"Options", "masterPageLogMode", "6", &PluginOptions::GetMasterPageLogMode, 0},
      {"Options", "testMode", "4", &PluginOptions::GetTestMode, 0},
      {"Options", "testMode", "5", &PluginOptions::GetTestMode, 5},
      {"Options", "testMode", "3", &PluginOptions::GetTestMode, 3},
      {"Server", "serverLogMinPriority", "-5", &PluginOptions::GetServerLogMinPriority, -1},
      {"Server", "serverLogMinPriority", "12", &PluginOptions::GetServerLogMinPriority, 8},
      {"Server", "serverLogMinPriority", "0", &PluginOptions::GetServerLogMinPriority, 0},
      // Read like atoi, but saturating.
      {"Server", "listenPort", "  4711abc", &PluginOptions::GetListenPort, 4711},
      {"Server", "listenPort", "+80", &PluginOptions::GetListenPort, 80},
      {"Server", "listenPort", "port", &PluginOptions::GetListenPort, 0},
      {"Server", "listenPort", "99999999999", &PluginOptions::GetListenPort, INT_MAX},
      {"Server", "listenPort", "-2147483648", &PluginOptions::GetListenPort, INT_MIN},
      {"Server", "listenPort", "-99999999999999999999999", &PluginOptions::GetListenPort, INT_MIN},
      {"Options", "autoOverwriteSource", "4294967298", &PluginOptions::GetAutoOverwriteSource, 2},
      // A key in the wrong section is not the option.
      {"Server", "pdfOutputStyle", "3", &PluginOptions::GetPdfOutputStyle, 2},
  };
  for (const IntCase& c : cases) {
    box.WriteFile("C:\\durno.ini", std::string("[") + c.section + "]\n" + c.key + "=" + c.text + "\n");
    PluginOptions options = Unloaded();
    ASSERT_TRUE(options.Load("C:\\durno.ini"));
    EXPECT_EQ((options.*c.getter)(), c.expected) << c.key << "=" << c.text;
  }
}

TEST(PluginOptions, BoolGettersReadTheFile) {
  Sandbox box;
  const struct {
    const char* text;
    bool expected;
  } cases[] = {{"yes", true}, {"1", true}, {"TRUE", true}, {"on", false}, {"False", false}};
  for (const auto& c : cases) {
    box.WriteFile("C:\\durno.ini", std::string("[server]\nSERVERMODE=") + c.text + "\n");
    PluginOptions options = Unloaded();
    ASSERT_TRUE(options.Load("C:\\durno.ini"));
    EXPECT_EQ(options.IsServerMode(), c.expected) << c.text;
    // Keys the file lacks keep their defaults.
    EXPECT_TRUE(options.IsTestStyleOfParagraph());
  }
}

TEST(PluginOptions, SetPathWritesTheKeyWithItsComment) {
  Sandbox box;
  box.WriteFile("C:\\durno.ini", "[Path]\nLogPath=C:\\Logs\n");
  PluginOptions options = Unloaded();
  ASSERT_TRUE(options.Load("C:\\durno.ini"));
  EXPECT_TRUE(options.SetPath(PluginOptions::kSourceBookPath, "C:\\Books", true, true));
  EXPECT_EQ(box.ReadFile("C:\\durno.ini"),
            "\n[Path]\nLogPath=C:\\Logs\n"
            "\n; Full path to book source                          < directory >\n"
            "SourceBookPath=C:\\Books\n");
  EXPECT_EQ(options.GetPath(PluginOptions::kSourceBookPath), "C:\\Books");
  EXPECT_FALSE(options.IsDefault(PluginOptions::kSourceBookPath));
  EXPECT_TRUE(options.HasKey(PluginOptions::kSourceBookPath));
}

TEST(PluginOptions, SettersThatWriteNothing) {
  Sandbox box;
  // Not in the saved layout, so any save would show.
  const std::string original = "[Path]\nLogPath = C:\\Logs\n[Server]\nlistenPort=80\n";
  box.WriteFile("C:\\durno.ini", original);
  {
    PluginOptions options = Unloaded();
    ASSERT_TRUE(options.Load("C:\\durno.ini"));
    // The batch file's path is not the user's to set.
    EXPECT_FALSE(options.SetPath(PluginOptions::kBatchFilePath, "C:\\batch.ini", true, true));
    EXPECT_FALSE(options.SetPath(PluginOptions::kListenPort, "81", true, true));
    // The same text, and a missing key set to its default, change nothing.
    EXPECT_TRUE(options.SetPath(PluginOptions::kLogPath, " C:\\Logs", true, true));
    EXPECT_TRUE(options.SetValue(PluginOptions::kListenPort, "80", true, true));
    EXPECT_TRUE(options.SetPath(PluginOptions::kTemporaryPath, " ", true, true));
    EXPECT_TRUE(options.SetValue(PluginOptions::kServerMode, "False", true, true));
    EXPECT_EQ(box.ReadFile("C:\\durno.ini"), original);
    // Without may-create a missing key is refused.
    EXPECT_FALSE(options.SetPath(PluginOptions::kTemporaryPath, "C:\\Tmp", false, true));
    EXPECT_EQ(box.ReadFile("C:\\durno.ini"), original);
    EXPECT_FALSE(options.HasKey(PluginOptions::kTemporaryPath));
  }
  // A loaded file counts as changed: it is written back in the saved layout.
  EXPECT_EQ(box.ReadFile("C:\\durno.ini"), "\n[Path]\nLogPath= C:\\Logs\n\n[Server]\nlistenPort=80\n");
}

TEST(PluginOptions, SetterWithoutLoadedFileCannotSave) {
  Sandbox box;
  CaptureStdout();
  {
    PluginOptions options = Unloaded();
    EXPECT_FALSE(options.SetPath(PluginOptions::kLogPath, "C:\\Logs", true, true));
    // Kept in memory only: getters answer defaults while nothing is loaded.
    EXPECT_EQ(options.GetPath(PluginOptions::kLogPath), " ");
  }
  // Once from the setter, once when the changed options are destroyed.
  EXPECT_EQ(GetCapturedStdout(),
            "<error> [CDataFile::Save] No filename has been set.\n"
            "<error> [CDataFile::Save] No filename has been set.\n");
}

}  // namespace
