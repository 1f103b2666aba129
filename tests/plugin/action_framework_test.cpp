#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "ReportLog.h"
#include "XTension/BreakPoint.h"
#include "XTension/CBAdapter.h"
#include "XTension/Swing.h"
#include "sandbox.h"

namespace {

std::vector<int>& Performed() {
  static std::vector<int> performed;
  return performed;
}

// A listener that records its number when performed.
template <int N>
class Recorder : public Swing::AbstractAction<XTVoidRec*, N> {
 public:
  void ActionPerformed(XTVoidRec*) override { Performed().push_back(N); }
};

template <int N>
class IdleRecorder : public Swing::AbstractAction<XTIdleRec*, N> {
 public:
  void ActionPerformed(XTIdleRec*) override { Performed().push_back(N); }
};

using Button = Swing::AbstractButton<XTVoidRec*, 5>;
using Listener = Swing::ActionListener<XTVoidRec*>;

// Holds what the report log receives while it lives: the log is opened once
// per process in whatever folder was current then, so the file is not read.
class ReportLogCapture {
 public:
  ReportLogCapture() : previous_(ReportLog().rdbuf(text_.rdbuf())) {}
  ~ReportLogCapture() { ReportLog().rdbuf(previous_); }
  ReportLogCapture(const ReportLogCapture&) = delete;
  ReportLogCapture& operator=(const ReportLogCapture&) = delete;

  // From the last break-point line on, or all of it when there is none.
  std::string Tail() const {
    const std::string all = text_.str();
    const auto start = all.rfind("######## BreakPoint_DN:");
    return start == std::string::npos ? all : all.substr(start);
  }

 private:
  std::ostringstream text_;
  std::streambuf* previous_;
};

TEST(ActionFramework, ButtonFiresListenersInOrderAndIgnoresDuplicates) {
  // The report log's file, should this test open it, lands in a folder of its own.
  const testing_support::Sandbox sandbox;
  const ReportLogCapture log;
  Performed().clear();
  auto button = MakeRef<Button>();
  button->ActionPerformed(nullptr);  // no listeners: nothing happens
  EXPECT_TRUE(Performed().empty());

  const Ref<Listener> a(MakeRef<Recorder<101>>());
  const Ref<Listener> b(MakeRef<Recorder<102>>());
  const Ref<Listener> c(MakeRef<Recorder<103>>());
  button->addActionListener(a);
  button->addActionListener(b);
  button->addActionListener(c);
  button->addActionListener(a);
  EXPECT_NE(log.Tail().find("duplicated listener\n"), std::string::npos);
  button->removeActionListener(b);
  button->removeActionListener(b);
  EXPECT_NE(log.Tail().find("duplicated listener metastasis\n"), std::string::npos);

  Swing::FireButton<XTVoidRec*, 5>(nullptr);
  EXPECT_EQ(Performed(), (std::vector<int>{101, 103}));
  EXPECT_EQ(button->ListenerCount(), 2u);

  const std::int32_t held = a->RefCount();
  button.Reset();  // the singleton goes with the last reference, and so do its listener references
  EXPECT_EQ(a->RefCount(), held - 1);
  EXPECT_FALSE(Button::Instance());
}

TEST(ActionFramework, IdleAdapterFiresOnlyWhileEnabledAndAlwaysAnswersZero) {
  Performed().clear();
  auto adapter = MakeRef<CBAdapter>();
  XTIdleRec idle{xtapi::kIdleCode, 0};
  EXPECT_EQ(adapter->Call(&idle), 0);  // no listener yet
  adapter->addActionListener(Ref<Swing::ActionListener<XTIdleRec*>>(MakeRef<IdleRecorder<19>>()));
  EXPECT_EQ(adapter->Call(&idle), 0);
  adapter->SetEnabled(false);
  EXPECT_EQ(adapter->Call(&idle), 0);
  EXPECT_EQ(Performed(), std::vector<int>{19});
  EXPECT_TRUE(IdleButton::Instance());
}

TEST(ActionFramework, DisplayTexts) {
  const struct {
    int number;
    const char* text;
  } cases[] = {{1, " Action 1"},
               {4, " About Durno"},
               {5, " Export current document"},
               {6, " Export PDF coordinates"},
               {7, " Export XTags"},
               {8, " Export multiple documents"},
               {10, " Export to Morvane"},
               {15, " Import Morvane file"},
               {16, " Import multiple Morvane files"},
               {31, " Action 31"}};
  for (const auto& c : cases) {
    auto action = MakeRef<Swing::Action>(c.number);
    EXPECT_STREQ(action->Name().Text(), c.text);
  }
}

TEST(ActionFramework, BreakPointsCountUp) {
  const ReportLogCapture log;
  const std::uint32_t first = BreakPoint_DN("marker");
  EXPECT_NE(log.Tail().find("######## BreakPoint_DN:" + std::to_string(first) + " marker\n"), std::string::npos);
  EXPECT_EQ(BreakPoint_DN(nullptr), first + 1);
  EXPECT_EQ(log.Tail(), "######## BreakPoint_DN:" + std::to_string(first + 1) + "\n");
}

}  // namespace
