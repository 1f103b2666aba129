// Probe commands that stand in for the per-file conversion of the batch and
// server code: fill the conversion record for a kind, source and target and
// fire the kind's action unattended (multi-document mode on), as that
// conversion will.
#include <string>

#include "XTension/ConversionActions.h"
#include "XTension/ConversionHostFiles.h"
#include "XTension/ConversionSpec.h"
#include "XTension/Menus.h"
#include "engine_probe.h"

namespace engine_probe {

std::optional<std::string> RunConversionCommand(const std::string& command, std::istringstream& in) {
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
