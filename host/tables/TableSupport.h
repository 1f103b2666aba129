// Internal to the host's tables: defining typed entries, reaching the current
// host and its state, injected faults and journal texts. Plug-ins never
// include this.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/Host.h"
#include "model/HostState.h"
#include "tables/TableRegistry.h"
#include "xtapi/entry.h"

namespace xthost {

template <typename E>
void DefineEntry(TableRegistry& tables, typename E::Fn entry) {
  tables.Define(E::kTable, static_cast<std::uint32_t>(E::kIndex), entry);
}

// The status an injected fault makes the named operation answer instead of
// working (see Faults), or nothing when it should work.
std::optional<xtapi::XTStatus> InjectedFault(Host& host, std::string_view operation);
// The host status of a failed file call's errno: a full disk, no permission
// (a read-only volume too), a name too long, or else an I/O error.
xtapi::XTStatus StatusOfErrno(int error);
// Journals "call result=status" under `kind` and answers the status.
xtapi::XTStatus Journalled(Host& host, const char* kind, const std::string& call, xtapi::XTStatus status);
// Whether the journal keeps what it is given: the calls the plug-in makes
// for every run and character describe themselves only then.
inline bool JournalOn(Host& host) { return host.GetJournal().Recording(); }

// Document and view references are the document's id in ranges of their
// own, so a value of one kind never names something of the other.
std::int32_t DocRefOf(std::uint16_t docId);
std::int32_t ViewRefOf(std::uint16_t docId);
std::optional<std::uint16_t> DocIdOfRef(std::int32_t docRef);
std::optional<std::uint16_t> DocIdOfViewRef(std::int32_t view);

// An open layout, as a document reference names it.
struct DocumentAt {
  model::OpenProject& open;
  std::size_t layout;
  const model::Layout& Layout() const { return open.project.layouts.at(layout); }
  bool ShowsMasters() const { return open.views.at(layout).masterPage != 0; }
};
std::optional<DocumentAt> ResolveDocRef(Host& host, std::int32_t docRef);

// A four-character type or creator code as text ("XPR3"), hex when not printable.
std::string TypeCodeText(std::uint32_t code);
// Host text for the journal.
std::string JournalText(std::u16string_view text);
// The text of a host string, or nothing for a value that is no string.
std::optional<std::u16string> HostStringText(model::HostState& state, std::uint32_t string);

}  // namespace xthost
