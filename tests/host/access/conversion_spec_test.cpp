// The conversion records' tables: kinds from file types and back, type and
// creator codes as the bytes of the file, extensions, consistency, path
// splitting.
#include <gtest/gtest.h>

#include "XTension/ConversionSpec.h"
#include "access_fixture.h"

namespace {

using host_access::CodeBytes;

// ConversionKindOf maps source 0 to targets 2, 3, 5 and 6 as kinds 0, 1, 3 and 4. Target 2 becomes
// kind 2 only when the second type is 3. Source 2 to target 0 is kind 5, and the rows with no
// match all give 6.
TEST(ConversionTables, KindOfFileTypes) {
  struct Case {
    std::int32_t source, target, second, kind;
  };
  const Case cases[] = {
      {0, 2, 7, 0}, {0, 2, 3, 2}, {0, 3, 7, 1}, {0, 5, 7, 3},
      {0, 6, 7, 4}, {2, 0, 7, 5}, {1, 3, 7, 6},  // sources of type 1 have no kind
      {0, 0, 7, 6}, {2, 1, 7, 6}, {7, 7, 7, 6},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ConversionKindOf(c.source, c.target, c.second), c.kind) << c.source << " " << c.target << " " << c.second;
  }
}

// This is the inverse of the mapping above. Only kind 2 writes the second type.
TEST(ConversionTables, TypesOfKind) {
  struct Case {
    std::int32_t kind, source, target, second;
  };
  // -9 marks an output that must stay untouched.
  const Case cases[] = {{0, 0, 2, -9}, {1, 0, 3, -9},   {2, 0, 2, 3},     {3, 0, 5, -9},   {4, 0, 6, -9},
                        {5, 2, 0, -9}, {6, -9, -9, -9}, {-1, -9, -9, -9}, {42, -9, -9, -9}};
  for (const Case& c : cases) {
    // Every output starts at -9, so the test can tell which ones the call wrote. Kinds 6, -1 and
    // 42 leave all three at -9.
    std::int32_t source = -9, target = -9, second = -9;
    ConversionTypesOfKind(c.kind, &source, &target, &second);
    EXPECT_EQ(source, c.source) << c.kind;
    EXPECT_EQ(target, c.target) << c.kind;
    EXPECT_EQ(second, c.second) << c.kind;
  }
  std::int32_t only = -9;
  ConversionTypesOfKind(2, nullptr, &only, nullptr);  // any output may be left out
  EXPECT_EQ(only, 2);
}

TEST(ConversionTables, TypeAndCreatorCodesAreTheBytesOfTheFile) {
  struct Case {
    std::int32_t kind;
    const char* sourceType;
    const char* targetType;
    const char* sourceCreator;
    const char* targetCreator;
  };
  using namespace std::string_literals;
  // The type codes are compared as four raw bytes. "QXP\0" and "PDF\0" need the explicit length of
  // four so that their trailing zero byte is kept, because a plain C string would stop at three.
  const Case cases[] = {
      {0, "QXP\0", "KVRX", "XPR3", "XPR3"}, {1, "QXP\0", "PDF\0", "XPR3", "CARO"}, {3, "QXP\0", "COOT", "XPR3", "XPR3"},
      {4, "QXP\0", "TGXT", "XPR3", "XPR3"}, {5, "KVRT", "XPRT", "XPR3", "XPR3"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CodeBytes(static_cast<std::uint32_t>(FileTypeForKind(c.kind, true))), std::string(c.sourceType, 4))
        << c.kind;
    EXPECT_EQ(CodeBytes(static_cast<std::uint32_t>(FileTypeForKind(c.kind, false))), std::string(c.targetType, 4))
        << c.kind;
    // Creators are compared against plain C strings, since no creator code in these rows contains
    // a zero byte.
    EXPECT_EQ(CodeBytes(FileCreatorForKind(c.kind, true)), c.sourceCreator) << c.kind;
    EXPECT_EQ(CodeBytes(FileCreatorForKind(c.kind, false)), c.targetCreator) << c.kind;
  }
}

// These kinds have no codes. The type lookup gives kNoFileTypeCode and the creator lookup falls
// back to the host creator. Each lookup writes one error line, so each kind captures exactly two
// lines.
TEST(ConversionTables, UnknownKindsWriteTheErrorLine) {
  for (const std::int32_t kind : {2, 6, -1}) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(FileTypeForKind(kind, false), kNoFileTypeCode);
    EXPECT_EQ(FileCreatorForKind(kind, true), xtapi::kHostCreator);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ERROR: Invalid conversion type!\nERROR: Invalid conversion type!\n");
  }
}

TEST(ConversionTables, FileTypeOfExtension) {
  struct Case {
    const char* extension;
    bool requireFour;
    std::int32_t type;
  };
  // Matching ignores letter case and needs the leading dot and an exact extension. So "pdf"
  // without a dot, the longer ".pdfx" and the short ".pd" all fall to 7, the answer for no match.
  const Case cases[] = {
      {".qxp", false, 0}, {".QXD", false, 1},  {".Kvr", true, 2},  {".PDF", true, 3},
      {".pdfx", true, 7}, {".pdfx", false, 7}, {".log", false, 4}, {".coo", false, 5},
      {".tgx", false, 6}, {"pdf", false, 7},   {".", false, 7},  // the empty row stands for "none", never matches
      {"", false, 7},     {".pd", true, 7},
  };
  for (const Case& c : cases) EXPECT_EQ(FileTypeOfExtension(c.extension, c.requireFour), c.type) << c.extension;
  // Only the last path component is read. The dot in the folder "a.b" is ignored, and
  // "C:\\a.pdf\\doc" has no extension in its file name, so it gives 7.
  EXPECT_EQ(FileTypeOfPath("C:\\a.b\\doc.KVR", true), 2);
  EXPECT_EQ(FileTypeOfPath("C:\\a.pdf\\doc", false), 7);
}

TEST(ConversionTables, SplitPath) {
  struct Case {
    const char* path;
    bool keepExtension;
    bool split;
    const char* folder;
    const char* name;
    const char* extension;
  };
  // SplitPath answers false when there is no backslash or no file name after the last one. Even
  // then it fills the folder and the extension it found. With keepExtension the name keeps its
  // extension as well.
  const Case cases[] = {
      {"C:\\a\\b.qxp", false, true, "C:\\a", "b", ".qxp"}, {"C:\\a\\b.qxp", true, true, "C:\\a", "b.qxp", ".qxp"},
      {"C:\\a.d\\b", false, true, "C:\\a.d", "b", ""},     {"b.qxp", false, false, "", "", ".qxp"},
      {"C:\\a\\", true, false, "C:\\a", "", ""},
  };
  for (const Case& c : cases) {
    std::string folder, name, extension;
    EXPECT_EQ(SplitPath(c.path, folder, name, &extension, c.keepExtension), c.split) << c.path;
    EXPECT_EQ(folder, c.folder) << c.path;
    EXPECT_EQ(name, c.name) << c.path;
    EXPECT_EQ(extension, c.extension) << c.path;
  }
  EXPECT_STREQ(PathSeparator(), "\\");
  EXPECT_STREQ(DotText(), ".");
}

}  // namespace
