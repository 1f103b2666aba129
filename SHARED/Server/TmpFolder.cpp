#include <cctype>
#include <string>

#include "CnvTools/PathFunctions.h"
#include "ConversionBase.h"
#include "DateTime.h"
#include "PluginOptions.h"
#include "PrivateFolder.h"
#include "ServerTrace.h"
#include "WriteLog.h"
#include "platform/win_files.h"
#include "platform/win_system.h"

namespace {

constexpr int kWarning = 6;
constexpr int kOutcome = 7;
constexpr const char* kIncoming = "incoming";
// The job folder's name is 36 characters: "ORVA_", a 14-digit time stamp,
// "_" and 16 letters.
constexpr char kJobPrefix[] = "ORVA_";
constexpr std::size_t kStampDigits = 14;
constexpr std::size_t kNameLetters = 16;
// Held by the job's process while the job runs: a job folder whose lock
// nobody holds belongs to a server that ended without tidying up. A result
// always carries an output extension, so no result takes this name.
constexpr const char* kJobLock = "job.lock";

std::string Title(int line) { return ServerTitle("ConversionBase", line, "ct_ConversionBase::CreateTmpFolder"); }

bool IsJobFolderName(const std::string& name) {
  const std::size_t prefix = sizeof kJobPrefix - 1;
  if (name.size() != prefix + kStampDigits + 1 + kNameLetters || name.compare(0, prefix, kJobPrefix) != 0) return false;
  for (std::size_t i = 0; i < kStampDigits; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(name[prefix + i]))) return false;
  }
  if (name[prefix + kStampDigits] != '_') return false;
  for (std::size_t i = prefix + kStampDigits + 1; i < name.size(); ++i) {
    if (name[i] < 'A' || name[i] > 'Z') return false;
  }
  return true;
}

}  // namespace

bool ct_ConversionBase::CreateTmpFolder() {
  if (m_tmpFolder || m_incomingFolder) {
    if (!ClearTempFolder()) WriteLog(Title(__LINE__), "Warning: unable to remove previous temporary folder!", kWarning);
    KeepOrReleaseJobFolder();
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
  // The lock goes with the folder; without it the folder works all the same
  // but is not known as abandoned after a crash.
  const std::string lock = m_tmpFolder->GetPath() + "\\" + kJobLock;
  if (m_jobLock.Take(lock, true) == xtplatform::FileLock::Outcome::Taken) {
    m_earlierFiles.push_back(
        NewNode<File>(kFileLabel, Title(__LINE__), std::string(kJobLock), m_tmpFolder.get(), false));
  } else {
    WriteLog(Title(__LINE__), "Warning: the job folder's lock could not be taken: " + lock, kWarning);
  }

  if (!xtplatform::CreatePrivateDirectory((m_tmpFolder->GetPath() + "\\" + kIncoming).c_str())) return false;
  m_incomingFolder = NewNode<Folder>(kFolderLabel, Title(__LINE__), std::string(kIncoming), m_tmpFolder.get(), false);
  return m_tmpFolder->Exists(true) && m_incomingFolder->Exists(true);
}

void ct_ConversionBase::KeepOrReleaseJobFolder() {
  if (!m_jobLock.Held()) return;
  // A folder kept on purpose (clearTempFiles off) is no abandoned one.
  if (m_tmpFolder && m_tmpFolder->Exists(true)) DeleteFileA((m_tmpFolder->GetPath() + "\\" + kJobLock).c_str());
  m_jobLock.Release();
}

int ct_ConversionBase::RemoveAbandonedJobFolders() {
  // Folders kept on purpose stay, abandoned ones too.
  if (!GlobalPluginOptions().IsClearTempFiles()) return 0;
  const std::string base = TemporaryBaseFolder();
  if (base.empty()) return 0;
  const char* const function = "ct_ConversionBase::RemoveAbandonedJobFolders";
  int removed = 0;
  WIN32_FIND_DATAA found;
  const HANDLE find = FindFirstFileA((base + "\\" + kJobPrefix + "*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return 0;
  do {
    const std::string name = found.cFileName;
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !IsJobFolderName(name)) continue;
    const std::string folder = base + "\\" + name;
    xtplatform::FileLock lock;
    // A folder without a lock file is not known to be abandoned: it is
    // left alone.
    if (lock.Take(folder + "\\" + kJobLock, false) != xtplatform::FileLock::Outcome::Taken) continue;
    if (xtplatform::RemoveDirectoryTree(folder.c_str())) {
      ++removed;
      WriteLog(ServerTitle("ConversionBase", __LINE__, function),
               "Removed the job folder of a server that ended without tidying up: " + folder, kOutcome);
    } else {
      WriteLog(ServerTitle("ConversionBase", __LINE__, function),
               "Warning: unable to remove the abandoned job folder " + folder, kWarning);
    }
  } while (FindNextFileA(find, &found));
  FindClose(find);
  return removed;
}
