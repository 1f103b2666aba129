/*
 * Runs one conversion task in the host. The output type picks the target file kind, the source's
 * extension picks container or host document as the source kind, and
 * FolderUtils::ProcessConversion does the work. For a PDF in conversion type 7 or 8, a second
 * conversion writes the coordinates file, registered beforehand as the job's third result. An
 * exception is logged and becomes failure.
 */
#include "DN/Conversion.h"

#include <iostream>

#include "DN/FolderUtils.h"
#include "ServerTrace.h"
#include "WriteLog.h"
#include "XTension/ConversionSpec.h"

namespace {

constexpr int kDetail = 2;
// Host-document-and-PDF jobs also get the paragraph coordinates of the PDF.
constexpr int kDocumentAndPdf = 7;
constexpr int kDocumentAndPdfAndOverset = 8;

std::string Title(int line) { return ServerTitle("Conversion", line, "ct_Conversion::doExport"); }

}  // namespace

bool ct_Conversion::doExport(int outputType, const std::string& sourcePath, const std::string& targetPath) {
  // The index check for ServerFileXtensions: a negative type, or sft_None and above, fails at
  // once.
  if (outputType < 0 || outputType >= sft_None) return false;
  const std::string extension = ServerFileXtensions[outputType];
  WriteLog(Title(__LINE__), "Target: " + extension, kDetail);
  const std::string rule(36, '-');
  std::cerr << '\n' << rule << "\n IN: '" << sourcePath << "'\nOUT: '" << targetPath << "'\n" << rule << "\n\n";

  // Any extension other than the container's, including none, counts as a host document.
  const bool sourceIsContainer = GetFileTypeByExtension(SplitExtension(sourcePath, true)) == sft_Container;
  const std::int32_t sourceType = sourceIsContainer ? kFileKvr : kFileQxp;
  WriteLog(Title(__LINE__), std::string("Source is QXP: ") + (sourceIsContainer ? "NO\t" : "YES\t"), kDetail);

  std::int32_t targetType = kFileNone;
  switch (outputType) {
    case sft_HostDocument:
      targetType = kFileQxp;
      break;
    case sft_Container:
      targetType = kFileKvr;
      break;
    case sft_Pdf:
      targetType = kFilePdf;
      break;
    case sft_Jpeg:
    case sft_Log:
      // JPEG and log outputs are not made here, so the task fails.
      return false;
    default:
      std::cerr << "\nERROR: Unknown file type extension!\n";
      return false;
  }

  WriteLog(Title(__LINE__), extension + " - BEFORE FolderUtils::ProcessConversion()", kDetail);
  bool ok = false;
  try {
    ok = FolderUtils::ProcessConversion(sourcePath, targetPath, sourceType, targetType);
    if (ok && outputType == sft_Pdf && (m_eo_CnvType == kDocumentAndPdf || m_eo_CnvType == kDocumentAndPdfAndOverset)) {
      std::string coordinatesPath = targetPath;
      hasExtension(coordinatesPath, "coo", false, true);
      if (m_tmpFolder) {
        // Sent back after the PDF; only registered, so that coordinates
        // that were not made are not sent either.
        ReleaseNode(m_resultFile3, kFileLabel, Title(__LINE__));
        m_resultFile3 = NewNode<File>(kFileLabel, Title(__LINE__), FileNameFromPath(coordinatesPath, true),
                                      m_tmpFolder.get(), false);
      }
      // The task is done only when the coordinates are too.
      ok = false;
      ok = FolderUtils::ProcessConversion(sourcePath, coordinatesPath, sourceType, kFileCoo);
    }
  } catch (...) {
    // ok is always false here: the first call never assigned it, and the second comes after the
    // reset to false.
    WriteLog(Title(__LINE__), extension + " - UNKNOWN EXCEPTION on FolderUtils::ProcessConversion()", kDetail);
  }
  WriteLog(Title(__LINE__), extension + " - AFTER FolderUtils::ProcessConversion()", kDetail);
  return ok;
}
