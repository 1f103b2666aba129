// Everything the host replacement keeps besides its plug-ins: the open
// projects, the short-lived objects plug-ins hold by value, the folder ids of
// file specifications, and host-wide settings, texts and menus.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/FileSpecs.h"
#include "model/Geometry.h"
#include "model/HostObjects.h"
#include "model/OutputStyles.h"
#include "model/Workspace.h"
#include "xtapi/box_records.h"
#include "xtapi/filters.h"
#include "xtapi/pages.h"
#include "xtapi/xtapi.h"

namespace xthost::model {

struct HostMenuItem {
  std::uint16_t commandId = 0;
  std::u16string text;
  bool enabled = true;
};

struct HostMenu {
  std::uint32_t menu = 0;    // the value plug-ins hold
  std::uint16_t menuId = 0;  // its id in the menu bar, 0 until placed
  std::u16string title;
  std::vector<HostMenuItem> items;
};

// The font list a preparation made, walked by the next-font call.
struct FontListWalk {
  std::vector<std::pair<std::int16_t, std::u16string>> fonts;
  std::size_t next = 0;
  std::uint32_t listHandle = 0;
  std::uint32_t namesHandle = 0;
};

// A text export filter of the host.
struct ExportFilter {
  std::uint32_t id = 0;
  std::u16string name;
};
inline constexpr std::uint32_t kTagsFilterId = 1;
inline constexpr std::uint32_t kAsciiFilterId = 2;

// A box record the host handed out, with the project it belongs to; the
// record's own shape is disposed of with it.
struct LockedBoxRecord {
  LockedBoxRecord(const xtapi::XTBoxRecord& locked, std::int32_t of) : record(locked), project(of) {}

  xtapi::XTBoxRecord record{};
  std::int32_t project = 0;
  // A new box's record: the box is still to be made, on this spread of the
  // layout once its bounds were converted for a page.
  bool isNew = false;
  std::optional<std::pair<std::size_t, SpreadId>> newOn;
};

struct LockedSpreadRecord {
  xtapi::XTSpreadRecord record{};
};

struct HostState {
  Workspace documents;
  HostObjects objects;
  FileSpecs specs;

  // Major 8, minor 1, revision 0; `versionKnown` is what the version query answers.
  std::uint32_t version = 0x08010000;
  bool versionKnown = true;
  // Host-wide yes/no settings by number (see xtapi::xaqf).
  std::map<std::int32_t, std::uint8_t> settings = {{1, 1}, {2, 1}};
  xtapi::XTStatus lastError = xtapi::kNoError;
  std::array<std::u16string, 4> alertParams;
  FontListWalk fontList;
  std::vector<HostMenu> menus;
  // Command ids are handed out from here on; lower ones are the host's own.
  std::uint16_t nextCommandId = 2000;
  std::int32_t docViewState = 0;
  // The host-wide working mode; text and item-data calls expect mode 1.
  std::int32_t textMode = 0;
  // Host-wide geometry modes (xtapi/lines.h).
  std::int32_t coordinateMode = 0;
  std::int32_t boxMode = 0;
  // Records handed out and not yet given back; their addresses stay put.
  std::list<LockedBoxRecord> boxRecords;
  std::list<LockedSpreadRecord> spreadRecords;

  std::vector<ExportFilter> exportFilters = {{kTagsFilterId, u"XPress Tags"}, {kAsciiFilterId, u"ASCII Text"}};
  xtapi::XTOutputHook outputHook = nullptr;
  // Export filters hand their output to the hook in chunks of this size.
  std::size_t exportChunkSize = 4096;

  OutputStyles outputStyles;
  // The PDF output job's style (0: the medium's default).
  std::uint32_t pdfJobStyle = 0;
  // The file the PDF output goes to as last set (empty: the host's own
  // choice), and whether that file names the output.
  std::string pdfOutputPath;
  std::int32_t pdfOutputNamed = 0;
  // How the PDF output treats a name it is given: 0 it names the file by its
  // own rule, 1 it appends ".pdf", 2 it writes exactly that name.
  std::int32_t pdfNamingRule = 1;
};

}  // namespace xthost::model
