#include "XTension/PendingServices.h"

#include <string>

#include "BatchModeMark.h"
#include "BatchSettings.h"
#include "ReportLog.h"
#include "WriteLog.h"
#include "XTension/DurnoInterface.h"
#include "platform/win_system.h"

namespace {

// Nobody may be asked during multi-document, batch and server runs. The
// questions come in this order because the marker claims the batch run at
// its first question.
bool IsUnattendedRun() {
  return DurnoInterface::Instance().IsMultiDocMode() || IsBatchModeMarked() || BatchSettings::Instance().IsRunning() ||
         DurnoInterface::Instance().IsServerMode();
}

std::string NotAvailableText(const char* service) {
  return std::string(service ? service : "") + " is not available in this build";
}

}  // namespace

void LogNotAvailable(const char* service) {
  // Called straight from the host: nothing may leave it.
  try {
    WriteLog("PendingServices[" + std::to_string(__LINE__) + "]:LogNotAvailable()", NotAvailableText(service), 7);
  } catch (...) {
  }
}

void ReportNotAvailable(const char* service) {
  const std::string text = NotAvailableText(service);
  WriteLog("PendingServices[" + std::to_string(__LINE__) + "]:ReportNotAvailable()", text, 7);
  if (IsUnattendedRun()) {
    ReportLog() << text << '\n';
    ReportLog().flush();
  } else {
    MessageBoxA(nullptr, text.c_str(), "Durno", MB_OK | MB_ICONINFORMATION);
  }
}

xtapi::XTFileSpec& ExportSourceFolder() {
  static xtapi::XTFileSpec folder{};
  return folder;
}
