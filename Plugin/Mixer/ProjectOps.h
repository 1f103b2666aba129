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

// The host's temporary folder; empty when the host cannot tell.
void GetTempFolder(std::string& folder);

// The host's local date and time: "2009-03-07 08:05:09", or compact
// "20090307080509"; either part may be left out.
std::string HostTimeStampText(bool compact, bool withDate, bool withTime);
