// Project-level operations of the layout code: closing the current project,
// the document and view references with master-page switching, the host's
// temporary folder and the host's clock as a time-stamp text.
#pragma once

#include <cstdint>
#include <string>

// Closes the project (-1: the current one) with the host's close options;
// the host's status.
std::int32_t CloseCurrentProject(std::int32_t project, std::uint32_t options);

// The reference of the current document; -1 (after the failure report) when
// the host cannot give it.
std::int32_t GetDocRef();
// The view of the current document, likewise -1 on failure; on success the
// document's reference goes to `docRef` when it is given.
std::int32_t GetDocViewRef(std::int32_t* docRef = nullptr);
// Shows the layout's pages (page 0) or its master pages; the host's status,
// with the failure report when it is not 0.
std::int32_t ViewGotoMaster(std::int32_t view, std::int32_t page);

// The layouts of a project, in the project's order: each is a document of
// its own (its reference is the document id) with a type code and the
// host's number of it.
struct ProjectLayout {
  std::uint16_t docId = 0;
  std::int32_t docRef = -1;
  std::uint32_t typeCode = 0;
  std::int32_t number = 0;
  bool IsWeb() const;
};
// The current project's reference; -1 when none is open.
std::int32_t CurrentProjectRef();
// How many layouts the project has; 0 when the host cannot tell.
std::int32_t ProjectLayoutCount(std::int32_t project);
// Layout `index` (from 0) of the project; false when the host cannot give
// its document, reference or type.
bool GetProjectLayout(std::int32_t project, std::int32_t index, ProjectLayout& layout);
// Makes the layout's document the current one; the host's status.
std::int32_t SwitchToLayout(std::uint16_t docId);

// The host's temporary folder; empty when the host cannot tell.
void GetTempFolder(std::string& folder);

// The host's local date and time: "2009-03-07 08:05:09", or compact
// "20090307080509"; either part may be left out.
std::string HostTimeStampText(bool compact, bool withDate, bool withTime);
