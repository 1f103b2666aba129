/*
 * Tests the callback manager's table of handlers by code. Codes with no handler, or past the end
 * of the table, answer 0 and send one CallBackFailed report with code 1000. Exceptions a handler
 * throws are caught and reported with a code that depends on what was thrown. A handler gets the
 * record and its answer is passed back, and putting the same handler in a slot twice keeps its
 * reference count unchanged. ReportRecorder captures reports for its lifetime; handlers go into
 * the shared manager and are cleared before each test ends.
 */
#include <gtest/gtest.h>

#include <new>
#include <vector>

#include "XTension/CBManager.h"
#include "XTension/DebugReport.h"
#include "XTension/DurnoException.h"

namespace {

// Records what the debug reporters were handed while it lives.
class ReportRecorder {
 public:
  // The sink captures this. The destructor puts back whichever sink was in place before, so
  // recorders in nested scopes unwind in order.
  ReportRecorder() {
    previous_ = SetDebugTraceSink([this](const DebugReport& report) { reports.push_back(report); });
  }
  ~ReportRecorder() { SetDebugTraceSink(previous_); }
  std::vector<DebugReport> reports;

 private:
  DebugTraceSink previous_;
};

// Wraps any callable that takes the record and returns XTStatus into a CBGlue handler.
template <typename Body>
class LambdaCallBack : public CBGlue {
 public:
  explicit LambdaCallBack(Body body) : body_(body) {}
  XTStatus Call(void* record) override { return body_(record); }

 private:
  Body body_;
};

template <typename Body>
Ref<CBGlue> MakeCallBack(Body body) {
  return Ref<CBGlue>(MakeRef<LambdaCallBack<Body>>(body));
}

TEST(CallbackManager, MissingOrOutOfRangeCodesAnswerZeroAndReportWrongParameter) {
  CBManager manager;
  // Codes 5 and 989 are empty slots on a fresh manager. Code 990 is past the table's end
  // (SetCallBack refuses it below), and 0xFFFFFFFF is the largest code.
  for (const std::uint32_t code : {5u, 989u, 990u, 0xFFFFFFFFu}) {
    ReportRecorder recorder;
    std::uint32_t record[2] = {code, 0};
    EXPECT_EQ(manager.Invoke(code, record, true), 0);
    ASSERT_EQ(recorder.reports.size(), 1u) << code;
    EXPECT_EQ(recorder.reports[0].kind, DebugReport::Kind::CallBackFailed);
    EXPECT_EQ(recorder.reports[0].code, 1000);
    EXPECT_EQ(recorder.reports[0].text, "\n CallBackFailed");
  }
  ReportRecorder quiet;
  // With false as the third argument, a missing handler still answers 0 but sends no report.
  EXPECT_EQ(manager.Invoke(5, nullptr, false), 0);
  EXPECT_TRUE(quiet.reports.empty());
}

TEST(CallbackManager, ExceptionsFromHandlersAreReportedWithTheirCodes) {
  struct Case {
    const char* name;
    Ref<CBGlue> handler;
    std::int16_t code;
  };
  // A DurnoException keeps its own code (1011). std::bad_alloc and a thrown int both give 1001,
  // and a thrown string literal gives 1002.
  const Case cases[] = {
      {"DurnoException", MakeCallBack([](void*) -> XTStatus { throw DurnoException(1011, "cannot create"); }), 1011},
      {"bad_alloc", MakeCallBack([](void*) -> XTStatus { throw std::bad_alloc(); }), 1001},
      {"int", MakeCallBack([](void*) -> XTStatus { throw 7; }), 1001},
      {"other", MakeCallBack([](void*) -> XTStatus { throw "text"; }), 1002},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(CBManager::SetCallBack(40, c.handler));
    ReportRecorder recorder;
    std::uint32_t record[2] = {40, 0};
    EXPECT_EQ(GetCBManager()->Invoke(40, record, true), 0) << c.name;
    ASSERT_EQ(recorder.reports.size(), 1u) << c.name;
    EXPECT_EQ(recorder.reports[0].code, c.code) << c.name;
  }
  CBManager::SetCallBack(40, nullptr);
}

TEST(CallbackManager, DispatchPassesTheRecordAndTheAnswer) {
  std::uint32_t seen = 0;
  // DispatchCallBack is given no code, so it takes it from the record's first word (41 here).
  ASSERT_TRUE(CBManager::SetCallBack(41, MakeCallBack([&](void* record) -> XTStatus {
    seen = static_cast<std::uint32_t*>(record)[1];
    return 77;
  })));
  std::uint32_t record[2] = {41, 1234};
  EXPECT_EQ(DispatchCallBack(record), 77);
  EXPECT_EQ(seen, 1234u);
  CBManager::SetCallBack(41, nullptr);
}

TEST(CallbackManager, SetCallBackRefusesCodesBeyondTheTableAndKeepsTheSameObject) {
  ReportRecorder recorder;
  auto handler = MakeCallBack([](void*) -> XTStatus { return 1; });
  EXPECT_FALSE(CBManager::SetCallBack(990, handler));
  EXPECT_FALSE(CBManager::SetCallBack(5000, handler));
  // Each refused code sends one report.
  EXPECT_EQ(recorder.reports.size(), 2u);
  EXPECT_FALSE(GetCBManager()->IsFilled(989));

  ASSERT_TRUE(CBManager::SetCallBack(42, handler));
  const std::int32_t held = handler->RefCount();
  // Setting the object a slot already holds adds no reference; setting nullptr later releases the
  // one reference the slot held.
  ASSERT_TRUE(CBManager::SetCallBack(42, handler));  // the slot already holds it
  EXPECT_EQ(handler->RefCount(), held);
  CBManager::SetCallBack(42, nullptr);
  EXPECT_EQ(handler->RefCount(), held - 1);
}

}  // namespace
