// The export job's dialogue with the client, one line at a time on the
// host's thread: the job announced, the source named in a shared folder or
// received through the socket, the target folder and name, the conversion
// tasks, the results sent back in socket mode, and "export finished".
#include <string>

#include "CnvTools/PathFunctions.h"
#include "Connection.h"
#include "ConversionBase.h"
#include "IntermediateFile.h"
#include "ReportLog.h"
#include "ServerAccess.h"
#include "ServerTrace.h"
#include "WriteLog.h"
#include "XTension/ConversionSpec.h"
#include "platform/interrupt.h"

namespace {

constexpr int kDetail = 2;
constexpr int kTaskDetail = 3;
constexpr int kNotice = 5;
constexpr int kError = 6;
constexpr int kOutcome = 7;
constexpr char kLineEnd = '\n';
// The first line a client sends instead of a source path when the file
// comes through the socket.
constexpr const char* kSocketTransfer = "///file_sock_transfer///";
// File names in the task lines of the log stand in columns this wide.
constexpr std::size_t kNameColumn = 48;

struct Outputs {
  int first;
  int second;
};

// The outputs of the conversion types 0..8, in ServerFileType numbers.
constexpr Outputs kOutputsOfType[] = {
    {sft_Jpeg, sft_None},         {sft_Pdf, sft_None},         {sft_Pdf, sft_None},
    {sft_Container, sft_None},    {sft_Container, sft_Pdf},    {sft_Container, sft_Pdf},
    {sft_HostDocument, sft_None}, {sft_HostDocument, sft_Pdf}, {sft_HostDocument, sft_Pdf},
};
constexpr int kTypes = static_cast<int>(sizeof kOutputsOfType / sizeof kOutputsOfType[0]);

// Conversion types whose second task reads something other than the source.
constexpr int kExportPdf = 1;
constexpr int kContainerAndPdf = 4;
constexpr int kContainerAndPdfAndOverset = 5;
constexpr int kDocumentAndPdf = 7;
constexpr int kDocumentAndPdfAndOverset = 8;

std::string Title(int line) { return ServerTitle("ConversionBase", line, "ct_ConversionBase::Run"); }

const char* Extension(int type) { return type >= 0 && type < sft_None ? ServerFileXtensions[type] : ""; }

// A description word: the extension without its dot.
std::string Word(int type) {
  if (type < 0 || type >= sft_None) return "";
  const std::string extension = ServerDescriptionXtensions[type];
  return extension.empty() ? extension : extension.substr(1);
}

const char* Outcome(bool ok) { return ok ? "SUCCESS" : "FAILURE"; }

std::string Column(std::string text) {
  if (text.size() < kNameColumn) text.append(kNameColumn - text.size(), ' ');
  return text;
}

std::string TaskLine(const std::string& task, bool ok, const std::string& source, const std::string& output) {
  return task + Outcome(ok) + "\t[" + Column(FileNameFromPath(source, true)) + " -> " +
         Column(FileNameFromPath(output, true)) + "]";
}

bool IsFile(const std::string& path) {
  bool isFolder = false;
  return !path.empty() && pathExists(path, &isFolder) && !isFolder;
}

bool IsFolder(const std::string& path) {
  bool isFolder = false;
  return !path.empty() && pathExists(path, &isFolder) && isFolder;
}

// Why a task failed, when the conversion said so (a project over the
// host's page limits, a full disk, ...): the task line alone tells only
// that it failed.
void LogFailureCause(const std::string& task) {
  if (const std::string& cause = LastFailureCause(); !cause.empty()) {
    WriteLog(Title(__LINE__), task + " failed: " + cause, kOutcome);
  }
}

// The server log's task line is not enough for whoever reads the report
// log of an unattended host: a failed task is named there too.
void ReportFailedTask(const std::string& job, int task, int tasks, const std::string& source,
                      const std::string& output) {
  ReportLog() << "Conversion server: task " << task << "/" << tasks << " of the job '" << job << "' failed: " << source
              << " -> " << output << '\n';
  ReportLog().flush();
}

}  // namespace

void ct_ConversionBase::GetFileTypeXtensionsByType(int* output1, int* output2) const {
  if (m_eo_CnvType < 0 || m_eo_CnvType >= kTypes) {
    WriteLog(ServerTitle("ConversionBase", __LINE__, "ct_ConversionBase::GetFileTypeXtensionsByType"),
             "Error: unknown conversion type!", kError);
    return;
  }
  if (output1) *output1 = kOutputsOfType[m_eo_CnvType].first;
  if (output2) *output2 = kOutputsOfType[m_eo_CnvType].second;
}

std::string ct_ConversionBase::JobDescription(int output1, int output2) const {
  std::string text = "export";
  const std::string first = Word(output1);
  if (!first.empty()) text += " " + first + (output1 == sft_Jpeg ? "s" : "");
  const std::string second = Word(output2);
  if (!second.empty()) text += " and " + second;
  if (m_overset) text += " and overset";
  return text;
}

bool ct_ConversionBase::Run() {
  int output1 = sft_None;
  int output2 = sft_None;
  if (m_eo_CnvType < 0 || m_eo_CnvType >= kTypes) {
    GetFileTypeXtensionsByType(&output1, &output2);
    return false;
  }
  GetFileTypeXtensionsByType(&output1, &output2);
  const std::string job = JobDescription(output1, output2);
  ct_Connection& conn = *m_conn;
  const auto send = [&conn](const std::string& line) { conn.writeLine(line, true, kLineEnd); };
  const auto read = [&conn] { return conn.readLine(true, kLineEnd); };
  // A job that stops early tidies its temporary folder; only a socket job
  // has one at that point.
  const auto stop = [this] {
    ClearTempFolder();
    return false;
  };
  // A server that is asked to stop ends the job in hand before its next
  // step; the client's next read finds the connection closed.
  const auto stopping = [] {
    if (!xtplatform::InterruptRequested()) return false;
    WriteLog(Title(__LINE__), "Job ended: the server is stopping", kNotice);
    return true;
  };
  // A shared-folder job reaches only the folders the server shares, when
  // it names any; a path outside them is refused as if it were not there.
  const SharedFolders shared = SharedFolders::Configured();
  const auto outside = [&shared](const std::string& path) {
    if (shared.Contains(path)) return false;
    WriteLog(Title(__LINE__), "Refused: '" + path + "' lies outside the shared folders", kOutcome);
    return true;
  };

  send(job);
  std::string sourcePath = read();
  ct_Connection::WriteServerAlive();
  const bool socketMode = sourcePath == kSocketTransfer;
  bool compression = false;
  if (socketMode) {
    send("file_sock_transfer ok");
    if (!CreateTmpFolder()) return stop();
    sourcePath = ReceiveFile(m_incomingFolder->GetPath(), compression);
    if (sourcePath.empty()) return stop();
    ct_Connection::WriteServerAlive();
    WriteLog(Title(__LINE__), std::string("File mode: socket transfer\tCompression: ") + (compression ? "on" : "off"),
             kOutcome);
  } else {
    WriteLog(Title(__LINE__), "File mode: shared folder", kOutcome);
  }
  if (!IsFile(sourcePath) || sourcePath.size() > kMaxPath || (!socketMode && outside(sourcePath))) {
    send("Could not open file '" + sourcePath + "'.");
    return stop();
  }

  std::string targetFolder;
  if (socketMode) {
    targetFolder = m_tmpFolder->GetPath();
  } else {
    send("filename ok");
    targetFolder = read();
  }
  const std::size_t cut = trimTrailing(targetFolder, '\\');
  WriteLog(Title(__LINE__), "WARNING: Removed " + std::to_string(cut) + " path separators.", kDetail);
  if (!IsFolder(targetFolder) || (!socketMode && outside(targetFolder))) {
    send("Target folder '" + targetFolder + "' does not exist.");
    return stop();
  }
  if (!socketMode) send("target folder ok");

  // Results land in the target folder and nowhere else: a name that would
  // lead out of it is no name.
  const std::string targetName = read();
  if (!IsPlainFileName(targetName)) {
    send("target file name missing.");
    return stop();
  }
  if (const std::string refusal = NameRefusal(targetFolder, targetName); !refusal.empty()) {
    send(refusal);
    return stop();
  }

  // Output paths.
  IntermediateFile intermediate(sourcePath, targetName, m_eo_CnvType);
  bool intermediateReady = true;
  if (intermediate.IsActive()) {
    output1 = sft_HostDocument;
    output2 = sft_Pdf;
    // The document passes through the job's own folder, made for it when
    // the job has none, so that it never takes the place of a user's file.
    intermediateReady = m_tmpFolder || CreateTmpFolder();
    if (intermediateReady) intermediate.PlaceIn(m_tmpFolder->GetPath());
  }
  const std::string extension1 = Extension(output1);
  const std::string extension2 = Extension(output2);
  const bool twoTasks = !extension2.empty();
  const std::string nameExtension = SplitExtension(targetName, true);
  const bool carriesExtension = nameExtension == extension1 || (twoTasks && nameExtension == extension2);
  std::string outputPath1 = targetFolder + "\\" + targetName;
  std::string outputPath2 = outputPath1;
  if (carriesExtension) {
    hasExtension(outputPath1, extension1, false, true);
    if (twoTasks) hasExtension(outputPath2, extension2, false, true);
  } else {
    outputPath1 += extension1;
    outputPath2 += extension2;
  }
  // Every result's path must fit the conversion records, and its name the
  // host's file system.
  const std::string intermediatePath = intermediate.IsActive() && intermediateReady ? intermediate.Path() : "";
  const std::string* const outputs[] = {&outputPath1, &outputPath2, &intermediatePath};
  for (const std::string* output : outputs) {
    if ((output == &outputPath2 && !twoTasks) || output->empty()) continue;
    const std::size_t separator = output->rfind('\\');
    if (const std::string refusal = NameRefusal(output->substr(0, separator), output->substr(separator + 1));
        !refusal.empty()) {
      send(refusal);
      return stop();
    }
  }
  // In a shared folder, a link standing at an output's name would lead the
  // result elsewhere.
  if (!socketMode) {
    std::string coordinatesPath = outputPath2;
    hasExtension(coordinatesPath, std::string("coo"), false, true);
    const bool withCoordinates = m_eo_CnvType == kDocumentAndPdf || m_eo_CnvType == kDocumentAndPdfAndOverset;
    if ((!intermediate.IsActive() && outside(outputPath1)) || (twoTasks && outside(outputPath2)) ||
        (withCoordinates && outside(coordinatesPath))) {
      send("target file name missing.");
      return stop();
    }
  }
  send("target name ok");
  bool preExisting = false;
  if (intermediate.IsActive() && intermediateReady) {
    preExisting = intermediate.Exists() == 0;
    outputPath1 = intermediate.Path();
    // It goes with the job's folder; the client gets only what it asked for.
    m_earlierFiles.push_back(
        NewNode<File>(kFileLabel, Title(__LINE__), FileNameFromPath(outputPath1, true), m_tmpFolder.get(), false));
  }
  // Result files are only registered: a task that makes nothing leaves
  // nothing, and a file that is not there is never sent as a result.
  if (socketMode && !intermediate.IsActive()) {
    m_resultFile1 =
        NewNode<File>(kFileLabel, Title(__LINE__), FileNameFromPath(outputPath1, true), m_tmpFolder.get(), false);
  }

  // Task 1.
  if (stopping()) return stop();
  ct_Connection::WriteServerAlive();
  WriteLog(Title(__LINE__), "doExport[BEFORE 1]", kDetail);
  ForgetFailureCause();
  const bool task1Ok = intermediateReady && doExport(output1, sourcePath, outputPath1);
  WriteLog(Title(__LINE__), std::string("doExport[AFTER 1] - Job done: ") + Outcome(task1Ok), kTaskDetail);
  const int tasks = twoTasks ? 2 : 1;
  WriteLog(Title(__LINE__), TaskLine(twoTasks ? "Task 1/2: " : "Task 1/1: ", task1Ok, sourcePath, outputPath1),
           kOutcome);
  if (!task1Ok) {
    LogFailureCause(twoTasks ? "Task 1/2" : "Task 1/1");
    ReportFailedTask(job, 1, tasks, sourcePath, outputPath1);
  }

  // Task 2.
  bool task2Ok = true;
  if (twoTasks) {
    if (stopping()) return stop();
    WriteLog(Title(__LINE__), "doExport[BEFORE 2]", kDetail);
    std::string source2 = sourcePath;
    switch (m_eo_CnvType) {
      case kExportPdf:
        if (intermediate.IsActive()) source2 = outputPath1;
        break;
      case kContainerAndPdf:
      case kContainerAndPdfAndOverset: {
        // The document beside a source of a known kind; a source without an
        // extension, or with one of another kind, is the document itself.
        const std::string sourceExtension = SplitExtension(source2, true);
        if (!sourceExtension.empty() && GetFileTypeByExtension(sourceExtension) != sft_None) {
          hasExtension(source2, std::string(ServerFileXtensions[sft_HostDocument]), false, true);
        }
        WriteLog(Title(__LINE__), "switch (m_eo_CnvType) - In: " + source2, kTaskDetail);
        break;
      }
      case kDocumentAndPdf:
      case kDocumentAndPdfAndOverset:
        source2 = outputPath1;
        break;
      default:
        break;
    }
    if (socketMode) {
      m_resultFile2 =
          NewNode<File>(kFileLabel, Title(__LINE__), FileNameFromPath(outputPath2, true), m_tmpFolder.get(), false);
    }
    ct_Connection::WriteServerAlive();
    WriteLog(Title(__LINE__), "In: " + source2 + "\tOut: " + outputPath2, kDetail);
    ForgetFailureCause();
    task2Ok = intermediateReady && (socketMode || !outside(source2)) && doExport(output2, source2, outputPath2);
    WriteLog(Title(__LINE__), std::string("doExport[AFTER 2] - Job done: ") + Outcome(task2Ok), kTaskDetail);
    WriteLog(Title(__LINE__), TaskLine("Task 2/2: ", task2Ok, source2, outputPath2), kOutcome);
    if (!task2Ok) {
      LogFailureCause("Task 2/2");
      ReportFailedTask(job, 2, tasks, source2, outputPath2);
    }
    if (intermediate.IsActive() && intermediateReady) {
      if (preExisting) {
        WriteLog(Title(__LINE__),
                 "Intermediate file not removed.\t\tWARNING: overwrote "
                 "pre-existing document!",
                 kNotice);
      } else if (intermediate.Remove() != 0) {
        WriteLog(Title(__LINE__), "ERROR: Could not remove intermediate file!", kNotice);
      }
    }
  }

  WriteLog(Title(__LINE__), std::string("Closed all documents: ") + Outcome(CloseAllDocuments()), kNotice);

  if (socketMode) {
    const auto sendResult = [&](const std::unique_ptr<File>& node) {
      if (!node) return true;
      const std::string path = node->GetPath();
      if (path.empty() || SendFile(path, compression)) return true;
      WriteLog(Title(__LINE__), "File transfer failed: " + node->GetName(), kOutcome);
      return false;
    };
    ct_Connection::WriteServerAlive();
    if (!sendResult(m_resultFile1)) return stop();
    if (twoTasks) {
      ct_Connection::WriteServerAlive();
      if (!sendResult(m_resultFile2) || !sendResult(m_resultFile3)) return stop();
      WriteLog(Title(__LINE__), "File transfer successful", kOutcome);
    }
    std::string line = read();
    if (line != "wait_for_file") {
      send("File Transfer Command unknown: " + line);
      return stop();
    }
    send("no_more_files");
    line = read();
    if (line != "no_more_files ok") {
      send("File Transfer Command unknown: " + line);
      return stop();
    }
  }

  send("export finished");
  // A shared-folder job has a folder of its own only for an intermediate
  // document.
  ClearTempFolder();
  ct_Connection::WriteServerAlive();
  const bool ok = task1Ok && task2Ok;
  WriteLog(Title(__LINE__), std::string("Conversion ") + (ok ? "successful" : "failed"), kOutcome);
  return ok;
}
