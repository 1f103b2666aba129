/*
 * Keeps the one DurnoInterface instance, created on first use with the extended and server modes
 * taken from the plug-in options. It also manages the server log: a time-stamped folder and a log
 * file inside it, each registered with the allocation tracker while it exists. InitServerLog
 * depends on CreateTmpLogFolder succeeding first. CloseServerLog removes the folder unless the
 * options keep the log. The destructor and DropLogObjects unregister and release both objects,
 * detaching the global server log when it is theirs.
 */
#include "XTension/DurnoInterface.h"

#include "AllocationTracker.h"
#include "CnvTools/PathFunctions.h"
#include "DateTime.h"
#include "LogFile.h"
#include "LogMemoryReport.h"
#include "PluginOptions.h"
#include "ReportLog.h"
#include "WriteLog.h"

namespace {

std::unique_ptr<DurnoInterface>& TheInstance() {
  // The instance reports to the allocation tracker when the library unloads:
  // the tracker is made first, so that it is destroyed after the instance.
  static const AllocationTracker& tracker = AllocationTracker::Instance();
  static std::unique_ptr<DurnoInterface> instance;
  static_cast<void>(tracker);
  return instance;
}

// Writes a line such as "\nServer mode:\tON\n" and flushes it so it reaches the log at once.
void WriteModeLine(const char* mode, bool on) {
  ReportLog() << "\n" << mode << " mode:\t" << (on ? "ON" : "OFF") << '\n';
  ReportLog().flush();
}

}  // namespace

// Example: DurnoTitle(591, "InitDurno") gives "Durno[591]:InitDurno()".
std::string DurnoTitle(int line, const char* function) {
  return "Durno[" + std::to_string(line) + "]:" + function + "()";
}

DurnoInterface& DurnoInterface::Instance() {
  std::unique_ptr<DurnoInterface>& instance = TheInstance();
  if (!instance) {
    // The modes are set after the instance exists, so each setter's log line is written once, on
    // first use.
    instance.reset(new DurnoInterface);
    const PluginOptions& options = GlobalPluginOptions();
    instance->SetExtendedMode(options.IsExtendedInterface());
    instance->SetServerMode(options.IsServerMode());
  }
  return *instance;
}

bool DurnoInterface::Exists() { return TheInstance() != nullptr; }

void DurnoInterface::Destroy() { TheInstance().reset(); }

void DurnoInterface::SetExtendedMode(bool on) {
  WriteModeLine("Extended", on);
  extended_ = on;
}

void DurnoInterface::SetServerMode(bool on) {
  WriteModeLine("Server", on);
  server_ = on;
}

void DurnoInterface::SetMultiDocMode(bool on) {
  WriteModeLine("MultiDoc", on);
  multiDoc_ = on;
}

void DurnoInterface::DropLogObjects() {
  AllocationTracker& tracker = AllocationTracker::Instance();
  if (serverLog_) {
    // The global server log is detached only while it still points at this file, so a log
    // installed elsewhere is kept.
    if (ServerLog() == serverLog_.get()) SetServerLog(nullptr);
    tracker.Remove("t_LogFile", serverLog_.get());
    serverLog_.reset();
  }
  if (folder_) {
    tracker.Remove("t_Folder", folder_.get());
    folder_.reset();
  }
}

bool DurnoInterface::CreateTmpLogFolder() {
  const PluginOptions& options = GlobalPluginOptions();
  // Without this option nothing is created and false is returned, so InitServerLog opens no log.
  if (!options.IsActivateServerLog()) return false;
  if (folder_ || serverLog_) {
    if (!RemoveTmpLogFolder()) {
      WriteLog(DurnoTitle(538, "DurnoInterface::CreateTmpLogFolder"), "Unable to remove previous temporary log folder!",
               6);
    }
    // The objects of the previous folder go; a folder that could not be
    // removed stays on disk beside the new one.
    DropLogObjects();
  }

  DateTime now;
  GetDateTime(now);
  const std::string name = "ORVA_" + FormatTimeStamp(now, false) + "_LOG";
  std::string parent;
  // The parent folder is the configured log path, else the temporary path, else the system temp
  // folder.
  if (!options.IsDefault(PluginOptions::kLogPath)) {
    parent = options.GetPath(PluginOptions::kLogPath);
  } else if (!options.IsDefault(PluginOptions::kTemporaryPath)) {
    parent = options.GetPath(PluginOptions::kTemporaryPath);
  } else {
    parent = getTempFolder<std::string>();
  }

  LogMemoryReport(DurnoTitle(558, "DurnoInterface::CreateTmpLogFolder"));
  folder_ = std::make_unique<ct_Folder<std::string>>(name, parent, true, false);
  AllocationTracker::Instance().Add("t_Folder", folder_.get(), DurnoTitle(560, "DurnoInterface::CreateTmpLogFolder"));
  LogMemoryReport(DurnoTitle(561, "DurnoInterface::CreateTmpLogFolder"));
  return folder_->Exists(true);
}

bool DurnoInterface::InitServerLog() {
  if (!CreateTmpLogFolder()) return false;
  // Gives the name "DN8_srv.log".
  const std::string name = "DN" + std::to_string(8) + "_srv.log";
  LogMemoryReport(DurnoTitle(504, "DurnoInterface::InitServerLog"));
  serverLog_ = std::make_unique<ct_LogFile>(name, folder_.get());
  SetServerLog(serverLog_.get());
  AllocationTracker::Instance().Add("t_LogFile", serverLog_.get(), DurnoTitle(506, "DurnoInterface::InitServerLog"));
  LogMemoryReport(DurnoTitle(507, "DurnoInterface::InitServerLog"));
  return serverLog_->Exists(true);
}

bool DurnoInterface::RemoveTmpLogFolder() {
  // Nothing is removed when there is no folder or the options keep the log. The log file is closed
  // first because it was created in this folder.
  if (!folder_ || GlobalPluginOptions().IsKeepServerLog()) return false;
  if (serverLog_) serverLog_->Close();
  return folder_->Remove();
}

bool DurnoInterface::CloseServerLog() {
  // Keeping the log counts as success here, whereas RemoveTmpLogFolder would return false in that
  // case.
  if (GlobalPluginOptions().IsKeepServerLog()) return true;
  return RemoveTmpLogFolder();
}

// Unlike DropLogObjects, this releases the folder before the log file created inside it.
DurnoInterface::~DurnoInterface() {
  AllocationTracker& tracker = AllocationTracker::Instance();
  if (folder_) {
    LogMemoryReport(DurnoTitle(475, "DurnoInterface::~DurnoInterface"));
    tracker.Remove("t_Folder", folder_.get());
    LogMemoryReport(DurnoTitle(477, "DurnoInterface::~DurnoInterface"));
    folder_.reset();
  }
  if (serverLog_) {
    LogMemoryReport(DurnoTitle(484, "DurnoInterface::~DurnoInterface"));
    tracker.Remove("t_LogFile", serverLog_.get());
    LogMemoryReport(DurnoTitle(486, "DurnoInterface::~DurnoInterface"));
    if (ServerLog() == serverLog_.get()) SetServerLog(nullptr);
    serverLog_.reset();
  }
}
