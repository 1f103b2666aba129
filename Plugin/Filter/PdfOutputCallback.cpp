/*
 * Answers the host's question for the PDF output file while a conversion runs, by handing over the
 * conversion's target, or an empty file object when no target could be made, so the host names the
 * output itself.
 */
#include "Filter/PdfOutputCallback.h"

#include <string>

#include "Mixer/PdfOutputStyles.h"
#include "PluginOptions.h"
#include "QAPI/HostCall.h"
#include "QAPI/HostObjects.h"
#include "XTension/ConversionHostFiles.h"
#include "XTension/ConversionSpec.h"
#include "xtapi/filespec.h"
#include "xtapi/output.h"

XTStatus PdfOutputCallback(void* record) {
  // Called by the host, also from inside its PDF output: nothing may leave.
  try {
    const auto* const words = static_cast<const XTVoidRec*>(record);
    // Any other question, a null record or no running conversion leaves the host's output
    // untouched.
    if (!words || !PdfCreationActive() || words->word2 != kPdfOutputFileQuestion) return xtapi::kNoError;
    std::string name;
    qapi::HostFileObject target;
    if (SetPdfTargetName(name) == xtapi::kNoError) target = qapi::MakeFileObject(name, xtapi::kHostCreator);
    if (target) {
      // Only a target that was made switches the naming to 1 and selects the options' PDF output
      // style.
      qapi::HostCall<xtapi::xpde::SetOutputNaming>(1);
      qapi::HostCall<xtapi::xpde::SetOutputFile>(target.Value());
      target.Reset();
      SelectPdfOutputStyle(GlobalPluginOptions().GetPdfOutputStyle());
    } else {
      // The host names the output by its own rule.
      const qapi::HostFileObject chosen = qapi::MakeEmptyFileObject();
      qapi::HostCall<xtapi::xpde::SetOutputFile>(chosen.Value());
    }
  } catch (...) {
  }
  return xtapi::kNoError;
}
