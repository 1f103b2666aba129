/*
 * Construction, teardown and two helpers of the export job's base class. The constructor derives
 * the overset flag from the conversion type. The destructor first settles the job folder's lock,
 * then releases every node through the allocation tracker. ClearTempFolder lets go of the job lock
 * only once the folder tree is removed.
 */
#include "ConversionBase.h"

#include "CnvTools/PathFunctions.h"
#include "PluginOptions.h"
#include "ServerTrace.h"

namespace {

bool IsOversetType(int type) { return type == 2 || type == 5 || type == 8; }

}  // namespace

ct_ConversionBase::ct_ConversionBase(ct_Connection* connection, int conversionType)
    : m_conn(connection), m_eo_CnvType(conversionType), m_overset(IsOversetType(conversionType)) {}

ct_ConversionBase::~ct_ConversionBase() {
  KeepOrReleaseJobFolder();
  ReleaseNodes(ServerTitle("ConversionBase", __LINE__, "ct_ConversionBase::~ct_ConversionBase"));
}

void ct_ConversionBase::ReleaseNodes(const std::string& title) {
  ReleaseNode(m_tmpFolder, kFolderLabel, title);
  ReleaseNode(m_incomingFolder, kFolderLabel, title);
  ReleaseNode(m_sourceFile, kFileLabel, title);
  ReleaseNode(m_resultFile1, kFileLabel, title);
  ReleaseNode(m_resultFile2, kFileLabel, title);
  ReleaseNode(m_resultFile3, kFileLabel, title);
  for (auto& file : m_earlierFiles) ReleaseNode(file, kFileLabel, title);
  m_earlierFiles.clear();
}

bool ct_ConversionBase::ClearTempFolder() {
  if (!m_tmpFolder || !GlobalPluginOptions().IsClearTempFiles()) return false;
  const bool removed = m_tmpFolder->Remove();
  // A failed removal keeps the lock, so the folder stays marked as in use.
  if (removed) m_jobLock.Release();
  return removed;
}

ServerFileType ct_ConversionBase::GetFileTypeByExtension(const std::string& extension) {
  // Any type between sft_HostDocument and sft_None needs an entry in ServerFileXtensions.
  for (int type = sft_HostDocument; type < sft_None; ++type) {
    if (stringsEqual(extension, std::string(ServerFileXtensions[type]), false))
      return static_cast<ServerFileType>(type);
  }
  return sft_None;
}
