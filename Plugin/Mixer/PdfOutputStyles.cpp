/*
 * Looks up, selects and imports PDF output styles through host calls, with kStyleNames giving the
 * names of indexes 0-3. FindStyle answers 0 when the name cannot become a host string or the host
 * finds no such style, and the other functions treat 0 as absent.
 */
#include "Mixer/PdfOutputStyles.h"

#include "Filter/CodePage_DN.h"
#include "QAPI/HostCall.h"
#include "QAPI/HostObjects.h"
#include "QAPI/QHandle.h"
#include "xtapi/filespec.h"
#include "xtapi/output.h"

namespace {

constexpr const char* kStyleNames[] = {"Default", "High", "Medium", "Low"};
constexpr const char* kStylePrefix = "Durno ";

std::uint32_t FindStyle(const std::string& name) {
  const qapi::HostString text = qapi::MakeHostString(name);
  std::uint32_t style = 0;
  if (text) qapi::HostCall<xtapi::xpde::FindOutputStyle>(text.Value(), &style);
  return style;
}

}  // namespace

const char* PdfOutputStyleName(std::int32_t index) { return index >= 0 && index <= 3 ? kStyleNames[index] : nullptr; }

void SelectPdfOutputStyle(std::int32_t index) {
  if (index < 0 || index > 3) return;
  std::uint32_t job = 0;
  qapi::HostCall<xtapi::xpde::GetOutputJob>(&job);
  if (job == 0) return;
  // Index 0 skips the lookup and takes the host's medium PDF default; e.g. index 2 looks for
  // "Durno Medium" and falls back to that default when it is missing. When even the default is 0
  // the job keeps its style.
  std::uint32_t style = index == 0 ? 0 : FindStyle(std::string(kStylePrefix) + kStyleNames[index]);
  if (style == 0) qapi::HostCall<xtapi::xpde::GetDefaultOutputStyle>(xtapi::kPdfMedium, &style);
  if (style != 0) DebugCheck(qapi::HostCall<xtapi::xpde::SetJobOutputStyle>(job, style));
}

bool PdfOutputStyleExists(const std::string& name) { return FindStyle(name) != 0; }

std::int32_t ImportPdfOutputStyle(const std::string& path, const std::string& name) {
  if (PdfOutputStyleExists(name)) return xtapi::kNoRecord;
  xtapi::XTStatus status = xtapi::kNoError;
  const qapi::HostFileObject file = qapi::MakeFileObject(path, xtapi::kHostCreator, &status);
  if (!file) return DebugCheck(status);
  HandleBuffer styles;
  std::uint32_t handle = 0;
  std::int32_t count = 0;
  status = qapi::HostCall<xtapi::xpde::ReadOutputStyles>(file.Value(), &handle, &count);
  // The handle is adopted before the status is checked, so it is in the keeping of `styles` on
  // every return below.
  styles.Adopt(handle);
  if (status != xtapi::kNoError) return DebugCheck(status);
  // A file without styles imports nothing, which is no success.
  if (count < 1) return xtapi::kNoRecord;
  std::uint32_t added = 0;
  // Adds the style at position 0 of what was read; the host's status is the answer, 0 on success.
  return DebugCheck(qapi::HostCall<xtapi::xpde::AddOutputStyle>(handle, 0, &added));
}
