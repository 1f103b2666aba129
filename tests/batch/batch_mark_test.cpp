/*
 * Checks the batch-run marker kept in a registry that XT_REGISTRY redirects into a sandbox. A
 * separate helper process, started through popen, prints 1 when it claimed the marker and 0 when
 * it did not, and the tests compare its answer with what this process sees.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "BatchModeMark.h"
#include "RegistryKey.h"
#include "sandbox.h"

namespace {

// Runs the helper once and returns its first output line. "?" stands for a failed start or no
// output, so it never equals "0\n" or "1\n".
std::string RunClaimer() {
  FILE* pipe = popen(CLAIM_BATCH_MARKER, "r");
  if (!pipe) return "?";
  char line[16] = {};
  const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
  pclose(pipe);
  return read ? std::string(line) : "?";
}

TEST(BatchModeMark, FirstProcessClaimsOthersDoNotAndOnlyTheClaimerClears) {
  testing_support::Sandbox box;
  setenv("XT_REGISTRY", (box.Root() / "registry").c_str(), 1);

  // No marker: nobody claims anything.
  EXPECT_EQ(RunClaimer(), "0\n");

  {
    // Creates the marker key below the key a default RegistryKey opens. Before this block the
    // helper finds nothing to claim.
    RegistryKey maker;
    RegistryKey marker{RegistryKey::Empty{}};
    marker.Open(maker.Handle(), "Durno 50 Batch Mode", 0, KEY_ALL_ACCESS);
  }
  // Until IsBatchModeMarked runs, this process holds no claim.
  EXPECT_FALSE(HoldsBatchModeMark());
  EXPECT_TRUE(IsBatchModeMarked());  // this process is first
  EXPECT_TRUE(HoldsBatchModeMark());
  {
    RegistryKey maker;
    RegistryKey marker{RegistryKey::Empty{}};
    marker.Open(maker.Handle(), "Durno 50 Batch Mode", 0, KEY_ALL_ACCESS);
    std::string value;
    ASSERT_TRUE(marker.GetString("Durno", value));
    EXPECT_EQ(value, "Started");
  }
  EXPECT_EQ(RunClaimer(), "0\n");  // a second process sees the claim

  ClearBatchModeMark();
  // Clearing removes only the marker subkey, and its parent key stays.
  EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\ORVA\\Durno 50 Batch Mode"));
  EXPECT_TRUE(RegistryKeyExists(HKEY_LOCAL_MACHINE, "SOFTWARE\\ORVA"));
  unsetenv("XT_REGISTRY");
}

TEST(BatchModeMark, OfManyProcessesRacingForTheMarkerExactlyOneClaimsIt) {
  testing_support::Sandbox box;
  setenv("XT_REGISTRY", (box.Root() / "registry").c_str(), 1);
  {
    RegistryKey maker;
    RegistryKey marker{RegistryKey::Empty{}};
    marker.Open(maker.Handle(), "Durno 50 Batch Mode", 0, KEY_ALL_ACCESS);
  }
  std::vector<FILE*> claimers;
  // All eight helpers start before any output is read, so their claims race and exactly one may
  // succeed.
  for (int i = 0; i < 8; ++i) claimers.push_back(popen(CLAIM_BATCH_MARKER, "r"));
  int claimed = 0;
  for (FILE* pipe : claimers) {
    ASSERT_NE(pipe, nullptr);
    char line[16] = {};
    if (std::fgets(line, sizeof line, pipe) && std::string(line) == "1\n") ++claimed;
    pclose(pipe);
  }
  EXPECT_EQ(claimed, 1);
  unsetenv("XT_REGISTRY");
}

}  // namespace
