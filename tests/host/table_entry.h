// What the host's table tests share: a host entry the way a plug-in binds it
// (a table built for the selector list 1..N, entry N taken in its typed
// form), and a sample project opened in the host.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Host.h"
#include "model/HostState.h"
#include "sandbox.h"
#include "xtapi/tables.h"

namespace host_tests {

template <typename E>
typename E::Fn TableEntryOf(xthost::Host& host) {
  std::vector<std::uint32_t> list = {xtapi::kSelectorListHeader};
  for (std::uint32_t k = 1; k <= static_cast<std::uint32_t>(E::kIndex); ++k) list.push_back(k);
  const xtapi::XTTable table = host.Tables().Build(E::kTable, list.data(), static_cast<std::uint32_t>(list.size()));
  return xtapi::TableEntry<typename E::Fn>(table, E::kIndex);
}

// Copies samples/<name> to C:\<name> and opens it in the host.
inline xthost::model::OpenProject& OpenSample(xthost::Host& host, const testing_support::Sandbox& sandbox,
                                              const std::string& name) {
  std::filesystem::copy_file(std::filesystem::path(DURNO_SAMPLES_DIR) / name, sandbox.Native("C:\\" + name));
  const auto opened = host.State().documents.Open("C:\\" + name);
  if (!opened.project) throw std::runtime_error(opened.error);
  return *opened.project;
}

}  // namespace host_tests
