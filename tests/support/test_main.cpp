// The main of every test executable. Each test process works in a temporary
// folder of its own: a folder made below $TMPDIR becomes $TMPDIR for the
// process and the programs it starts, and is removed when the tests end,
// whether they passed or not, so no run leaves files in the temporary folder.
// The registry goes in there too unless XT_REGISTRY names one.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

int main(int argc, char** argv) {
  testing::InitGoogleMock(&argc, argv);
  const char* const outer = std::getenv("TMPDIR");
  const std::filesystem::path base = outer && *outer ? outer : "/tmp";
  std::error_code error;
  std::filesystem::create_directories(base, error);
  std::string folder = (base / "durno-tests-XXXXXX").string();
  if (!mkdtemp(folder.data())) {
    std::perror(("tests: cannot make a temporary folder in " + base.string()).c_str());
    return 1;
  }
  setenv("TMPDIR", folder.c_str(), 1);
  setenv("XT_REGISTRY", (folder + "/registry").c_str(), 0);
  const int result = RUN_ALL_TESTS();
  std::filesystem::remove_all(folder, error);
  if (error) std::fprintf(stderr, "tests: %s was not removed: %s\n", folder.c_str(), error.message().c_str());
  return result;
}
