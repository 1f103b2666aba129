// Application table: quitting.
#include "core/Host.h"
#include "tables/BuiltinTables.h"
#include "xtapi/tables.h"

namespace xthost {
namespace {

// Journals the request before the fault check, so a refused quit is still recorded. The host is
// asked to quit only when "quit" is not a failing operation.
xtapi::XTStatus Quit() {
  Host* const host = Host::Current();
  if (!host) return xtapi::kNotAvailable;
  host->GetJournal().Add("quit-requested");
  if (host->GetFaults().failingOperations.count("quit")) return xtapi::kNotAvailable;
  host->RequestQuit();
  return 0;
}

}  // namespace

void InstallApplicationTable(TableRegistry& tables) {
  tables.Define(xtapi::xaqf::kCode, xtapi::xaqf::kQuit, static_cast<xtapi::xaqf::QuitFn>(&Quit));
}

}  // namespace xthost
