/*
 * Shows one host alert as a window plug-ins can find, gives timed dialogs their periodic message
 * once, then takes a posted click or else the scripted answer.
 */
#include "ui/HostAlerts.h"

#include "core/Host.h"
#include "ui/Dialogs.h"
#include "ui/UiRecorder.h"

namespace xthost {

int RunHostAlert(Host& host, const std::string& detail, const std::vector<std::int32_t>& buttons, int confirm) {
  WindowList& windows = host.Ui().Windows();
  const std::uint32_t window = windows.Open(kDialogClass, kAlertTitle, buttons);
  SendPeriodicMessages(host);
  const std::optional<std::int32_t> clicked = windows.TakeClick(window);
  const int answer = clicked ? *clicked : host.Ui().TakeAnswer(confirm);
  // Closing drops the window's handles, so later finds miss it.
  windows.Close(window);
  host.GetJournal().Add("alert", detail + " -> " + std::to_string(answer) + (clicked ? " (clicked)" : ""));
  return answer;
}

}  // namespace xthost
