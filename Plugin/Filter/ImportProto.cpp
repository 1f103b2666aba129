#include "Filter/ImportProto.h"

#include <exception>
#include <iomanip>
#include <memory>
#include <sstream>

#include "CnvTools/FileErrorText.h"
#include "CnvTools/SetAsideFile.h"
#include "Filter/Filter_DN.h"
#include "Filter/Importer.h"
#include "Mixer/HostFileSpec.h"
#include "Mixer/MessageGate.h"
#include "Mixer/ProjectOps.h"
#include "PluginOptions.h"
#include "QAPI/CurDocAPI.h"
#include "QAPI/HostCall.h"
#include "QAPI/QHandle.h"
#include "QAPI/QuarkDoc.h"
#include "ReportLog.h"
#include "XTension/ConversionHostFiles.h"
#include "XTension/ConversionSpec.h"
#include "XTension/DebugReport.h"
#include "XTension/DialogResources.h"
#include "XTension/FileChoosers.h"
#include "XTension/HostRegistration.h"
#include "XTension/Swing.h"
#include "xtapi/files.h"

namespace {

constexpr int kImportDone = 3;
constexpr int kImportFailed = 4;
// The file type code the output file gets: "QXP" and a zero byte.
constexpr std::int32_t kProjectTypeCode = 0x51585000;
// The alert of a project that cannot be opened.
constexpr std::int32_t kOpenFailedAlert = 22100;

void Flushed(const std::string& text) {
  ReportLog() << text;
  ReportLog().flush();
}

std::string FieldLine(const std::string& name, const std::string& value) {
  std::ostringstream line;
  line << std::left << std::setw(10) << name << std::setw(70) << value << '\n';
  return line.str();
}

void ShowResult(bool failed) {
  LastActionOutcome() = failed ? ActionOutcome::kFailed : ActionOutcome::kDone;
  ShowDialog(CustomCode(failed ? kImportFailed : kImportDone), 0, nullptr, nullptr);
}

// masterPageMode as the first import of the process found it.
bool UserModeOne() {
  static const bool one = GlobalPluginOptions().GetMasterPageMode() == 1;
  return one;
}

// A project that could not be written says why, not that it did not open.
void ReportNotWritten(const std::string& cause) {
  Flushed(FieldLine("ERROR:", "Unable to write the document for import: " + cause));
  ShowMessageBox(kOpenFailedAlert, "ERROR: Unable to write the document for import: " + cause,
                 "\n-> see DurnoLogfile.txt for details", "", "");
}

void ReportNotOpened() {
  Flushed(FieldLine("ERROR:", "Unable to open document for import!"));
  for (const char* hint : {"Please check validity of source and target (characters, length).",
                           "Do you have write permissions for the given target folder?",
                           "Please check that current version of QuarkXPress is equal (or newer) to that being used to "
                           "create the document.",
                           "Do you really try to import a valid Morvane (\"-Text-and-Code-\") document, i.e. "
                           "\"*.kvr\"?"}) {
    Flushed(FieldLine(" -> ", hint));
  }
  ShowMessageBox(kOpenFailedAlert, "ERROR: Unable to open document for import!\n-> see DurnoLogfile.txt for details",
                 "", "", "");
}

// The project came out of the container whole, and the host could not read
// it: the names, folders and versions the other report asks about are not
// the cause.
void ReportNotRead() {
  Flushed(FieldLine("ERROR:", "Unable to read the project stored in the container!"));
  Flushed(FieldLine(" -> ", "The container holds a damaged project: please export the document again."));
  ShowMessageBox(kOpenFailedAlert,
                 "ERROR: Unable to read the project stored in the container!\n-> see DurnoLogfile.txt for details", "",
                 "", "");
}

// The project came out of the container whole and is sound, and the host
// still will not open it: it passes the host's limits, which the cause names.
void ReportNotOpenable(const std::string& cause, const std::string& container) {
  Flushed(FieldLine("ERROR:", "Unable to open the project stored in the container: " + cause));
  ReportFailureCause("the project stored in the container cannot be opened (" + cause + "): " + container);
  ShowMessageBox(kOpenFailedAlert,
                 "ERROR: Unable to open the project stored in the container: " + cause +
                     "\n-> see DurnoLogfile.txt for details",
                 "", "", "");
}

void TargetNotCreated(const ConversionSpec& conversion) {
  // Nobody sees a dialog here: the log and the suppressed result tell.
  Flushed("Import: the target cannot be created: " + conversion.target.PathAsGiven() + "\n");
  ShowResult(true);
}

// Keeps the import's project at the target when it was saved; otherwise
// removes it and puts back the file that stood there before. A file that
// cannot be moved back stays under its kept name, which the log gives.
void SettleTarget(SetAsideFile& target, bool saved) {
  if (saved) {
    if (!target.Commit()) Flushed("Import: the replaced file could not be removed: " + target.AsidePath() + "\n");
  } else if (!target.RollBack()) {
    Flushed("Import: the file that stood at the target is kept as: " + target.AsidePath() + "\n");
  }
}

void LogClosingBlock() {
  std::string memory;
  LogHostMemory(memory, 0);
  Flushed("... finished.\n");
  Flushed(memory + "\n");
  Flushed(std::string(80, '*') + "\n");
}

// The stored project written into the output file; false, after the log
// lines, when it could not be.
bool WriteStoredProject(DN_KVL::Import::IBook& book, const xtapi::XTFileSpec& output, std::string& cause) {
  try {
    Reader reader(output);
    book.LoadQXP(0, &reader);
    const bool written = reader.Close();
    cause = reader.Cause();
    return written;
  } catch (const DurnoException& error) {
    Flushed("\n");
    Flushed("ImportProto::ActionPerformed():\t" + ErrorText(error) + "\n");
    Flushed(FieldLine("ERROR:", "Unable to load original QXP source from KVR!"));
    Flushed(FieldLine(" => ", "skipping file."));
  } catch (...) {
    Flushed("ImportProto::ActionPerformed(): Unknown ERROR on loading QXP!\n");
  }
  return false;
}

}  // namespace

// ---- Reader ---------------------------------------------------------------------

Reader::Reader(const xtapi::XTFileSpec& spec) {
  std::string path;
  mFailed = true;
  if (fsspecToPath(path, spec) != xtapi::kNoError || path.empty()) return;
  ConversionFile entry;
  if (SetConversionFile(entry, path) != xtapi::kNoError) return;
  entry.SetCodes(xtapi::kHostCreator, kNoFileTypeCode);
  xtapi::XTFileSpec resolved{};
  if (OpenHostFileSpec(entry, resolved, true, xtapi::kHostCreator, kProjectTypeCode) != xtapi::kNoError) return;
  if (CreateHostFile(entry, mFile, xtapi::xfjo::kWritePermission) != xtapi::kNoError || mFile == 0) {
    mFile = 0;
    ReportError(DurnoException(kErrFileCreate, path.c_str()));
    return;
  }
  mFailed = false;
}

Reader::~Reader() { Close(); }

bool Reader::Close() {
  if (mFile != 0) {
    const xtapi::XTStatus status = CloseHostFile(mFile);
    if (status != xtapi::kNoError && !mFailed) {
      mFailed = true;
      mCause = HostStatusText(status);
      ReportFailureCause(mCause);
    }
    mFile = 0;
  }
  return !mFailed;
}

void Reader::Write(const void* buffer, std::uint32_t count) {
  if (mFailed || mFile == 0) {
    mFailed = true;
    return;
  }
  const auto* bytes = static_cast<const char*>(buffer);
  std::uint32_t written = 0;
  while (written < count) {
    auto wanted = static_cast<std::int32_t>(std::min<std::uint32_t>(count - written, 0x7FFFFFFF));
    const xtapi::XTStatus status = qapi::HostCall<xtapi::xfjo::WriteFile>(mFile, &wanted, bytes + written);
    // A write that takes nothing would be asked again without end.
    if (status != xtapi::kNoError || wanted <= 0) {
      mFailed = true;
      mCause = HostStatusText(status == xtapi::kNoError ? xtapi::kDiskFull : status);
      ReportFailureCause(mCause);
      ReportError(DurnoException(kErrFileWrite, ""));
      return;
    }
    written += static_cast<std::uint32_t>(std::min<std::int32_t>(wanted, static_cast<std::int32_t>(count - written)));
  }
}

std::string ErrorText(const DurnoException& error) {
  std::ostringstream text;
  const char* const name = ErrorCodeName(error.Code());
  text << (name ? name : "") << "<" << error.Code() << ">:\t" << error.Message().Text() << '\n';
  return text.str();
}

// ---- the master-page decision -------------------------------------------------------

bool DecideMasterPages(const char16_t* sourceDataType, bool userModeOne) {
  if (!sourceDataType) {
    Flushed("\nERROR: d_CFAN_SourceDataType returns empty string (NULL)!\n");
    return false;
  }
  const std::u16string text(sourceDataType);
  const auto marker = text.rfind(u"{MB=");
  const char* const forcingOld = " => Forcing import with appropriate OLD masterpage handling (overriding user settings!)\n";
  const char* const selectedOld = " => Importing with appropriate OLD masterpage handling (selected by user)\n";
  if (marker == std::u16string::npos) {
    Flushed("\nWARNING: Current document was previously exported with an OLD-MASTERPAGE version of Durno\n");
    ReportLog() << (userModeOne ? forcingOld : selectedOld);
    return false;
  }
  const auto valueStart = marker + 4;
  const auto close = text.find(u'}', valueStart);
  if (close == std::u16string::npos) return false;
  if (text.substr(valueStart, close - valueStart) != u"0") {
    if (!userModeOne) {
      Flushed("\nWARNING: Current document was previously exported with explicit NEW-MASTERPAGE settings\n");
      ReportLog() << " => Forcing import with appropriate NEW masterpage handling (overriding user settings!)\n";
    }
    return true;
  }
  Flushed("\nWARNING: Current document was previously exported with explicit OLD-MASTERPAGE settings\n");
  ReportLog() << (userModeOne ? forcingOld : selectedOld);
  return false;
}

// ---- the action -----------------------------------------------------------------------

template <>
void Swing::ActionAdapter<XTVoidRec*, 17>::ActionPerformed(XTVoidRec* record) {
  ConversionSpec& conversion = CurrentConversion();
  xtapi::XTFileSpec source{};
  if (!IsSilentRun()) {
    conversion.Reset();
    conversion.kind = kConvertImport;
    AssignFileTypes(conversion);
    if (!ChooseImportFile(source)) {
      fireBeepAction(record);
      ShowResult(true);
      return;
    }
  } else if (conversion.source.GetFileSpec(source) != xtapi::kNoError) {
    Flushed("Import: the source cannot be named: " + conversion.source.PathAsGiven() + "\n");
    ShowResult(true);
    return;
  }

  Ref<DN_KVL::Import::IBook> book = OpenImportBook(source);
  if (!book) {
    Flushed("OpenKVL FAILED\n");
    fireBeepAction(record);
    ShowResult(true);
    return;
  }

  xtapi::XTFileSpec output{};
  if (!IsSilentRun()) {
    output = source;
    if (!ChooseOutputDocument(output)) {
      ShowResult(true);
      return;
    }
  } else if (!IsNamedFileSpec(conversion.target.GetFileSpec(output))) {
    TargetNotCreated(conversion);
    return;
  }
  // The project is written, opened and saved under the target's own name,
  // which the log, the result and later steps name; a file already there is
  // kept aside until the import is saved, and comes back if it is not.
  std::string outputPath;
  // A target the host cannot give a path for could be neither kept aside
  // nor put back: an older file there would be written over unprotected.
  if (fsspecToPath(outputPath, output) != xtapi::kNoError || outputPath.empty()) {
    TargetNotCreated(conversion);
    return;
  }
  SetAsideFile target(outputPath);
  if (!target.Ready()) {
    Flushed("Import: the file at the target cannot be kept aside: " + outputPath + "\n");
    ShowResult(true);
    return;
  }
  if (IsSilentRun() && OpenHostFileSpec(conversion.target, output, OverwriteImportResults(), xtapi::kHostCreator,
                                        kNoFileTypeCode) != xtapi::kNoError) {
    TargetNotCreated(conversion);
    SettleTarget(target, false);
    return;
  }

  std::string memory;
  LogHostMemory(memory, 0);
  ReportLog() << std::left;
  Flushed("\n");
  Flushed(std::string(80, '*') + "\n");
  Flushed(memory + "\n");
  Flushed("Starting import ...\n");
  Flushed(FieldLine("Source:", conversion.source.PathAsGiven()));
  Flushed(FieldLine("Target:", conversion.target.PathAsGiven()));

  if (std::string cause; !WriteStoredProject(*book, output, cause)) {
    // A project written only in part must not be opened as if it were whole.
    if (cause.empty()) {
      ReportNotOpened();
    } else {
      ReportNotWritten(cause);
    }
    SettleTarget(target, false);
    ShowResult(true);
    return;
  }
  xtapi::XTStatus opened = xtapi::kNoError;
  Ref<QuarkDoc> project = QuarkDoc::Open(output, false, &opened);
  if (!project) {
    if (opened == xtapi::kIoError) {
      ReportNotRead();
    } else if (opened == xtapi::kTooManyPages) {
      ReportNotOpenable(HostStatusText(opened), conversion.source.PathAsGiven());
    } else {
      ReportNotOpened();
    }
    SettleTarget(target, false);
    ShowResult(true);
    return;
  }
  project->SetCloseOnRelease(true);

  bool failed = false;
  // Something went wrong inside the import itself: what was written is not
  // saved over the output.
  bool aborted = false;
  {
    const CurDocAPI::HostSettingsGuard settings;
    try {
      if (Ref<DN_KVL::Import::IDoc> document = book->OpenDoc(0)) {
        const bool newMasterPages = DecideMasterPages(document->GetAttr(u"source_data_type"), UserModeOne());
        const PluginOptions& options = GlobalPluginOptions();
        if (std::unique_ptr<Importer> importer =
                Importer::Create(project, document, options.IsAutomaticResizeOfFrames(),
                                 options.IsTestStyleOfParagraph(), options.IsSetUniqueID(), newMasterPages)) {
          importer->Run();
          failed = importer->Failed();
        } else {
          Flushed("Import: the importer could not be made\n");
          aborted = true;
        }
      } else {
        // A container without a document has nothing to write back.
        Flushed("Import: the container holds no document\n");
        aborted = true;
      }
    } catch (const DurnoException& error) {
      Flushed("ImportProto::ActionPerformed():\t" + ErrorText(error));
      aborted = true;
    } catch (const std::exception& error) {
      Flushed(std::string("ImportProto::ActionPerformed(): ") + error.what() + "\n");
      aborted = true;
    } catch (...) {
      Flushed("ImportProto::ActionPerformed(): Unknown ERROR on import!\n");
      aborted = true;
    }
    if (aborted) {
      project->SetCloseOnRelease(false);
      project->Activate();
      CloseCurrentProject(-1, xtapi::kCloseDiscard);
    } else if (!project->Save()) {
      Flushed("Import: the project could not be saved\n");
      aborted = true;
    }
    LogClosingBlock();
    ShowResult(failed || aborted);
  }
  // Closed before its file is settled: the host holds it under that name.
  project.Reset();
  SettleTarget(target, !aborted);
  book.Reset();
}
