#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "host_fuzz.h"
#include "model/OutputStyles.h"
#include "model/ProjectFile.h"

namespace host_fuzz {
namespace {

// A broken promise of the reader: stop here, so the fuzzer keeps the input.
[[noreturn]] void Broken() { std::abort(); }

}  // namespace

void FuzzProjectFile(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string error;
  const std::optional<xthost::model::Project> project = xthost::model::ReadProjectText(text, error);
  if (!project) {
    if (error.empty()) Broken();
    return;
  }
  if (!project->Check().empty()) Broken();
  const std::optional<std::string> saved = xthost::model::WriteProject(*project, error);
  if (!saved) Broken();
  const std::optional<xthost::model::Project> reopened = xthost::model::ReadProjectText(*saved, error);
  if (!reopened || !(*reopened == *project)) Broken();
}

void FuzzOutputStyles(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  const auto styles = xthost::model::ReadOutputStyleText(text, error);
  if (!styles) {
    if (error.empty()) Broken();
    return;
  }
  for (const xthost::model::OutputStyle& style : *styles) {
    const auto alone = xthost::model::ReadOutputStyleText("<OutputStyles>" + style.element + "</OutputStyles>", error);
    if (!alone || alone->size() != 1 || !(alone->front() == style)) Broken();
  }
}

}  // namespace host_fuzz
