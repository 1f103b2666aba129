// Project files: a project as JSON text (extension ".qxp"). Reading checks
// every value and reference and fails with a message that names the place;
// writing gives one canonical text, so saving the same model gives the same
// bytes and a file in that form reads and writes back unchanged. Values equal
// to their defaults are left out.
#pragma once

#include <cstdint>
#include <filesystem>
#include <istream>
#include <optional>
#include <string>

#include "model/Project.h"

namespace xthost::model {

inline constexpr const char* kProjectExtension = ".qxp";

std::optional<Project> ReadProject(std::istream& in, std::string& error);
std::optional<Project> ReadProjectText(const std::string& text, std::string& error);
// Nothing when the project cannot be written (text that is not valid UTF-16).
std::optional<std::string> WriteProject(const Project& project, std::string& error);

// Why a file gave no project: it is none (unreadable, not JSON, a value or
// reference that does not hold), or it is a sound project that passes the
// host's page limits (Project::CheckPageLimits).
enum class ReadFailure : std::uint8_t { NoProject, TooManyPages };

std::optional<Project> LoadProjectFile(const std::filesystem::path& file, std::string& error,
                                       ReadFailure* failure = nullptr);
// Writes a new file beside the old one and renames it over (a ReplacingFile),
// so a failed save leaves the old file whole.
bool SaveProjectFile(const std::filesystem::path& file, const Project& project, std::string& error);

}  // namespace xthost::model
