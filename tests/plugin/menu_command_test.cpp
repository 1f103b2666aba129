// The menu-command callback when something under it throws: the plug-in,
// linked in and activated through the host replacement, reports the failure,
// answers 0 and leaves the multi-document mode off.
#include <gtest/gtest.h>

#include <new>
#include <sstream>
#include <vector>

#include "ReportLog.h"
#include "XTension/Activation.h"
#include "XTension/DebugReport.h"
#include "XTension/DurnoInterface.h"
#include "XTension/HostTables.h"
#include "core/Host.h"
#include "sandbox.h"
#include "ui/MenuBar.h"
#include "xtapi/dialogs.h"

namespace {

xtapi::XTStatus ThrowingBrowse(std::uint32_t, std::uint32_t, std::uint32_t, std::int16_t*, std::int32_t*) {
  throw std::bad_alloc();
}

TEST(MenuCommand, AnExceptionIsReportedAndTheMultiDocumentModeEndsWithTheCommand) {
  testing_support::Sandbox box;
  box.WriteFile("C:\\app\\XTensions\\durno.ini", "[Options]\nextendedInterface=True\n");
  std::ostringstream log;
  std::streambuf* const previous = ReportLog().rdbuf(log.rdbuf());
  std::vector<DebugReport> reports;
  const DebugTraceSink previousSink = SetDebugTraceSink([&](const DebugReport& report) { reports.push_back(report); });
  {
    xthost::Host host({box.Root() / "app", {}});
    host.Tables().Define(xtapi::xcfh::kCode, xtapi::xcfh::BrowseFolder::kIndex, &ThrowingBrowse);
    ASSERT_TRUE(host.LoadLinkedPlugin("Durno.xnt", &XTActivateCallback, &host_tables::Unbind)) << host.LastError();
    // The modes live as long as the process; this test needs the extended one.
    DurnoInterface::Instance().SetExtendedMode(true);
    xthost::SendMenuAdd(host);
    ASSERT_TRUE(xthost::PickMenuItem(host, "Export multiple documents"));
    EXPECT_EQ(host.GetJournal().Entries().back().detail, "code=0x26a handlers=1 result=0x0");
    EXPECT_FALSE(DurnoInterface::Instance().IsMultiDocMode());
    host.Shutdown();
  }
  SetDebugTraceSink(previousSink);
  ReportLog().rdbuf(previous);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].kind, DebugReport::Kind::CallBackFailed);
  EXPECT_EQ(reports[0].code, 1001);
  const std::string text = log.str();
  EXPECT_NE(text.find("\nMultiDoc mode:\tON\n\nMultiDoc mode:\tOFF\n"), std::string::npos) << text;
  EXPECT_EQ(text.rfind("MultiDoc mode"), text.rfind("MultiDoc mode:\tOFF"));
}

}  // namespace
