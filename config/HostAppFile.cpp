/*
 * Asks the host for a file reference set to the application folder, resolves the relative name
 * against it, reads back the reference's path and converts that host string to std::string; any
 * failed status or empty handle ends the attempt with false.
 */
#include "HostAppFile.h"

#include "Mixer/HostText.h"
#include "QAPI/HostCall.h"
#include "QAPI/HostObjects.h"
#include "xtapi/files.h"

bool ResolveHostAppFile(const std::string& relative, std::string& full) {
  namespace f = xtapi::xfjo;
  xtapi::XTStatus status = xtapi::kNoError;
  // Both host objects are released on every way out.
  const qapi::HostString name = qapi::MakeHostString(relative, &status);
  if (status != xtapi::kNoError || !name) return false;
  qapi::HostFileRef reference;
  if (qapi::HostCall<f::NewFileRef>(reference.Out()) != xtapi::kNoError || !reference) return false;
  if (qapi::HostCall<f::SetAppFolderRef>(reference.Value()) != xtapi::kNoError) return false;
  if (qapi::HostCall<f::ResolveFileRef>(reference.Value(), name.Value()) != xtapi::kNoError) return false;
  qapi::HostString path;
  if (qapi::HostCall<f::GetFileRefPath>(reference.Value(), path.Out()) != xtapi::kNoError || !path) return false;
  std::string text;
  std::uint8_t converted = 0;
  // A conversion that reports success but no converted text also fails.
  if (hostStringToStd(path.Value(), text, &converted) != xtapi::kNoError || !converted) return false;
  full = text;
  return true;
}
