// The options file of the real plug-in: "durno.ini" in the application
// folder's XTensions, found through the host's file references, read once at
// start-up and written back in the ini layout when the plug-in is unloaded.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "host_fixture.h"

namespace {

using integration::HostFixture;

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteAll(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(OptionsFile, ReadFromTheApplicationFolderAndWrittenBackAtUnload) {
  HostFixture fixture;
  const auto ini = fixture.AppFolder() / "XTensions" / "durno.ini";
  // Blanks around '=' and a comment above a section: not the saved layout.
  const std::string original = "[options]\nExtendedInterface=True\n; the port\n[Server]\nlistenPort = 8226\n";
  WriteAll(ini, original);
  // The report log is in the host's current folder; each load starts it anew.
  const auto reportLog = fixture.sandbox().Root() / "DurnoLogfile.txt";
  WriteAll(reportLog, "left over from an earlier run\n");

  ASSERT_TRUE(fixture.host().LoadPlugins()) << fixture.host().LastError();
  const std::string report = ReadAll(reportLog);
  EXPECT_EQ(report.find("left over"), std::string::npos) << report;
  // The option the plug-in object reads at start-up came from the file.
  EXPECT_NE(report.find("\nExtended mode:\tON\n"), std::string::npos) << report;
  EXPECT_NE(report.find("\nServer mode:\tOFF\n"), std::string::npos) << report;
  // Read, not written, while the plug-in runs.
  EXPECT_EQ(ReadAll(ini), original);

  fixture.host().Shutdown();
  EXPECT_EQ(ReadAll(ini), "\n[options]\nExtendedInterface=True\n\n; the port\n[Server]\nlistenPort= 8226\n");
}

TEST(OptionsFile, MissingFileIsNotCreated) {
  HostFixture fixture;
  const auto ini = fixture.AppFolder() / "XTensions" / "durno.ini";
  ASSERT_TRUE(fixture.host().LoadPlugins()) << fixture.host().LastError();
  fixture.host().Shutdown();
  EXPECT_FALSE(std::filesystem::exists(ini));
  EXPECT_EQ(ReadAll(fixture.sandbox().Root() / "DurnoLogfile.txt").find("Extended mode:\tON"), std::string::npos);
}

}  // namespace
