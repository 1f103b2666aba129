// Probe commands that stand in for the batch and server code, which will
// call the per-file conversion: fill the conversion record for a kind,
// source and target and fire the kind's action unattended (multi-document
// mode on), or run the per-file conversion itself ("process" as a single
// file, "convert-one" with the permissions given, as a folder run would).
// "server-job" runs one export job of the conversion server with a client
// on the socket the test hands over.
#include <string>

#include "Connection.h"
#include "DN/Conversion.h"
#include "DN/FolderUtils.h"
#include "DN/PdfCreation.h"
#include "XTension/ConversionActions.h"
#include "XTension/ConversionHostFiles.h"
#include "XTension/ConversionSpec.h"
#include "XTension/Menus.h"
#include "engine_probe.h"

namespace engine_probe {

namespace {

const char* Outcome(bool converted) { return converted ? "converted" : "not converted"; }

}  // namespace

std::optional<std::string> RunConversionCommand(const std::string& command, std::istringstream& in) {
  if (command == "server-job") {
    int type = 0;
    int socket = -1;
    in >> type >> socket;
    ct_Connection conn;
    conn.AttachClient(socket);
    ct_Conversion job(&conn, type);
    return job.Run() ? "job done" : "job failed";
  }
  if (command == "pdf-mode") {
    // The naming mode, set first when a value follows.
    std::int32_t mode = 0;
    if (in >> mode) PdfMode() = mode;
    return std::to_string(PdfMode());
  }
  if (command == "check-pdf-mode") {
    SetMultiDocMode(true);
    const std::int32_t mode = CheckPdfMode(3);
    SetMultiDocMode(false);
    return std::to_string(mode);
  }
  if (command == "process") {
    std::int32_t sourceType = kFileNone;
    std::int32_t targetType = kFileNone;
    std::string source;
    std::string target;
    in >> sourceType >> targetType >> source >> target;
    SetMultiDocMode(true);
    const bool converted = FolderUtils::ProcessConversion(source, target, sourceType, targetType);
    SetMultiDocMode(false);
    return Outcome(converted);
  }
  if (command == "convert-one") {
    std::int32_t kind = kConvertNone;
    int permitted = 0;
    std::string source;
    std::string target;
    in >> kind >> permitted >> source >> target;
    ConversionSpec& conversion = CurrentConversion();
    conversion.Reset();
    conversion.kind = kind;
    AssignFileTypes(conversion);
    SetConversionFile(conversion.source, source);
    SetConversionFile(conversion.target, target);
    for (bool* permission : {&OverwriteImportResults(), &OverwriteContainers(), &OverwritePdf(),
                             &OverwriteCoordinates(), &OverwriteTgx()}) {
      *permission = permitted != 0;
    }
    SetMultiDocMode(true);
    const bool converted = ConvertOneFile(conversion);
    SetMultiDocMode(false);
    return Outcome(converted);
  }
  if (command != "convert-coordinates" && command != "convert-tgx") return std::nullopt;
  std::string source;
  std::string target;
  in >> source >> target;
  const bool coordinates = command == "convert-coordinates";
  ConversionSpec& conversion = CurrentConversion();
  conversion.Reset();
  conversion.kind = coordinates ? kConvertToCoordinates : kConvertToTgx;
  AssignFileTypes(conversion);
  SetConversionFile(conversion.source, source);
  SetConversionFile(conversion.target, target);
  (coordinates ? OverwriteCoordinates() : OverwriteTgx()) = true;
  SetMultiDocMode(true);
  if (coordinates) {
    InvokeCoordinatesAction(nullptr);
  } else {
    InvokeTgxAction(nullptr);
  }
  SetMultiDocMode(false);
  return "done";
}

}  // namespace engine_probe
