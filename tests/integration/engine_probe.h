// The probe build of the plug-in: entries into engine parts that no menu
// reaches yet. The probe's command runner (DurnoProbeRun) hands a command it
// does not know to each group of commands below in turn.
#pragma once

#include <optional>
#include <sstream>
#include <string>

namespace engine_probe {

// The layout analysis, the working boxes, the story walker and the output
// callback; nothing for a command of another group.
std::optional<std::string> RunAnalysisCommand(const std::string& command, std::istringstream& in);

// The conversions of the batch and server code, fired unattended.
std::optional<std::string> RunConversionCommand(const std::string& command, std::istringstream& in);

}  // namespace engine_probe
