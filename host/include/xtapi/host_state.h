// Host-wide calls: the host's version, its menu commands and settings
// (application table), the host's error report (error table), the alert
// parameter texts (alert table) and the plug-ins' menus (menu table).
#pragma once

#include <cstdint>

#include "xtapi/entry.h"
#include "xtapi/tables.h"

namespace xtapi {

namespace xaqf {
// Writes the version word (major in bits 24-31, minor in 16-23, revision in
// 0-15); answers non-zero when the host knows its version.
using GetHostVersion = Entry<kCode, 1, std::int32_t (*)(std::uint32_t* version)>;
using DoMenuCommand = Entry<kCode, 2, XTStatus (*)(std::int32_t command)>;
using GetHostSetting = Entry<kCode, 3, XTStatus (*)(std::int32_t setting, std::uint8_t* value)>;
using SetHostSetting = Entry<kCode, 4, XTStatus (*)(std::int32_t setting, std::uint8_t value)>;
inline constexpr std::int32_t kSaveCommand = 105;
// The two host-wide settings a conversion switches off while it runs.
inline constexpr std::int32_t kSettingAutoSave = 1;
inline constexpr std::int32_t kSettingAutoBackup = 2;
// The host-wide working mode; text and item-data calls expect mode 1.
using GetTextMode = Entry<kCode, 16, XTStatus (*)(std::int32_t* mode)>;
using SetTextMode = Entry<kCode, 17, XTStatus (*)(std::int32_t mode)>;
struct XTDateTime {
  std::int16_t year;
  std::int16_t month;
  std::int16_t day;
  std::int16_t hour;
  std::int16_t minute;
  std::int16_t second;
};
// The host's clock: local date and time.
using GetDateTime = Entry<kCode, 18, XTStatus (*)(XTDateTime* now)>;
}  // namespace xaqf

namespace xesf {
inline constexpr std::uint32_t kCode = FourCC("XESF");
using SetHostError = Entry<kCode, 1, XTStatus (*)(XTStatus status)>;
using GetHostError = Entry<kCode, 2, XTStatus (*)()>;
}  // namespace xesf

namespace xate {
inline constexpr std::uint32_t kCode = FourCC("XATE");
// The four texts of the next alert (host strings; 0 for an empty text).
using SetAlertParamTexts =
    Entry<kCode, 1, XTStatus (*)(std::uint32_t text1, std::uint32_t text2, std::uint32_t text3, std::uint32_t text4)>;
// Shows an alert with the parameter texts; answers the item that closed it
// (1 the confirming one), 0 when the alert could not be shown.
using ShowAlert = Entry<kCode, 2, std::int32_t (*)(std::int32_t alertId)>;
inline constexpr std::int32_t kMessageAlert = 512;
}  // namespace xate

namespace xmvg {
inline constexpr std::uint32_t kCode = FourCC("XMVG");
using NewMenu = Entry<kCode, 1, XTStatus (*)(std::uint32_t titleString, std::uint32_t* menu)>;
using DisposeMenu = Entry<kCode, 2, XTStatus (*)(std::uint32_t menu)>;
// Places the menu in the menu bar after the menu *menuId names (0: at the
// end); *menuId then holds the new menu's id. `code` is the placement kind.
using InsertMenu =
    Entry<kCode, 3,
          XTStatus (*)(std::uint32_t menu, std::uint32_t titleString, std::int32_t code, std::uint16_t* menuId)>;
}  // namespace xmvg

}  // namespace xtapi
