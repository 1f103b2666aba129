// The host text and file-specification wrappers: conversion of host text into
// bounded buffers, path <-> specification round trips over the sandbox disk,
// placeholders, names that do not fit, and the temporary folder.
#include <cstdlib>
#include <cstring>

#include "Mixer/HostFileSpec.h"
#include "Mixer/HostText.h"
#include "QAPI/HostObjects.h"
#include "access_fixture.h"

namespace {

using host_access::HostAccessTest;

// Exercises the plug-in's host text and file-specification wrappers against a started host, a
// sandbox disk and injected faults. Make calls pathToFsspec the way the plug-in's callers do, and
// PathOf converts back through fsspecToPath, so most tests build a specification and read it back.
// Tests use the sandbox to create files and folders, and faults() to script host results or make
// named operations fail. After each test the teardown checks that the wrappers released every host
// object they made.
class Wrappers : public HostAccessTest {
 protected:
  void SetUp() override { Start(); }
  // Runs even when an expectation in the test body failed, so a leaked host object is reported
  // alongside the original failure.
  void TearDown() override { ExpectNoHostObjectsLeft(); }

  // A specification made the way the plug-in's own callers make one.
  std::int16_t Make(const std::string& path, xtapi::XTFileSpec& spec, bool create = false, bool alwaysRemove = true,
                    std::uint8_t* created = nullptr) {
    // Only path, output, create, alwaysRemove and created vary here; the first flag is true, which
    // selects the file suite, as the plain call in PathsAndSpecificationsRoundTrip shows by
    // passing false.
    return pathToFsspec(0, 0, path, &spec, true, create, false, nullptr, false, alwaysRemove, created);
  }
  std::string PathOf(const xtapi::XTFileSpec& spec) {
    // Starts as "stale" so a conversion that leaves the string untouched shows up in the
    // comparison.
    std::string path = "stale";
    fsspecToPath(path, spec);
    return path;
  }
};

// Each case breaks one argument and expects its own lastError: 8 without a converted pointer, 4
// for zero length, 5 without a source, 6 without a size or with a size of zero, 7 without a
// destination.
TEST_F(Wrappers, ConvertHostTextReportsArgumentErrors) {
  const char16_t source[] = u"abc";
  char destination[8] = "xxxxxxx";
  std::int32_t size = sizeof destination;
  std::uint8_t converted = 1;
  struct Case {
    std::int32_t length;
    const char16_t* source;
    std::int32_t* size;
    char* destination;
    std::uint8_t* converted;
    xtapi::XTStatus error;
  };
  std::int32_t noRoom = 0;
  const Case cases[] = {
      {3, source, &size, destination, nullptr, 8},      {0, source, &size, destination, &converted, 4},
      {3, nullptr, &size, destination, &converted, 5},  {3, source, nullptr, destination, &converted, 6},
      {3, source, &noRoom, destination, &converted, 6}, {3, source, &size, nullptr, &converted, 7},
  };
  for (const Case& c : cases) {
    // Reset to 1 before each call so only this call can clear it.
    converted = 1;
    ConvertHostText(c.length, c.source, c.size, c.destination, c.converted, 0);
    EXPECT_EQ(state().lastError, c.error);
    if (c.converted) {
      EXPECT_EQ(converted, 0) << c.error;  // never a stale success
    }
    EXPECT_STREQ(destination, "xxxxxxx");
  }
}

TEST_F(Wrappers, ConvertHostTextNeverWritesPastItsSize) {
  // The euro sign maps to byte 0x80 in Windows-1252, so the seven characters need eight bytes with
  // the terminator.
  const std::u16string text = u"Gr\u00fc\u00dfe \u20ac";  // 7 characters, all in Windows-1252
  char buffer[16];
  // Room 7 lacks space for the terminator and must fail with nothing written; 8 is exactly enough
  // and 16 leaves spare bytes to check.
  for (const std::int32_t room : {7, 8, 16}) {
    std::memset(buffer, '#', sizeof buffer);
    std::int32_t size = room;
    std::uint8_t converted = 0;
    ConvertHostText(static_cast<std::int32_t>(text.size()), text.data(), &size, buffer, &converted, 0);
    if (room < 8) {
      EXPECT_EQ(converted, 0);
      EXPECT_EQ(state().lastError, xtapi::kOutputBufferFull);
      EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(16, '#'));
    } else {
      EXPECT_EQ(converted, 1);
      EXPECT_EQ(size, 7);  // the converted length, the terminator not counted
      EXPECT_EQ(std::string(buffer),
                "Gr\xFC\xDF"
                "e \x80");
      // Even with room 16 nothing is written after the terminator at byte 7, which the '#' fill
      // makes visible.
      EXPECT_EQ(std::string(buffer + 8, 8), std::string(8, '#'));
    }
  }
}

TEST_F(Wrappers, HostStringsBecomeByteStrings) {
  xtapi::XTStatus status = 0;
  // The path carries single bytes above 0x7F, so the round trip checks that they come back as the
  // same bytes.
  const qapi::HostString text = qapi::MakeHostString("C:\\Caf\xE9\\Men\xFC.qxp", &status);
  std::string bytes;
  std::uint8_t converted = 0;
  EXPECT_EQ(hostStringToStd(text.Value(), bytes, &converted), 0);
  EXPECT_EQ(converted, 1);
  EXPECT_EQ(bytes, "C:\\Caf\xE9\\Men\xFC.qxp");
  // Handle 0 fails, and the call still empties the output and clears the converted flag.
  EXPECT_NE(hostStringToStd(0, bytes, &converted), 0);  // no such string
  EXPECT_TRUE(bytes.empty());
  EXPECT_EQ(converted, 0);
}

TEST_F(Wrappers, PathsAndSpecificationsRoundTrip) {
  sandbox().WriteFile("C:\\Docs\\Letters\\note.qxp", "x");
  xtapi::XTFileSpec spec{};
  ASSERT_EQ(Make("C:\\Docs\\Letters\\note.qxp", spec), 0);
  EXPECT_EQ(int{spec.volume}, -3);
  EXPECT_STREQ(spec.name, "note.qxp");
  EXPECT_EQ(PathOf(spec), "C:\\Docs\\Letters\\note.qxp");
  std::string name;
  EXPECT_EQ(fsspecName(spec, name), 0);
  EXPECT_EQ(name, "note.qxp");

  // Relative paths are taken in the current folder (C:\ in the sandbox);
  // folders and the drive root have specifications too.
  ASSERT_EQ(Make("Docs\\Letters", spec), 0);
  // The relative "Docs\Letters" resolves against C:\, giving an absolute folder path back.
  EXPECT_EQ(PathOf(spec), "C:\\Docs\\Letters");
  ASSERT_EQ(Make("C:\\", spec), 0);
  EXPECT_EQ(PathOf(spec), "C:\\");
  // The plain call (not the file suite) gives the same specification.
  xtapi::XTFileSpec plain{};
  EXPECT_EQ(
      pathToFsspec(0, 0, "C:\\Docs\\Letters\\note.qxp", &plain, false, false, false, nullptr, false, true, nullptr), 0);
  EXPECT_STREQ(plain.name, "note.qxp");
}

TEST_F(Wrappers, AMissingFileIsNamedAndMayGetAPlaceholder) {
  std::filesystem::create_directories(sandbox().Native("C:\\Out"));
  xtapi::XTFileSpec spec{};
  // 99 marks the output so any write by a failing call is detected.
  spec.volume = 99;
  // Without creation a missing file answers -43 and leaves the output alone.
  EXPECT_EQ(Make("C:\\Out\\new.kvr", spec), xtapi::kFileNotFound);
  EXPECT_EQ(int{spec.volume}, 99);

  struct Case {
    const char* path;
    bool alwaysRemove;
    bool placeholderKept;
  };
  // Only a ".kvr" name with alwaysRemove false keeps its placeholder on disk; another extension,
  // no extension or alwaysRemove true removes it, though each case still reports kFileNotFound,
  // sets created and names the path.
  const Case cases[] = {{"C:\\Out\\a.kvr", false, true},
                        {"C:\\Out\\b.kvr", true, false},
                        {"C:\\Out\\c.kvrx", false, false},
                        {"C:\\Out\\noext", false, false}};
  for (const Case& c : cases) {
    xtapi::XTFileSpec made{};
    std::uint8_t created = 0;
    EXPECT_EQ(Make(c.path, made, true, c.alwaysRemove, &created), xtapi::kFileNotFound) << c.path;
    EXPECT_EQ(created, 1);
    EXPECT_EQ(PathOf(made), c.path);
    EXPECT_EQ(std::filesystem::exists(sandbox().Native(c.path)), c.placeholderKept) << c.path;
  }
}

TEST_F(Wrappers, AFileThatAppearsMeanwhileIsReplacedOnlyWhenEmpty) {
  // The host first reports the file missing; by the creation it exists.
  for (const std::string contents : {"", "someone's work"}) {
    sandbox().WriteFile("C:\\Out\\race.qxp", contents);
    // Scripts the host's make-file-spec call to answer not found although the file is already on
    // disk.
    faults().scriptedResults["file-suite-make-file-spec"] = {xtapi::kFileNotFound};
    xtapi::XTFileSpec spec{};
    spec.volume = 99;
    const std::int16_t status = Make("C:\\Out\\race.qxp", spec, true, false);
    // An empty file counts as a placeholder and is made anew; a file with contents gives
    // kDuplicateFile, leaving both the specification and the file untouched.
    if (contents.empty()) {
      EXPECT_EQ(status, xtapi::kFileNotFound);  // the placeholder was made anew
      EXPECT_STREQ(spec.name, "race.qxp");
    } else {
      EXPECT_EQ(status, xtapi::kDuplicateFile);
      EXPECT_EQ(int{spec.volume}, 99);
      EXPECT_EQ(sandbox().ReadFile("C:\\Out\\race.qxp"), contents);
    }
  }
}

TEST_F(Wrappers, NamesThatDoNotFit) {
  std::filesystem::create_directories(sandbox().Native("C:\\Out"));
  xtapi::XTFileSpec spec{};
  spec.volume = 99;
  // 252 letters plus ".qxp" make a 256-byte name; the call refuses it with kBadName and creates no
  // file.
  const std::string tooLong = "C:\\Out\\" + std::string(252, 'n') + ".qxp";  // a 256-byte name
  EXPECT_EQ(Make(tooLong, spec, true), xtapi::kBadName);
  EXPECT_EQ(int{spec.volume}, 99);
  std::error_code noSuchFile;
  EXPECT_FALSE(std::filesystem::exists(sandbox().Native(tooLong), noSuchFile));
  // A parent folder that does not exist gives kFolderNotFound, again leaving the marked volume
  // alone.
  EXPECT_EQ(Make("C:\\Nowhere\\a.qxp", spec, true), xtapi::kFolderNotFound);
  EXPECT_EQ(int{spec.volume}, 99);

  // Names of 64 characters or more are flagged.
  for (const std::size_t length : {std::size_t{63}, std::size_t{64}}) {
    std::uint8_t tooLongName = 0;
    // length minus 4 letters plus ".qxp" makes a name of exactly length bytes, so 63 stays
    // unflagged and 64 is flagged; the seventh argument asks for the check and the eighth receives
    // the flag.
    const std::string path = "C:\\Out\\" + std::string(length - 4, 'm') + ".qxp";
    pathToFsspec(0, 0, path, &spec, true, false, true, &tooLongName, false, true, nullptr);
    EXPECT_EQ(tooLongName, length >= 64 ? 1 : 0) << length;
  }
}

TEST_F(Wrappers, TheHostsTemporaryFolder) {
  std::filesystem::create_directories(sandbox().Native("C:\\Temp Files"));
  // TMPDIR is saved and restored at the end so the change does not leak into later tests; the
  // native sandbox folder must come back as its host path.
  const char* const previous = std::getenv("TMPDIR");
  const std::string saved = previous ? previous : "";
  setenv("TMPDIR", sandbox().Native("C:\\Temp Files").c_str(), 1);
  EXPECT_EQ(getHostTempFolder(), "C:\\Temp Files");
  // With the temp-folder operation failing, GetHostTempFolder empties its output rather than
  // leaving "stale" behind.
  faults().failingOperations.insert("temp-folder");
  std::string folder = "stale";
  GetHostTempFolder(folder);
  EXPECT_EQ(folder, "");
  if (previous) {
    setenv("TMPDIR", saved.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
}

TEST_F(Wrappers, SplitHostPath) {
  struct Case {
    const char* path;
    bool slash;
    bool requireExtension;
    bool split;
    const char* folder;
    const char* name;
  };
  // requireExtension rejects "b.qxpx", slash switches the separator to '/', and a path with no
  // separator fails and empties both outputs.
  const Case cases[] = {
      {"C:\\a\\b.qxp", false, false, true, "C:\\a", "b.qxp"},
      {"C:\\a\\b.qxp", false, true, true, "C:\\a", "b.qxp"},
      {"C:\\a\\b.qxpx", false, true, false, "", ""},
      {"C:\\a.d\\b", false, false, true, "C:", "a.d\\b"},  // the separator before the last dot
      {"/srv/a/b.txt", true, false, true, "/srv/a", "b.txt"},
      {"b.qxp", false, false, false, "", ""},
  };
  for (const Case& c : cases) {
    std::string folder = "stale", name = "stale";
    EXPECT_EQ(SplitHostPath(folder, name, c.slash, c.requireExtension, c.path), c.split) << c.path;
    EXPECT_EQ(folder, c.folder) << c.path;
    EXPECT_EQ(name, c.name) << c.path;
  }
}

TEST_F(Wrappers, AlertParameterTexts) {
  EXPECT_EQ(setHostParamTexts("Export failed", "C:\\a.qxp", "", "\xE9"), 0);
  EXPECT_EQ(state().alertParams, (std::array<std::u16string, 4>{u"Export failed", u"C:\\a.qxp", u"", u"\u00e9"}));
  faults().failingOperations.insert("new-host-string");
  // When making a host string fails, the whole call fails and none of the four stored parameters
  // change.
  EXPECT_NE(setHostParamTexts("x", "y", "z", "w"), 0);
  EXPECT_EQ(state().alertParams[0], u"Export failed");  // nothing half-set
}

}  // namespace
