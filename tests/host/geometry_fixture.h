// A host with the sample project of master pages (or a project written in the
// test) open in front, and the host's entries as a plug-in binds them.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/Host.h"
#include "model/HostState.h"
#include "model/ProjectFile.h"
#include "sandbox.h"
#include "table_entry.h"
#include "xtapi/documents.h"

namespace host_geometry {

class GeometryTest : public testing::Test {
 protected:
  GeometryTest() : host({sandbox.Root() / "app", {}}) {}

  template <typename E>
  typename E::Fn Entry() {
    return host_tests::TableEntryOf<E>(host);
  }

  xthost::model::OpenProject& OpenSample(const char* name = "master-pages.qxp") {
    std::string error;
    auto project = xthost::model::LoadProjectFile(std::filesystem::path(DURNO_SAMPLES_DIR) / name, error);
    if (!project) throw std::runtime_error(error);
    return host.State().documents.Add(std::move(*project));
  }
  xthost::model::OpenProject& OpenText(const std::string& json) {
    std::string error;
    auto project = xthost::model::ReadProjectText(json, error);
    if (!project) throw std::runtime_error(error);
    return host.State().documents.Add(std::move(*project));
  }
  // The reference of the current document and of its view.
  std::int32_t DocRef() {
    std::int32_t ref = 0;
    EXPECT_EQ(Entry<xtapi::xddl::GetDocRef>()(host.State().documents.CurrentDocId(), &ref), 0);
    return ref;
  }
  void ShowMasters(std::int32_t masterPage) {
    std::int32_t view = 0;
    ASSERT_EQ(Entry<xtapi::xddl::GetDocViewRef>()(DocRef(), &view), 0);
    ASSERT_EQ(Entry<xtapi::xddl::ViewGotoMaster>()(view, masterPage), 0);
  }

  testing_support::Sandbox sandbox;
  xthost::Host host;
};

}  // namespace host_geometry
