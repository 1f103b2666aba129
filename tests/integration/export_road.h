// The export road through the real plug-in: a project opened in the host
// replacement, its menu item " Export current document" picked with the
// save chooser answered, and the container it made read back.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "host_fixture.h"
#include "kvl/dn_kvl.h"

namespace integration {

// Loads the plug-in (with `options` as its options file when not empty)
// and adds its menu.
void StartWithMenu(HostFixture& fixture, const std::string& options = "");
// Copies the project file into the sandbox as C:\<name> and opens it in
// front; its Windows path.
std::string OpenProjectCopy(HostFixture& fixture, const std::filesystem::path& project, const std::string& name);
// Picks " Export current document" with the save chooser answering
// `target` (a Windows path; empty: the chooser is cancelled); the journal
// entries the export added.
std::vector<std::string> ExportThroughMenu(HostFixture& fixture, const std::string& target);

// A container attribute as ASCII ("" when missing).
std::string Attr(DN_KVL::Import::ICommon& node, const char* name);
// Every story of the container's first document, in order.
std::vector<Ref<DN_KVL::Import::IStory>> Stories(DN_KVL::Import::IBook& book);
// The storages and streams of a compound file as olefile (/usr/bin/python3)
// and as `gsf list` see them, "d path" or "f path" sorted, one per line; a
// reader that refuses the file gives its message instead.
std::string OlefileTree(const std::filesystem::path& file);
std::string GsfTree(const std::filesystem::path& file);

// The project stored under id 0.
std::string StoredProject(DN_KVL::Import::IBook& book);

}  // namespace integration
