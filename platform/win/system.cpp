/*
 * Provides Windows API calls on top of the platform hooks. Sleep uses the sleep hook when one is
 * set and otherwise nanosleep, GetLocalTime copies xtplatform::Now field by field into a
 * SYSTEMTIME, and the window and message calls forward to the hooks' ui object. Without a ui,
 * MessageBoxA prints caption and text to stderr and returns the default button chosen by
 * DefaultMessageBoxAnswer, window lookups return null and posting returns FALSE.
 */
#include <time.h>

#include <cstdio>

#include "platform/hooks.h"
#include "platform/win_system.h"

void Sleep(DWORD milliseconds) {
  const auto& hooks = xtplatform::GetHooks();
  if (hooks.sleep) {
    hooks.sleep(milliseconds);
    return;
  }
  // Splits the milliseconds into whole seconds and nanoseconds; for example, 1500 ms gives 1 s and
  // 500000000 ns.
  timespec wait{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
  // When nanosleep is interrupted it writes the unslept remainder back into wait, so each pass of
  // the loop sleeps only the time that is left.
  while (nanosleep(&wait, &wait) != 0) {
  }
}

void GetLocalTime(SYSTEMTIME* time) {
  if (!time) return;
  const xtplatform::LocalTime now = xtplatform::Now();
  time->wYear = static_cast<WORD>(now.year);
  time->wMonth = static_cast<WORD>(now.month);
  time->wDayOfWeek = static_cast<WORD>(now.dayOfWeek);
  time->wDay = static_cast<WORD>(now.day);
  time->wHour = static_cast<WORD>(now.hour);
  time->wMinute = static_cast<WORD>(now.minute);
  time->wSecond = static_cast<WORD>(now.second);
  time->wMilliseconds = static_cast<WORD>(now.milliseconds);
}

namespace xtplatform {

int DefaultMessageBoxAnswer(UINT type) {
  static constexpr int kButtons[6][3] = {
      {IDOK, IDOK, IDOK},            {IDOK, IDCANCEL, IDCANCEL},  {IDABORT, IDRETRY, IDIGNORE},
      {IDYES, IDNO, IDCANCEL},       {IDYES, IDNO, IDNO},         {IDRETRY, IDCANCEL, IDCANCEL},
  };
  // The low bits of type pick the button set, which is the row, and the MB_DEFMASK bits shifted
  // down by 8 pick the default button, which is the column. For example, MB_YESNOCANCEL with the
  // second default (0x3 | 0x100) gives row 3, column 1, which is IDNO.
  const UINT kind = type & MB_TYPEMASK;
  const UINT button = (type & MB_DEFMASK) >> 8;
  // Any kind above 5 or any default past the third button falls back to IDOK.
  if (kind > 5 || button > 2) return IDOK;
  return kButtons[kind][button];
}

}  // namespace xtplatform

int MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT type) {
  const std::string textString = text ? text : "";
  const std::string captionString = caption ? caption : "";
  if (auto* ui = xtplatform::GetHooks().ui) return ui->MessageBox(textString, captionString, type);
  std::fprintf(stderr, "MessageBox [%s]: %s\n", captionString.c_str(), textString.c_str());
  return xtplatform::DefaultMessageBoxAnswer(type);
}

BOOL MessageBeep(UINT type) {
  if (auto* ui = xtplatform::GetHooks().ui) {
    ui->Beep(type);
  } else {
    std::fprintf(stderr, "MessageBeep %u\n", type);
  }
  return TRUE;
}

HWND FindWindowA(LPCSTR className, LPCSTR windowName) {
  if (auto* ui = xtplatform::GetHooks().ui) return ui->FindWindow(className ? className : "", windowName ? windowName : "");
  return nullptr;
}

HWND GetDlgItem(HWND dialog, int itemId) {
  if (auto* ui = xtplatform::GetHooks().ui) return ui->GetDlgItem(dialog, itemId);
  return nullptr;
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (auto* ui = xtplatform::GetHooks().ui) return ui->PostMessage(window, message, wParam, lParam) ? TRUE : FALSE;
  return FALSE;
}
