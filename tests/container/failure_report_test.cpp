/*
 * Tests the kvl failure reports: Error and LocalizedError throw a FilterException carrying its id,
 * type and position, while Warning and LogEvent pass reports to messengers that can be replaced.
 * The default messengers write lines and show a box through the UiSink in the platform hooks, and
 * without a sink the platform prints the box as a line. BoxRecorder installs itself as that sink
 * for its lifetime, recording each box and giving a fixed answer. The remaining tests check that
 * FilterException copies keep their own text and that AssertFail returns on Yes or No and ends the
 * process on Cancel.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kvl/assert_fail.h"
#include "kvl/failure_report.h"
#include "kvl/filter_exception.h"
#include "platform/hooks.h"
#include "platform/win_system.h"

namespace {

using kvl::FE_Position;
using kvl::FilterException;
using kvl::sh_MessageType;

FilterException Caught(void (*raise)()) {
  try {
    raise();
  } catch (const FilterException& failure) {
    return failure;
  }
  ADD_FAILURE() << "nothing was thrown";
  return FilterException(0, sh_MessageType::Error);
}

TEST(FailureReport, ErrorsAreThrownWithTheirNumberAndPosition) {
  const FilterException plain = Caught([] { kvl::Error(44006); });
  EXPECT_EQ(plain.Id(), 44006);
  EXPECT_EQ(plain.Type(), sh_MessageType::Error);
  // Without a position the default FE_Position is kept and there is no text.
  EXPECT_EQ(plain.Position(), FE_Position());
  EXPECT_EQ(plain.Text(), nullptr);

  const FilterException localized = Caught([] { kvl::LocalizedError(34001, FE_Position(7, 9), "detail"); });
  EXPECT_EQ(localized.Id(), 34001);
  EXPECT_EQ(localized.Type(), sh_MessageType::Error);
  EXPECT_EQ(localized.Position(), FE_Position(7, 9));
}

std::vector<FilterException> reports;
void Record(const FilterException& report) { reports.push_back(report); }

TEST(FailureReport, WarningsAndLogEventsGoToTheirMessengers) {
  reports.clear();
  kvl::SetWarningMessenger(Record);
  kvl::SetLogEventMessenger(Record);
  kvl::Warning(1);
  kvl::LocalizedWarning(2, FE_Position(3, 4));
  kvl::LogEvent(5, "ignored");
  kvl::LocalizedLogEvent(6, FE_Position(7, 8));
  // A caught Error passed to Warning arrives typed as a warning, with its id and position kept.
  kvl::Warning(FilterException(9, sh_MessageType::Error, "text", FE_Position(1, 2)));
  // Messengers set to nullptr fall back to the defaults, so later tests are unaffected.
  kvl::SetWarningMessenger(nullptr);
  kvl::SetLogEventMessenger(nullptr);

  const struct {
    int id;
    sh_MessageType type;
    FE_Position position;
  } expected[] = {
      {1, sh_MessageType::Warning, {}},
      {2, sh_MessageType::Warning, {3, 4}},
      {5, sh_MessageType::LogEvent, {}},
      {6, sh_MessageType::LogEvent, {7, 8}},
      {9, sh_MessageType::Warning, {1, 2}},  // a caught failure reported as a warning
  };
  ASSERT_EQ(reports.size(), std::size(expected));
  for (std::size_t i = 0; i < reports.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(reports[i].Id(), expected[i].id);
    EXPECT_EQ(reports[i].Type(), expected[i].type);
    EXPECT_EQ(reports[i].Position(), expected[i].position);
  }
  // Only this last report is checked for text; it carries the string given to the exception.
  EXPECT_STREQ(reports.back().Text(), "text");
}

// Records the message boxes the library shows and answers them.
class BoxRecorder : public xtplatform::UiSink {
 public:
  // Installed in the hooks until destruction, so only one recorder should be alive at a time.
  explicit BoxRecorder(int answer) : answer_(answer) { xtplatform::GetHooks().ui = this; }
  ~BoxRecorder() override { xtplatform::GetHooks().ui = nullptr; }
  int MessageBox(const std::string& text, const std::string& caption, UINT type) override {
    // Records the caption, text and box type in one string so a whole box can be compared at once.
    boxes.push_back("[" + caption + "] " + text + " type=" + std::to_string(type));
    return answer_;
  }
  void Beep(UINT) override {}
  HWND FindWindow(const std::string&, const std::string&) override { return nullptr; }
  HWND GetDlgItem(HWND, int) override { return nullptr; }
  bool PostMessage(HWND, UINT, WPARAM, LPARAM) override { return false; }
  std::vector<std::string> boxes;

 private:
  int answer_;
};

// A warning shows the "Warning" box through the host's message box and
// keeps its line on standard error as its log; a log event is a line only.
TEST(FailureReport, DefaultMessengersShowAWarningBoxAndWriteLines) {
  kvl::SetWarningMessenger(Record);
  // Setting nullptr after a custom messenger restores the default.
  kvl::SetWarningMessenger(nullptr);  // the default back
  kvl::SetLogEventMessenger(nullptr);
  BoxRecorder ui(IDOK);
  testing::internal::CaptureStderr();
  kvl::Warning(33012);
  kvl::Warning(FilterException(44006, sh_MessageType::Error, "damaged"));
  // Each warning writes "Warning (id) text" to standard error and shows a "Warning" box with the
  // text "id", a blank line and the text, typed MB_OK.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Warning (33012) \nWarning (44006) damaged\n");
  const std::string ok = " type=" + std::to_string(MB_OK);
  EXPECT_EQ(ui.boxes, (std::vector<std::string>{"[Warning] 33012\n\n" + ok, "[Warning] 44006\n\ndamaged" + ok}));

  ui.boxes.clear();
  testing::internal::CaptureStdout();
  kvl::LogEvent(34000);
  // A log event prints "(id) text" to standard output and shows no box.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "(34000) \n");
  EXPECT_TRUE(ui.boxes.empty());
}

// Without a host the platform's box is a line too and answers OK at once:
// a warning never waits.
TEST(FailureReport, AWarningWithoutAHostDoesNotWait) {
  kvl::SetWarningMessenger(nullptr);
  testing::internal::CaptureStderr();
  kvl::Warning(33012);
  // No recorder is alive, so the platform prints the box on standard error after the warning line.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Warning (33012) \nMessageBox [Warning]: 33012\n\n\n");
}

TEST(FilterException, CopiesOwnTheirText) {
  auto original = std::make_unique<FilterException>(1, sh_MessageType::Error, std::string(100, 'a'));
  FilterException copy(*original);
  FilterException assigned(2, sh_MessageType::Warning, "short");
  assigned = *original;
  FilterException noText(3, sh_MessageType::LogEvent);
  noText = copy;
  copy = FilterException(4, sh_MessageType::Error);
  // Destroying the source shows that the copies hold their own text.
  original.reset();

  EXPECT_EQ(assigned.Text(), std::string(100, 'a'));
  EXPECT_EQ(noText.Text(), std::string(100, 'a'));
  // Assigning a text-less exception leaves no text behind.
  EXPECT_EQ(copy.Text(), nullptr);
  FilterException moved(std::move(assigned));
  EXPECT_EQ(moved.Text(), std::string(100, 'a'));
}

// The caption uses the file name after the last '\\' or '/', the whole string when neither occurs,
// and nothing for nullptr; Yes and No both return.
TEST(AssertFail, AsksWithThePlaceAndTextAndReturnsUnlessCancelled) {
  const struct {
    const char* file;
    const char* caption;
  } cases[] = {
      {"C:\\Durno\\Plugin\\Mixer.cpp", "Unexpected error at Mixer.cpp 734"},
      {"/src/Plugin/Mixer.cpp", "Unexpected error at Mixer.cpp 734"},
      {"Mixer", "Unexpected error at Mixer 734"},
      {nullptr, "Unexpected error at  734"},
  };
  for (const int answer : {IDYES, IDNO}) {
    for (const auto& c : cases) {
      BoxRecorder ui(answer);
      kvl::AssertFail(c.file, 734, "theLen < mMaxLen");
      const UINT type = MB_YESNOCANCEL | MB_ICONERROR | MB_TASKMODAL;
      EXPECT_EQ(ui.boxes, std::vector<std::string>{"[" + std::string(c.caption) +
                                                   "] theLen < mMaxLen\nBreak to debugger ('Cancel' aborts execution) ? type=" +
                                                   std::to_string(type)});
    }
  }
}

TEST(AssertFailDeathTest, CancelEndsTheProcess) {
  // Cancel ends the process with exit code 1.
  EXPECT_EXIT(
      {
        BoxRecorder ui(IDCANCEL);
        kvl::AssertFail("Mixer", 734, "theLen < mMaxLen");
      },
      ::testing::ExitedWithCode(1), "");
}

}  // namespace
