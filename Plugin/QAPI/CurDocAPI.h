// The plug-in's view of the host's current document (the layout in front):
// its id and state, opening, saving and locating it, the host settings a
// conversion switches off, and the version text stored in every export.
#pragma once

#include <cstdint>
#include <string>

#include "xtapi/filespec.h"

namespace CurDocAPI {

// The two host-wide settings a conversion switches off while it runs.
struct HostSettings {
  std::uint8_t autoSave = 0;
  std::uint8_t autoBackup = 0;
};

// The plug-in's menu "Durno 8" placed after the menu `menuId`; 0 on failure
// and, without a call to the host, for 0xFFFF.
std::uint32_t CreatePluginMenu(std::uint16_t menuId);

std::uint16_t GetCurrentDocId();
bool HasCurrentDoc();
void SetCurrentDoc(std::uint16_t docId);
// The host's document counter: it grows by one when a document opens.
std::int32_t GetHostDocValue();
// The current document has no file yet.
bool IsDocFlagSet();
bool NeedsSave();
// The current document's project was made on a Mac.
bool IsThirdDocFlagSet();
// Saves through the host's save command when needed; true when nothing is
// left unsaved.
bool SaveIfNeeded();
bool ResetState();
HostSettings SaveHostSettings(HostSettings& settings);
void RestoreHostSettings(const HostSettings& settings);

// The host settings a conversion switches off, back on when it ends.
class HostSettingsGuard {
 public:
  HostSettingsGuard() { SaveHostSettings(settings_); }
  ~HostSettingsGuard() { RestoreHostSettings(settings_); }
  HostSettingsGuard(const HostSettingsGuard&) = delete;
  HostSettingsGuard& operator=(const HostSettingsGuard&) = delete;

 private:
  HostSettings settings_;
};

// The specification of the current document's file: kFileNotFound when it
// has none yet, kNoRecord when it cannot be located.
std::int16_t GetFileSpec(xtapi::XTFileSpec& spec);

// Opens the file as a document (`secondMode`: the host's second open mode).
// True when the host opened it, also when it opened it and reported a
// problem (the document counter grew by one); the host's answer in `status`
// when asked for.
bool Open(const xtapi::XTFileSpec& spec, bool secondMode, xtapi::XTStatus* status = nullptr);

// "QuarkXpress 8.1 Win [Durno 8.1.3.38 , QSDK 80]{MB=0}" for host 8.1.
std::u16string GetVersionText();

}  // namespace CurDocAPI
