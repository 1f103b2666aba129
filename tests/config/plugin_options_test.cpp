/*
 * Tests PluginOptions, an ini-backed table in which each option id maps through FindDescriptor to
 * a section, key, default and a comment padded to 50 columns. Load reads a file, getters parse and
 * range-check its text, and setters change keys and save them in a fixed layout with the comment
 * above each new key. The Unloaded tag builds options without loading, while the default
 * constructor tries to load and reports a missing file on standard output. Tests write the ini
 * into a Sandbox, load it, and read it back after the options are destroyed, because changed
 * loaded options are saved on destruction.
 */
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

// Builds options without the default constructor's load attempt and the message it prints.
PluginOptions Unloaded() { return PluginOptions(PluginOptions::Unloaded{}); }

TEST(PluginOptions, DefaultsWithoutFile) {
  Sandbox box;
  CaptureStdout();
  const PluginOptions options;  // the host cannot name the ini path yet
  // The default constructor tries to open a file and reports the failure through CDataFile on
  // standard output.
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
  // Getters are called through member pointers, and the index in the message names the failing
  // one.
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
  // Path keys default to a single space, while GetPath for kServerMode gives an empty string.
  EXPECT_EQ(options.GetPath(PluginOptions::kBatchFilePath), " ");
  EXPECT_EQ(options.GetPath(PluginOptions::kServerMode), "");
  // GetValue gives the default text while nothing is loaded.
  EXPECT_EQ(options.GetValue(PluginOptions::kFileTypeGuidedSelection), "False");
  EXPECT_EQ(options.GetValue(PluginOptions::kMaxDocOpen), "0");
  // Nothing is loaded, so the key counts as default and no file holds it.
  EXPECT_TRUE(options.IsDefault(PluginOptions::kLogPath));
  EXPECT_FALSE(options.HasKey(PluginOptions::kServerMode));

  // The process-wide options answer defaults before they are loaded.
  EXPECT_EQ(GlobalPluginOptions().GetServerLogMinPriority(), 7);
  EXPECT_TRUE(GlobalPluginOptions().IsTestStyleOfParagraph());
}

TEST(PluginOptions, Descriptors) {
  // sockXferCanCompress sits in section 1 ("Options") even though the Server keys surround its id.
  const OptionDescriptor socket = Unloaded().FindDescriptor(PluginOptions::kSockXferCanCompress);
  EXPECT_EQ(socket.section, 1);  // "Options", beside the "Server" keys it belongs with
  EXPECT_EQ(socket.keyId, 22);
  EXPECT_EQ(socket.defaultIndex, 14);
  EXPECT_EQ(socket.comment, "Socket file transfer can use compression          [ True | False ]");

  // An unknown id gives a descriptor with section 4, one past the last of the four sections, keyId
  // 38, equal to the number of keys, and an empty comment.
  const OptionDescriptor missing = Unloaded().FindDescriptor(99);
  EXPECT_EQ(missing.section, 4);
  EXPECT_EQ(missing.keyId, 38);
  EXPECT_EQ(missing.defaultIndex, 16);
  EXPECT_EQ(missing.comment, "");
  EXPECT_EQ(Unloaded().GetValue(99), "");

  // Every description is padded to 50 characters before its hint.
  for (int id = 0; id < 38; ++id) {
    const std::string comment = Unloaded().FindDescriptor(id).comment;
    ASSERT_GT(comment.size(), 51u) << id;
    EXPECT_EQ(comment[49], ' ') << id;
    EXPECT_TRUE(comment[50] == '[' || comment[50] == '<') << id << ": " << comment;
  }
}

// Every key as the options file shows it: name, section, default text and the
// comment written above it (the description padded to 50 characters).
struct KeyRow {
  int id;
  const char* key;
  const char* section;
  const char* defaultText;
  const char* comment;
};

// Rows are in id order 0..37; the file layout below groups them by section and keeps this order
// within each section.
constexpr KeyRow kKeys[] = {
    {0, "AutomaticResizeOfFrames", "QUARK", "False", "Automatic resizing of frames                      [ True | False ]"},
    {1, "TestStyleOfParagraph", "QUARK", "True", "Testing style of paragraphs                       [ True | False ]"},
    {2, "SetUniqueID", "QUARK", "False", "Setting unique IDs                                [ True | False ]"},
    {3, "SkipProcessHidden", "QUARK", "False", "Skip processing hidden content                    [ True | False ]"},
    {4, "extendedInterface", "Options", "False", "Extending interface                               [ True | False ]"},
    {5, "recursiveDirScan", "Options", "False", "Scanning directories recursively                  [ True | False ]"},
    {6, "addMenuItemExportCoords", "Options", "False",
     "Add menu item for export of coordinates           [ True | False ]"},
    {7, "addMenuItemExportTgx", "Options", "False", "Add menu item for export of XTags                 [ True | False ]"},
    {8, "fileTypeGuidedSelection", "Options", "False",
     "Enable only suitable files for selection (-> Mac) [ True | False ]"},
    {9, "useObsoleteCopyText", "Options", "True", "Use obsolete copy text functionality              [ True | False ]"},
    {10, "tempBoxMaximizeMode", "Options", "1",
     "Temporarily maximize boxes                        [ 0: Never | 1: Hidden | 2: Always ]"},
    {11, "mapSourceFoldersToTarget", "Options", "True",
     "Map source folder hierarchy to target             [ True | False ]"},
    {12, "includeSourceFolderInTarget", "Options", "False",
     "Include source folder in target (as root)         [ True | False ]"},
    {13, "autoOverwriteSource", "Options", "0",
     "Overwrite source file (if required)               [ 0: Ask | 1: Ask once | 2: Auto ]"},
    {14, "pdfOutputStyle", "Options", "2",
     "PDF output quality                                [ 0: Default | 1-3: High|Medium|Low ]"},
    {15, "masterPageMode", "Options", "1",
     "Masterpage mode                                   [ 0: Obsolete | 1: Consider autotext ]"},
    {16, "masterPageLogMode", "Options", "0",
     "Masterpage log mode (only if masterPageMode == 1) [ 0: Off | 1-5: Increasing details ]"},
    {17, "testMode", "Options", "0", "Test mode                                         < number >"},
    {18, "serverMode", "Server", "False", "Run Quark in server mode                          [ True | False ]"},
    {19, "listenPort", "Server", "0", "Server listen port                                < number >"},
    {20, "maxDocOpen", "Server", "0", "Max. documents allowed to be simultaneously open  < number >"},
    {21, "socketTransferMode", "Server", "True", "Use socket file transfer (otherwise: shared mode) [ True | False ]"},
    {22, "sockXferCanCompress", "Options", "True", "Socket file transfer can use compression          [ True | False ]"},
    {23, "clearTempFiles", "Server", "True", "Clear temporary files after socket file transfer  [ True | False ]"},
    {24, "activateServerLog", "Server", "False", "Activate server logging                           [ True | False ]"},
    {25, "keepServerLog", "Server", "False", "Keep server log after application shutdown        [ True | False ]"},
    {26, "serverLogMinPriority", "Server", "7", "Minimum priority for server log messages          [ 0-8: Low-High ]"},
    {27, "SourceBookPath", "Path", " ", "Full path to book source                          < directory >"},
    {28, "TargetKVRPath", "Path", " ", "Full path to KVR target                           < directory >"},
    {29, "TargetPDFPath", "Path", " ", "Full path to PDF target                           < directory >"},
    {30, "SourceKVRPath", "Path", " ", "Full path to KVR source                           < directory >"},
    {31, "TargetBookPath", "Path", " ", "Full path to book target                          < directory >"},
    {32, "BatchFilePath", "Path", " ", "Full path to batch file                           < directory >"},
    {33, "TemporaryPath", "Path", " ", "Full path to temporary                            < directory >"},
    {34, "LogPath", "Path", " ", "Full path to log                                  < directory >"},
    {35, "ServerAlivePath", "Path", " ", "Full path to 'ServerAlive' synchronization file   < directory >"},
    {36, "listenAddress", "Server", "", "Server listen address (empty: every address)      < a.b.c.d >"},
    {37, "sharedFolders", "Server", "",
     "Folders of shared-folder jobs (empty: any folder) < directories, ';' between >"},
};

TEST(PluginOptions, EveryKeyWithItsSectionDefaultAndComment) {
  // Keeps the table in step with the 38 ids checked in Descriptors.
  static_assert(std::size(kKeys) == 38);
  constexpr const char* kSections[] = {"QUARK", "Options", "Server", "Path"};
  for (const KeyRow& row : kKeys) {
    const OptionDescriptor descriptor = Unloaded().FindDescriptor(row.id);
    EXPECT_EQ(descriptor.keyId, row.id);
    ASSERT_LT(descriptor.section, 4) << row.key;
    EXPECT_STREQ(kSections[descriptor.section], row.section) << row.key;
    EXPECT_EQ(descriptor.comment, row.comment) << row.key;
    EXPECT_EQ(Unloaded().GetValue(row.id), row.defaultText) << row.key;
  }

  // Each key written once: the file shows every name, section and comment.
  Sandbox box;
  // An empty file makes Load succeed, so every key below has to be created by SetValue.
  box.WriteFile("C:\\durno.ini", "");
  {
    PluginOptions options = Unloaded();
    ASSERT_TRUE(options.Load("C:\\durno.ini"));
    for (const KeyRow& row : kKeys) {
      // May-create is true for each key, but only the last call asks to save; the file is read
      // after the scope ends, when the destructor has also had its chance to save.
      ASSERT_TRUE(options.SetValue(row.id, "v" + std::to_string(row.id), true, row.id == 37)) << row.key;
    }
  }
  std::string expected;
  for (const char* section : kSections) {
    // Each section header is preceded by a blank line, and each key by a blank line and its "; "
    // comment, so the Server part runs 18..21, 23..26, 36, 37 while 22 appears under Options after
    // 17.
    expected += std::string("\n[") + section + "]\n";
    for (const KeyRow& row : kKeys) {
      if (std::string(row.section) != section) continue;
      expected += std::string("\n; ") + row.comment + "\n" + row.key + "=v" + std::to_string(row.id) + "\n";
    }
  }
  EXPECT_EQ(box.ReadFile("C:\\durno.ini"), expected);
}

struct IntCase {
  const char* section;
  const char* key;
  const char* text;
  IntGetter getter;
  int expected;
};

// Out-of-range text is handled per getter: tempBoxMaximizeMode, pdfOutputStyle, masterPageMode and
// masterPageLogMode fall back to their defaults, autoOverwriteSource gives 2 on either side,
// serverLogMinPriority clamps to -1..8, and testMode turns 4 into 0 while 3 and 5 pass.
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
    // Each case rewrites the file with a single section and key, so no earlier case leaks into it.
    box.WriteFile("C:\\durno.ini", std::string("[") + c.section + "]\n" + c.key + "=" + c.text + "\n");
    PluginOptions options = Unloaded();
    ASSERT_TRUE(options.Load("C:\\durno.ini"));
    // The numbers are parsed with leading spaces and a sign accepted, trailing text ignored, and
    // saturation at INT_MIN and INT_MAX, as the listenPort cases show.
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
    // Section and key names match regardless of case ("[server]", "SERVERMODE"); "yes", "1" and
    // "TRUE" read as true, but "on" does not.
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
  // The third argument allows creating the missing key and the fourth saves at once; the new key
  // goes after the existing one, which keeps no comment.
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
    // SetPath refuses an id outside the Path section.
    EXPECT_FALSE(options.SetPath(PluginOptions::kListenPort, "81", true, true));
    // The same text, and a missing key set to its default, change nothing.
    EXPECT_TRUE(options.SetPath(PluginOptions::kLogPath, " C:\\Logs", true, true));
    EXPECT_TRUE(options.SetValue(PluginOptions::kListenPort, "80", true, true));
    // TemporaryPath is missing, and setting it to its default " " creates nothing.
    EXPECT_TRUE(options.SetPath(PluginOptions::kTemporaryPath, " ", true, true));
    EXPECT_TRUE(options.SetValue(PluginOptions::kServerMode, "False", true, true));
    EXPECT_EQ(box.ReadFile("C:\\durno.ini"), original);
    // Without may-create a missing key is refused.
    EXPECT_FALSE(options.SetPath(PluginOptions::kTemporaryPath, "C:\\Tmp", false, true));
    EXPECT_EQ(box.ReadFile("C:\\durno.ini"), original);
    // The refused set leaves the key absent.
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
    // The set is refused because the save has no filename, and its message goes to standard
    // output.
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
