// One export job of the conversion server. The object lives for one job: it
// ties the job to the client's connection, records the conversion type that
// the command named, and owns the file-system nodes of the job's temporary
// folder, its "incoming" folder, the source file received over the socket
// and the result files. Releasing the object releases the nodes; only
// ClearTempFolder removes files from disk.
//
// IConversion separates the server's generic job code (ct_ConversionBase:
// the transfer dialogue, the temporary folders) from the host-specific steps
// of the plug-in (ct_Conversion: the export itself, closing the documents).
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "AllocationTracker.h"
#include "CnvTools/NodeFS.h"
#include "LogMemoryReport.h"
#include "ServerFileTypes.h"
#include "platform/file_lock.h"

class ct_Connection;

class IConversion {
 public:
  virtual ~IConversion() = default;
  // One conversion task of the job: the result of type `outputType` made
  // from the source file at `sourcePath` into `targetPath`.
  virtual bool doExport(int outputType, const std::string& sourcePath, const std::string& targetPath) = 0;
  virtual bool CloseAllDocuments() = 0;
};

class ct_ConversionBase : public IConversion {
 public:
  using Folder = ct_Folder<std::string>;
  using File = ct_File<std::string>;

  // `connection` is the session's and outlives the job; `conversionType`
  // is 0..8 as the export commands name it.
  ct_ConversionBase(ct_Connection* connection, int conversionType);
  // Releases the nodes (the disk is left alone), logging the allocation
  // report around each.
  ~ct_ConversionBase() override;
  ct_ConversionBase(const ct_ConversionBase&) = delete;
  ct_ConversionBase& operator=(const ct_ConversionBase&) = delete;

  int GetConversionType() const { return m_eo_CnvType; }
  // Types 2, 5 and 8: the commands that end in "andoverset".
  bool IsOverset() const { return m_overset; }

  // The whole export job with the client (ExportJob.cpp): the job announced,
  // the source named in a shared folder or received through the socket, the
  // target folder and name, one or two conversion tasks, the results sent
  // back in socket mode, "export finished". True when the job reached its
  // end and every task succeeded; false sends nothing more of its own, and
  // the caller closes the client.
  bool Run();
  // The ServerFileType of each output of the job's type, written through
  // each non-null pointer (nothing for a type outside 0..8).
  void GetFileTypeXtensionsByType(int* output1, int* output2) const;
  // "export", the words of the outputs and " and overset" when it applies:
  // the first line of a job.
  std::string JobDescription(int output1, int output2) const;

  // A name that stays inside the folder it is joined to: not empty, not "."
  // or "..", without '/', '\' or control characters.
  static bool IsPlainFileName(const std::string& name);

  // The conversion records hold a path of at most this many characters.
  static constexpr std::size_t kMaxPath = 255;
  // Why the plain name `name` can name no file of a job in `folder`: the
  // refusal line for the client ("target file name not allowed." for a name
  // that ends in '.' or ' ', which the host's file system cannot hold;
  // "target file name too long." when the path would pass kMaxPath), after
  // logging the reason; "" when the name can be used.
  static std::string NameRefusal(const std::string& folder, const std::string& name);

  // Job temporary folder (TmpFolder.cpp): "ORVA_", the local time stamp,
  // "_" and 16 random capitals, made afresh (owner only) in the option
  // "TemporaryPath" or the system's temporary folder, with its "incoming"
  // folder. True when both exist. An earlier job's folder is cleared first.
  // While the job runs its process holds the lock of the folder's file
  // "job.lock", which marks the folder as in use.
  bool CreateTmpFolder();
  // Removes the job's temporary folder tree from disk when the option
  // "clearTempFiles" is on: true when it was removed.
  bool ClearTempFolder();
  // Removes the job folders in the temporary base folder whose lock no
  // process holds: those of a server that crashed or was killed in a job.
  // Nothing is removed while "clearTempFiles" is off. The count removed.
  static int RemoveAbandonedJobFolders();

  // Transfer dialogue (FileTransferDialogue.cpp). Sends a result file to
  // the client: true when the client acknowledged the whole exchange.
  bool SendFile(const std::string& path, bool compress);
  // Receives a file from the client into `folder`: its full path, or "" on
  // failure. `compressed` tells whether the client compressed it. Only the
  // base name of the client's name is used; a name that is empty, "." or
  // "..", or holds a control character is refused.
  std::string ReceiveFile(const std::string& folder, bool& compressed);

  // The type whose ServerFileXtensions entry equals `extension` (with its
  // dot; letter case ignored); sft_None for any other.
  static ServerFileType GetFileTypeByExtension(const std::string& extension);

  Folder* TmpFolder() const { return m_tmpFolder.get(); }
  Folder* IncomingFolder() const { return m_incomingFolder.get(); }
  File* SourceFile() const { return m_sourceFile.get(); }

 protected:
  // A node in `parent`, counted in the allocation tracker under `label`
  // ("t_Folder" or "t_File") with the memory report logged before and after.
  template <class Node, class... Args>
  static std::unique_ptr<Node> NewNode(const char* label, const std::string& title, Args&&... args);
  // Releases one node, the report logged around it under `title`; null
  // stays null.
  template <class Node>
  static void ReleaseNode(std::unique_ptr<Node>& node, const char* label, const std::string& title);
  // Releases every node, folders first.
  void ReleaseNodes(const std::string& title);

  // At the end of the job: a folder that stays on disk loses its lock file,
  // so that it is never taken for an abandoned one; the lock is released.
  void KeepOrReleaseJobFolder();

  static constexpr const char* kFolderLabel = "t_Folder";
  static constexpr const char* kFileLabel = "t_File";

  ct_Connection* m_conn;
  int m_eo_CnvType;
  bool m_overset;
  std::unique_ptr<Folder> m_tmpFolder;
  std::unique_ptr<Folder> m_incomingFolder;
  std::unique_ptr<File> m_sourceFile;
  std::unique_ptr<File> m_resultFile1;
  std::unique_ptr<File> m_resultFile2;
  std::unique_ptr<File> m_resultFile3;
  // Other files of the job in its folder (sources a client sent earlier,
  // the intermediate document), kept so that they go with the folder.
  std::vector<std::unique_ptr<File>> m_earlierFiles;
  xtplatform::FileLock m_jobLock;
};

template <class Node, class... Args>
std::unique_ptr<Node> ct_ConversionBase::NewNode(const char* label, const std::string& title, Args&&... args) {
  LogMemoryReport(title);
  auto node = std::make_unique<Node>(std::forward<Args>(args)...);
  AllocationTracker::Instance().Add(label, node.get(), title);
  LogMemoryReport(title);
  return node;
}

template <class Node>
void ct_ConversionBase::ReleaseNode(std::unique_ptr<Node>& node, const char* label, const std::string& title) {
  if (!node) return;
  LogMemoryReport(title);
  AllocationTracker::Instance().Remove(label, node.get());
  LogMemoryReport(title);
  node.reset();
}
