// What the server lets in and out: listen addresses and ports as the ini file
// and the command line give them, the folders shared-folder jobs are
// confined to (links followed), and the growing wait of an address after
// wrong passwords.
#include <filesystem>
#include <optional>

#include "PluginOptions.h"
#include "ServerAccess.h"
#include "WrongPasswords.h"
#include "platform/hooks.h"
#include "server_test_support.h"

namespace {

using server_test::ServerTest;
namespace fs = std::filesystem;

class AccessTest : public ServerTest {};

TEST(ServerAccessText, ListenAddressesAndPorts) {
  const struct {
    const char* text;
    bool valid;
    std::uint32_t address;  // in network byte order, as the bytes stand
    std::optional<std::uint16_t> port;
  } cases[] = {
      {"", true, 0, std::nullopt},
      {"*", true, 0, std::nullopt},
      {"*:9000", true, 0, 9000},
      {"127.0.0.1", true, 0x0100007f, std::nullopt},
      {" 10.1.2.3:0 ", true, 0x0302010a, 0},
      {"255.255.255.255:65535", true, 0xffffffff, 65535},
      {"10.1.2.256", false, 0, std::nullopt},
      {"10.1.2", false, 0, std::nullopt},
      {"10.1.2.3.4", false, 0, std::nullopt},
      {"10.1.2.-3", false, 0, std::nullopt},
      {"10.1.2.3:65536", false, 0, std::nullopt},
      {"10.1.2.3:", false, 0, std::nullopt},
      {"10.1.2.3:http", false, 0, std::nullopt},
      {"localhost", false, 0, std::nullopt},
      {"0x7f.0.0.1", false, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::uint32_t address = 1;
    std::optional<std::uint16_t> port;
    ASSERT_EQ(ParseListenAddress(c.text, address, port), c.valid);
    if (!c.valid) continue;
    EXPECT_EQ(address, c.address);
    EXPECT_EQ(port, c.port);
  }
  std::uint16_t port = 1;
  for (const char* bad : {"abc", "-5", "70000", "", "8 0", "+80", "123456"}) EXPECT_FALSE(ParsePort(bad, port)) << bad;
  EXPECT_TRUE(ParsePort(" 0 ", port));
  EXPECT_EQ(port, 0);
  EXPECT_EQ(ListenPointText({0x0100007f, 0}), "127.0.0.1:8226");
}

// The command line's address comes before the ini file's, and its port
// before listenPort; a bad listenPort is named even then.
TEST_F(AccessTest, TheCommandLineComesBeforeTheIniFile) {
  SetOption(PluginOptions::kListenPort, "9001");
  SetOption(PluginOptions::kListenAddress, "10.0.0.1");
  std::string error;
  auto point = ConfiguredListenPoint(error);
  ASSERT_TRUE(point);
  EXPECT_EQ(ListenPointText(*point), "10.0.0.1:9001");
  xtplatform::GetHooks().serverAccess.listenAddress = "127.0.0.1:9002";
  point = ConfiguredListenPoint(error);
  ASSERT_TRUE(point);
  EXPECT_EQ(ListenPointText(*point), "127.0.0.1:9002");
  SetOption(PluginOptions::kListenPort, "abc");
  EXPECT_FALSE(ConfiguredListenPoint(error));
  EXPECT_EQ(error, "listenPort 'abc' in durno.ini is not a port: a number from 0 to 65535 is needed (0 is 8226)");
}

// Paths inside the folders pass, whichever way they are written; links are
// followed to where they lead, and a file to be made counts by its folder.
TEST_F(AccessTest, SharedFoldersHoldOnlyWhatLiesInThemOnceLinksAreFollowed) {
  for (const char* folder : {"C:\\share\\in", "C:\\share\\out", "C:\\shared2", "C:\\secret"}) {
    fs::create_directories(sandbox_.Native(folder));
  }
  sandbox_.WriteFile("C:\\share\\in\\a.qxp", "{}");
  sandbox_.WriteFile("C:\\secret\\b.qxp", "{}");
  fs::create_symlink(sandbox_.Native("C:\\secret\\b.qxp"), sandbox_.Native("C:\\share\\in\\link.qxp"));
  fs::create_directory_symlink(sandbox_.Native("C:\\secret"), sandbox_.Native("C:\\share\\out\\away"));
  fs::create_symlink(sandbox_.Native("C:\\secret\\new.pdf"), sandbox_.Native("C:\\share\\out\\dangling.pdf"));
  fs::create_directory_symlink(sandbox_.Native("C:\\share"), sandbox_.Native("C:\\alias"));

  const SharedFolders shared({"C:\\share", sandbox_.Native("C:\\missing").string()});
  EXPECT_TRUE(shared.Confined());
  const struct {
    const char* path;
    bool inside;
  } cases[] = {
      {"C:\\share", true},
      {"C:\\share\\in\\a.qxp", true},
      {"C:\\share\\out\\new.kvr", true},
      {"C:\\alias\\in\\a.qxp", true},
      {"C:\\share\\in\\..\\..\\secret\\b.qxp", false},
      {"C:\\share\\in\\link.qxp", false},
      {"C:\\share\\out\\away", false},
      {"C:\\share\\out\\away\\b.qxp", false},
      {"C:\\share\\out\\dangling.pdf", false},
      {"C:\\shared2", false},
      {"C:\\secret\\b.qxp", false},
      {"C:\\share\\nowhere\\new.kvr", false},
      {"Q:\\unmapped\\a.qxp", false},
  };
  for (const auto& c : cases) EXPECT_EQ(shared.Contains(c.path), c.inside) << c.path;

  EXPECT_TRUE(SharedFolders({}).Contains("C:\\secret\\b.qxp"));
  EXPECT_FALSE(SharedFolders({"C:\\missing"}).Contains("C:\\secret\\b.qxp"));

  // The command line's folders come before the ini file's list.
  SetOption(PluginOptions::kSharedFolders, "C:\\share\\in ; C:\\secret");
  EXPECT_EQ(SharedFolders::Configured().Folders(), (std::vector<std::string>{"C:\\share\\in", "C:\\secret"}));
  xtplatform::GetHooks().serverAccess.sharedFolders = {"C:\\share\\out"};
  EXPECT_EQ(SharedFolders::Configured().Folders(), (std::vector<std::string>{"C:\\share\\out"}));
}

TEST(ServerWrongPasswords, AnAddressWaitsLongerAfterEachWrongPasswordUntilItIsRight) {
  using Clock = WrongPasswords::Clock;
  using std::chrono::milliseconds;
  WrongPasswords wrong(milliseconds(100));
  const Clock::time_point start{};
  const std::uint32_t address = 1;
  const std::uint32_t other = 2;
  // Three typing errors cost nothing; then 100 ms, doubling up to 6400 ms.
  const int waits[] = {0, 0, 0, 100, 200, 400, 800, 1600, 3200, 6400, 6400};
  Clock::time_point now = start;
  for (const int wait : waits) {
    EXPECT_EQ(wrong.Failed(address, now), milliseconds(wait));
    EXPECT_EQ(wrong.WaitLeft(address, now), milliseconds(wait));
    now += milliseconds(wait);
    EXPECT_EQ(wrong.WaitLeft(address, now), Clock::duration::zero());
  }
  EXPECT_EQ(wrong.Failures(address), std::size(waits));
  EXPECT_EQ(wrong.WaitLeft(other, start), Clock::duration::zero());
  wrong.Succeeded(address);
  EXPECT_EQ(wrong.Failures(address), 0u);

  // A run of wrong passwords long past starts over.
  for (int i = 0; i < 4; ++i) wrong.Failed(other, start);
  EXPECT_EQ(wrong.Failed(other, start + WrongPasswords::kForgetAfter + milliseconds(1)), Clock::duration::zero());
  EXPECT_EQ(wrong.Failures(other), 1u);

  // Only so many addresses are remembered: the oldest goes.
  WrongPasswords many(milliseconds(100));
  for (std::uint32_t a = 0; a <= WrongPasswords::kMostAddresses; ++a) many.Failed(a, start + milliseconds(a));
  EXPECT_EQ(many.Failures(0), 0u);
  EXPECT_EQ(many.Failures(1), 1u);
  EXPECT_EQ(many.Failures(WrongPasswords::kMostAddresses), 1u);
}

}  // namespace
