// Activation and registration of the real plug-in, read from the host's
// journal: the binding passes, the callbacks and identifiers, and every
// documented failure.
#include <gtest/gtest.h>

#include <sstream>

#include "host_fixture.h"
#include "platform/hooks.h"
#include "xtapi/menus.h"
#include "xtapi/xtapi.h"

namespace {

using integration::HostFixture;

// The tables of a binding pass with their selector counts, in request order.
constexpr const char* kListedTables =
    "XNDE:12 XAQF:19 XTPE:6 XPMF:1 XBUE:11 XBYL:67 XCDF:69 XCMJ:92 XCNG:15 XCSF:12 XCYE:7 XONE:7 XDTJ:12 "
    "XDHF:14 XDDL:107 XDGE:8 XDEG:24 XDNE:15 XEQE:2 XESF:27 XFJO:103 XFEE:36 XFMI:36 XFSE:12 XFUE:90 "
    "XFBE:4 XGFG:27 XGDF:8 XGYI:62 XGSE:17 XGEF:8 XHKI:14 XHJE:17 XHZE:8 XIFE:3 XIGF:16 XKSG:25 XLCE:11 "
    "XLTE:2 XMBG:13 XMYE:7 XMNE:1 XMOH:18 XNTK:19 XPHF:24 XPBI:23 XPUJ:152 LTYE:97 XPGL:317 XOQE:12 "
    "XPSJ:86 XOTE:29 XNEE:13 XRTE:4 XSBE:15 XSDG:20 XSEE:26 XSIJ:104 XSME:5 XSQE:16 XSSE:5 XSUE:15 "
    "XSFE:10 XSJE:0 XSNE:2 XSZI:16 XTGE:17 XTYG:112 XTSE:13 XTUF:7 XUSE:7 XUEK:30 XUUG:24 XWQJ:24 "
    "XCFH:81 XZCE:15 XZDE:22 XZEE:4 XZFE:2 XZGG:80 XZHE:2 XZIE:16 XZKE:5 XZME:9 XZNE:10 XZOE:18 XZSE:26 "
    "XDWF:19 XRSF:3 XMME:36 XXSF:4 XXCG:24 XXUG:29 XMHE:4 XRBE:2 XMFJ:369 XBGL:69 XZRF:6 XIOF:21 XVJG:16 "
    "XMVG:43 XPKQ:68 XSOK:28 XDFO:20 XBCE:1 XACE:11 XRNE:28 XATE:79 XIME:14 XPDE:10 XVSE:8 XBEE:6 "
    "XGQE:18 XADE:3 XTFE:110 XOUE:8 XBLF:1 XTTE:13 XTNE:3 XQEE:2 XQDE:6 ";

// Each "NAME:count" entry becomes a request for count + 1 words; for example "XNDE:12" gives
// "request-table XNDE words=13". The trailing space in kListedTables ends the last read cleanly,
// because >> skips whitespace.
std::vector<std::string> ListedRequests() {
  std::vector<std::string> lines;
  std::istringstream in(kListedTables);
  std::string item;
  while (in >> item) {
    const auto colon = item.find(':');
    lines.push_back("request-table " + item.substr(0, colon) +
                    " words=" + std::to_string(std::stoi(item.substr(colon + 1)) + 1));
  }
  return lines;
}

// List-free tables are requested with zero words.
std::vector<std::string> ListFree(const std::vector<std::uint32_t>& codes) {
  std::vector<std::string> lines;
  for (const std::uint32_t code : codes) lines.push_back("request-table " + xthost::CodeText(code) + " words=0");
  return lines;
}

// Twenty codes: four, then twelve from the loop (third runs 0x41 to 0x4C inclusive, placed in the
// second-lowest byte, so 0x41 gives 0x4C474102), then four more.
std::vector<std::uint32_t> ListFreeCodes() {
  std::vector<std::uint32_t> codes = {0x4C544101, 0x4C544201, 0x4C544301, 0x4C544401};
  for (std::uint32_t third = 0x41; third <= 0x4C; ++third) codes.push_back(0x4C470002 | (third << 8));
  codes.insert(codes.end(), {0x51534101, 0x51534301, 0x51534201, 0x4C4F4101});
  return codes;
}

void Append(std::vector<std::string>& to, const std::vector<std::string>& more) {
  to.insert(to.end(), more.begin(), more.end());
}

// Only these kinds are checked for their order against one another; other journal lines are left
// out.
const std::vector<std::string> kRegistrationKinds = {
    "request-table", "lookup-name", "lookup-table-name", "register-callback", "register-identifier",
    "registered",    "show-text",   "open-resources",    "code-request"};

// Priority 200 is the default used by most callbacks; only 0x6a is expected at 10.
std::string Callback(std::uint32_t code, int priority = 200) {
  return "register-callback code=" + xthost::Hex(code) + " priority=" + std::to_string(priority);
}

TEST(Registration, BindsRegistersAndShutsDownInOrder) {
  HostFixture fixture;
  ASSERT_TRUE(fixture.host().LoadPlugins()) << fixture.host().LastError();

  std::vector<std::string> expected;
  // n from 0 to 14 gives the fifteen codes 0x1000 to 0x100e, all requested before any table.
  for (int n = 0; n < 15; ++n) expected.push_back("code-request " + xthost::Hex(0x1000 + n));
  // First pass: listed tables, list-free tables, the three named tables.
  Append(expected, ListedRequests());
  Append(expected, ListFree(ListFreeCodes()));
  Append(expected, {"lookup-table-name 0x41545058", "request-table ATPX words=0", "lookup-name 0x41545058",
                    "lookup-name 0x594c51", "lookup-table-name 0x594c51", "request-table 0x594c51 words=0",
                    "lookup-name 0x46445058", "lookup-table-name 0x46445058", "request-table FDPX words=0"});
  // The plug-in object registers the menu command before anything else.
  expected.push_back(Callback(0x26a));
  expected.push_back("open-resources handle=1");
  expected.push_back(Callback(4));
  expected.push_back(Callback(0x1000));
  expected.push_back(Callback(0x86));
  // n starts at 1 because 0x1000 was already registered above, between 4 and 0x86.
  for (int n = 1; n < 15; ++n) expected.push_back(Callback(0x1000 + n));
  // The callback manager's filled slots.
  Append(expected, {Callback(6), Callback(7), Callback(10)});
  // Second pass: no named tables, the repeats at its end.
  Append(expected, ListedRequests());
  Append(expected, ListFree(ListFreeCodes()));
  // The repeats are seven codes: the first four list-free codes and three of the last four,
  // leaving out 0x4C4F4101 and the twelve looped codes.
  Append(expected, ListFree({0x4C544101, 0x4C544201, 0x4C544301, 0x4C544401, 0x51534101, 0x51534301, 0x51534201}));
  // 0x913 is registered before 0x912, and "registered" with result 0x0 ends the sequence.
  Append(expected, {Callback(0x2a9), Callback(0x1f5), Callback(0x6a, 10), "register-identifier 0x913",
                    "register-identifier 0x912", "registered result=0x0"});
  EXPECT_EQ(fixture.Lines(kRegistrationKinds), expected);
  // These registration lines are checked apart from the list above, since their kinds are not in
  // kRegistrationKinds.
  EXPECT_EQ(fixture.Lines({"announce", "register-registration", "register-code-request"}),
            (std::vector<std::string>{"announce 200", "register-registration priority=200",
                                      "register-code-request priority=200"}));

  // Three idle runs give three code 0xa callbacks. Shutdown then sends code 4 before the resources
  // close and the library unloads.
  EXPECT_EQ(fixture.host().RunIdle(3), 3);
  fixture.host().Shutdown();
  const auto lines = fixture.Lines({"callback", "close-resources", "unload"});
  EXPECT_EQ(lines, (std::vector<std::string>{"callback code=0xa handlers=1 result=0x0",
                                             "callback code=0xa handlers=1 result=0x0",
                                             "callback code=0xa handlers=1 result=0x0",
                                             "callback code=0x4 handlers=1 result=0x0", "close-resources handle=1",
                                             "unload Durno.xnt"}));
}

// One failure scenario: the fault to inject, whether LoadPlugins should succeed, and which
// registration lines should appear in the journal.
struct FailureCase {
  const char* name;
  xthost::Faults faults;
  bool loads;
  std::string result;           // the "registered" line, or "" when registration never ran
  bool setupMessage;
  bool engineCallbacks;         // 0x2a9, 0x1f5, 0x6a registered
  std::vector<std::string> identifiers;
  bool dialogCallbacks;         // code 4 and the custom codes registered
};

// nth counts requests of that table across the whole load. For 0x4C544101, 1 is the first pass, 2
// the second and 3 its repeat at the end of the second pass.
xthost::Faults Refuse(std::uint32_t table, int nth) {
  xthost::Faults faults;
  faults.refusedTableRequests.insert({table, nth});
  return faults;
}

// Refusals in the second pass still load, with result 0x0 and both identifiers, but without the
// engine callbacks. A refused 0x913 registers the engine callbacks, never tries 0x912 and fails
// the load.
std::vector<FailureCase> FailureCases() {
  std::vector<FailureCase> cases;
  xthost::Faults fifteenth;
  fifteenth.refuseCodeRequest = 15;
  cases.push_back({"fifteenth code refused", fifteenth, false, "", false, false, {}, false});
  cases.push_back({"first pass refused", Refuse(xtapi::FourCC("XNDE"), 1), false, "registered result=0x51000401",
                   true, false, {}, false});
  cases.push_back({"first pass named table refused", Refuse(0x46445058, 1), false,
                   "registered result=0x51000401", true, false, {}, false});
  cases.push_back({"second pass refused", Refuse(xtapi::FourCC("XQDE"), 2), true, "registered result=0x0", false,
                   false, {"register-identifier 0x913", "register-identifier 0x912"}, true});
  cases.push_back({"second pass repeat refused", Refuse(0x4C544101, 3), true, "registered result=0x0", false,
                   false, {"register-identifier 0x913", "register-identifier 0x912"}, true});
  xthost::Faults identifier;
  identifier.refusedIdentifiers.insert(0x913);
  cases.push_back({"identifier 0x913 refused", identifier, false, "registered result=0x51000401", false, true,
                   {"register-identifier 0x913 refused"}, true});
  xthost::Faults level;
  // An interface level the plug-in does not accept fails during the first pass: the setup message
  // is shown, and the callbacks and identifiers are not registered.
  level.interfaceLevel = xtapi::XTInterfaceLevel{11, 324, 0x40E50000};
  cases.push_back({"wrong interface level", level, false, "registered result=0x51000401", true, false, {}, false});
  return cases;
}

TEST(Registration, FailureCases) {
  for (const FailureCase& c : FailureCases()) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh fixture, so the faults and journal of one case do not carry into the
    // next.
    HostFixture fixture(c.faults);
    EXPECT_EQ(fixture.host().LoadPlugins(), c.loads);
    const auto registered = fixture.Lines({"registered"});
    EXPECT_EQ(registered, c.result.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.result});
    EXPECT_EQ(fixture.Lines({"show-text"}),
              c.setupMessage ? std::vector<std::string>{"show-text \"Durno setup failed\" length=19"}
                             : std::vector<std::string>{});
    const auto callbacks = fixture.Lines({"register-callback"});
    const auto has = [&](const std::string& line) {
      return std::find(callbacks.begin(), callbacks.end(), line) != callbacks.end();
    };
    EXPECT_EQ(has(Callback(0x2a9)), c.engineCallbacks);
    EXPECT_EQ(has(Callback(0x1f5)), c.engineCallbacks);
    EXPECT_EQ(has(Callback(0x6a, 10)), c.engineCallbacks);
    EXPECT_EQ(has(Callback(4)), c.dialogCallbacks);
    // Without the plug-in object nothing at all was registered.
    if (!c.dialogCallbacks) {
      EXPECT_TRUE(callbacks.empty());
    }
    EXPECT_EQ(has(Callback(0x1000)), c.dialogCallbacks);
    EXPECT_EQ(fixture.Lines({"register-identifier"}), c.identifiers);
    fixture.host().Shutdown();
  }
}

TEST(Registration, APluginObjectThatCannotStartLeavesNothingHalfSetUp) {
  HostFixture fixture;
  // Making the platform's OLE start fail stops the plug-in object after it has registered the menu
  // command.
  xtplatform::GetHooks().failOleInitialize = 1;
  EXPECT_FALSE(fixture.host().LoadPlugins());
  // Lines keeps journal order: the setup message comes before the failed "registered" line.
  EXPECT_EQ(fixture.Lines({"registered", "show-text"}),
            (std::vector<std::string>{"show-text \"Durno setup failed\" length=19", "registered result=0x51000401"}));
  // Only the menu command, registered while the object was being made.
  EXPECT_EQ(fixture.Lines({"register-callback", "register-identifier"}), std::vector<std::string>{Callback(0x26a)});
  // The host may still send it: the released object and manager are not reached.
  xtapi::xthandlecommandrec command{xtapi::kMenuCommandCode, 2001};
  // The menu command callback stays registered, and sending it answers 0 without reaching the
  // released object.
  EXPECT_EQ(fixture.host().SendCallback(&command), 0);
  fixture.host().Shutdown();
  EXPECT_EQ(fixture.Lines({"unload"}), std::vector<std::string>{"unload Durno.xnt"});
}

TEST(Registration, FifteenthCodeRefusedKeepsTheFirstFourteen) {
  xthost::Faults faults;
  faults.refuseCodeRequest = 15;
  HostFixture fixture(faults);
  EXPECT_FALSE(fixture.host().LoadPlugins());
  const auto codes = fixture.Lines({"code-request", "code-requests-done"});
  // Sixteen lines: fourteen granted codes 0x1000 to 0x100d, the refused fifteenth, and the failing
  // done line.
  ASSERT_EQ(codes.size(), 16u);
  EXPECT_EQ(codes[13], "code-request 0x100d");
  EXPECT_EQ(codes[14], "code-request refused");
  EXPECT_EQ(codes[15], "code-requests-done result=0x51000401");
  // Registration stops before binding, so no table is ever requested.
  EXPECT_TRUE(fixture.Lines({"request-table"}).empty());
}

TEST(Registration, ManagedCallbackAfterShutdownAnswersZero) {
  HostFixture fixture;
  ASSERT_TRUE(fixture.host().LoadPlugins());
  // Shutdown without unloading keeps the library loaded, so the managed callbacks can still be
  // sent and must answer 0.
  fixture.host().Shutdown(/*unload=*/false);
  xtapi::XTIdleRec idle{xtapi::kIdleCode, 0};
  EXPECT_EQ(fixture.host().SendCallback(&idle), 0);
  std::uint32_t menu[2] = {xtapi::kAddMenuItemsCode, 0};
  EXPECT_EQ(fixture.host().SendCallback(menu), 0);
  fixture.host().Unload();
}

TEST(Registration, ReloadingStartsFromAFreshPlugin) {
  // The library really unloads: a second load registers everything again.
  for (int round = 0; round < 2; ++round) {
    HostFixture fixture;
    ASSERT_TRUE(fixture.host().LoadPlugins());
    const auto callbacks = fixture.Lines({"register-callback"});
    // Each round's fixture has its own journal, which must hold exactly one registration of
    // callback 10.
    EXPECT_EQ(std::count(callbacks.begin(), callbacks.end(), Callback(10)), 1) << "round " << round;
    fixture.host().Shutdown();
  }
}

}  // namespace
