// The host's own alerts: each is a dialog window of the host (class
// "#32770", titled "QuarkXPress (tm)") with its buttons as items, so a
// plug-in's window calls can find it and click it. While an alert waits, the
// dialogs whose timer runs get their periodic message; a click posted to one
// of its buttons then answers it, else the UI script does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace xthost {

class Host;

// The title of the host's alert windows.
inline constexpr char kAlertTitle[] = "QuarkXPress (tm)";

// Shows an alert with these button ids and answers the button that closed
// it; `confirm` is the answer when nothing is scripted. The journal gets
// "alert <detail> -> <answer>", with " (clicked)" when a plug-in's posted
// click closed it.
int RunHostAlert(Host& host, const std::string& detail, const std::vector<std::int32_t>& buttons, int confirm);

}  // namespace xthost
