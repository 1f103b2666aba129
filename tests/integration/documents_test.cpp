// The host replacement's documents with the real plug-in loaded: the samples
// open beside it and stay intact through its idle calls and shut-down, and
// the command line opens projects.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "host_fixture.h"
#include "model/HostState.h"
#include "model/ProjectFile.h"

namespace {

using integration::HostFixture;

const std::filesystem::path kSamples = DURNO_SAMPLES_DIR;

std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST(Documents, SamplesStayIntactWithThePluginLoaded) {
  HostFixture fixture;
  ASSERT_TRUE(fixture.host().LoadPlugins()) << fixture.host().LastError();
  xthost::model::Workspace& documents = fixture.host().State().documents;
  for (const char* sample : {"two-layouts.qxp", "cyrillic.qxp"}) {
    std::filesystem::copy_file(kSamples / sample, fixture.sandbox().Root() / sample);
    const auto opened = documents.Open(std::string("C:\\") + sample);
    ASSERT_EQ(opened.status, 0) << opened.error;
  }
  EXPECT_EQ(fixture.host().RunIdle(3), 3);
  fixture.host().Shutdown();
  ASSERT_EQ(documents.Projects().size(), 2u);
  for (const auto& open : documents.Projects()) {
    std::string error;
    ASSERT_EQ(documents.Save(*open, error), 0) << error;
    const std::string sample = open->path.substr(3);
    EXPECT_EQ(ReadAll(fixture.sandbox().Root() / sample), ReadAll(kSamples / sample)) << sample;
  }
}

// Runs xthost with the arguments; answers its exit status and output.
int RunHost(const std::string& arguments, std::string& output) {
  const char* const build = std::getenv("DURNO_BUILD_DIR");
  if (!build) return -1;
  const std::string command = std::string(build) + "/bin/xthost " + arguments + " 2>&1";
  FILE* const pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  std::array<char, 4096> chunk;
  while (const std::size_t read = std::fread(chunk.data(), 1, chunk.size(), pipe)) output.append(chunk.data(), read);
  const int status = pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Documents, TheCommandLineOpensProjects) {
  const char* const build = std::getenv("DURNO_BUILD_DIR");
  if (!build || !std::filesystem::exists(std::filesystem::path(build) / "bin" / "xthost")) {
    GTEST_SKIP() << "needs the built xthost (run through ctest)";
  }
  HostFixture fixture;
  const std::string app = fixture.AppFolder().string();
  std::string output;
  ASSERT_EQ(RunHost("--app " + app + " --open " + (kSamples / "two-layouts.qxp").string() + " --idle 1", output), 0)
      << output;
  EXPECT_NE(output.find("open-project Z:\\"), std::string::npos) << output;
  EXPECT_NE(output.find("two-layouts.qxp result=0"), std::string::npos) << output;

  output.clear();
  EXPECT_EQ(RunHost("--app " + app + " --open /no/such/project.qxp", output), 1);
  EXPECT_NE(output.find("xthost: cannot open /no/such/project.qxp: "), std::string::npos) << output;

  output.clear();
  EXPECT_EQ(RunHost("--help", output), 0);
  EXPECT_NE(output.find("--open FILE"), std::string::npos);
}

}  // namespace
