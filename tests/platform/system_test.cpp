/*
 * Tests that the platform's Windows replacements go through the shared hooks object. With no UI
 * sink, a message box answers at once with its default button's answer; with a sink, message boxes
 * and beeps are handed to it. Sleep and local time call whatever functions are injected. The hooks
 * are shared by the whole process, so each test resets them before use.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/hooks.h"
#include "platform/win_system.h"

namespace {

TEST(PlatformSystem, DefaultMessageBoxAnswers) {
  // The answer follows the default-button flag. MB_OKCANCEL | MB_DEFBUTTON2 gives Cancel, the
  // second button; with no default-button flag the first button wins.
  const struct { UINT type; int answer; } cases[] = {
      {MB_OK, IDOK},
      {MB_OKCANCEL, IDOK},
      {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
      {MB_YESNO | MB_ICONQUESTION, IDYES},
      {MB_YESNO | MB_DEFBUTTON2, IDNO},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
      {MB_RETRYCANCEL, IDRETRY},
  };
  for (const auto& c : cases) EXPECT_EQ(xtplatform::DefaultMessageBoxAnswer(c.type), c.answer) << c.type;
  // Without a UI sink nothing blocks: the default answer comes back.
  xtplatform::GetHooks().Reset();
  EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", MB_YESNO | MB_DEFBUTTON2), IDNO);
}

class RecordingSink : public xtplatform::UiSink {
 public:
  // Always answers Cancel, so a test can tell that the sink chose the answer and not the default.
  int MessageBox(const std::string& text, const std::string& caption, UINT) override {
    seen.push_back(caption + "|" + text);
    return IDCANCEL;
  }
  void Beep(UINT type) override { seen.push_back("beep " + std::to_string(type)); }
  HWND FindWindow(const std::string&, const std::string&) override { return nullptr; }
  HWND GetDlgItem(HWND, int) override { return nullptr; }
  bool PostMessage(HWND, UINT, WPARAM, LPARAM) override { return true; }
  std::vector<std::string> seen;
};

TEST(PlatformSystem, UiCallsGoToTheSinkAndClockAndSleepAreInjectable) {
  RecordingSink sink;
  auto& hooks = xtplatform::GetHooks();
  hooks.Reset();
  hooks.ui = &sink;
  // OK is the default here, so getting IDCANCEL back shows that the sink answered.
  EXPECT_EQ(MessageBoxA(nullptr, "Save?", "Durno", MB_OKCANCEL), IDCANCEL);
  MessageBeep(0);
  EXPECT_EQ(sink.seen, (std::vector<std::string>{"Durno|Save?", "beep 0"}));

  std::vector<DWORD> slept;
  hooks.sleep = [&](DWORD ms) { slept.push_back(ms); };
  // Of these fields, the test checks only the year (2026), the month (12) and the sixth field,
  // which lands in wSecond (9).
  hooks.clock = [] { return xtplatform::LocalTime{2026, 12, 12, 14, 5, 9, 7, 6}; };
  Sleep(20);
  SYSTEMTIME now;
  GetLocalTime(&now);
  EXPECT_EQ(slept, std::vector<DWORD>{20});
  EXPECT_EQ(now.wYear, 2026);
  EXPECT_EQ(now.wMonth, 12);
  EXPECT_EQ(now.wSecond, 9);
  // The sink and the slept vector are locals of this test, so the hooks must not keep pointing at
  // them afterwards.
  hooks.Reset();
}

}  // namespace
