#include <string>

#include "CnvTools/PathFunctions.h"
#include "ConversionBase.h"
#include "DateTime.h"
#include "PrivateFolder.h"
#include "ServerTrace.h"
#include "WriteLog.h"
#include "platform/win_files.h"
#include "platform/win_system.h"

namespace {

constexpr int kWarning = 6;
constexpr const char* kIncoming = "incoming";
// The job folder's name is 36 characters: "ORVA_", a 14-digit time stamp,
// "_" and 16 letters.
constexpr char kJobPrefix[] = "ORVA_";

std::string Title(int line) { return ServerTitle("ConversionBase", line, "ct_ConversionBase::CreateTmpFolder"); }

}  // namespace

bool ct_ConversionBase::CreateTmpFolder() {
  if (m_tmpFolder || m_incomingFolder) {
    if (!ClearTempFolder()) WriteLog(Title(__LINE__), "Warning: unable to remove previous temporary folder!", kWarning);
    // The earlier job's nodes name folders that are gone, or are no longer
    // this job's.
    ReleaseNodes(Title(__LINE__));
  }
  const std::string base = TemporaryBaseFolder();
  if (base.empty()) return false;

  DateTime now;
  GetDateTime(now);
  const std::string name = CreateUniquePrivateFolder(base, kJobPrefix, FormatTimeStamp(now, false));
  if (name.empty()) return false;
  m_tmpFolder = NewNode<Folder>(kFolderLabel, Title(__LINE__), name, base, false, false);

  if (!xtplatform::CreatePrivateDirectory((m_tmpFolder->GetPath() + "\\" + kIncoming).c_str())) return false;
  m_incomingFolder = NewNode<Folder>(kFolderLabel, Title(__LINE__), std::string(kIncoming), m_tmpFolder.get(), false);
  return m_tmpFolder->Exists(true) && m_incomingFolder->Exists(true);
}
