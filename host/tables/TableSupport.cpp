/*
 * Helpers shared by the host's table entries: fault injection checked before an operation works,
 * conversion between document ids and the numeric document and view references plug-ins hold,
 * resolving a document reference to an open layout, text for the journal, host-string lookup, and
 * mapping errno to a status. The helpers keep no state of their own. Injected faults live in the
 * host's Faults, and scripted results are used up as they are read.
 */
#include "tables/TableSupport.h"

#include <algorithm>
#include <cerrno>

#include "model/TextEncoding.h"
#include "xtapi/documents.h"

namespace xthost {

std::optional<xtapi::XTStatus> InjectedFault(Host& host, std::string_view operation) {
  Faults& faults = host.GetFaults();
  // Asked of every text call: without faults it costs nothing.
  if (faults.failingOperations.empty() && faults.scriptedResults.empty()) return std::nullopt;
  // An operation listed as failing answers kNotAvailable on every call, before any scripted result
  // is consulted.
  if (faults.failingOperations.count(operation)) return xtapi::kNotAvailable;
  const auto scripted = faults.scriptedResults.find(operation);
  if (scripted == faults.scriptedResults.end() || scripted->second.empty()) return std::nullopt;
  // Scripted results are used up one per call, in order. For a queue [kIoError, kNoError], the
  // first call fails with kIoError, the second runs normally, and later calls find the queue empty
  // and run.
  const xtapi::XTStatus status = scripted->second.front();
  scripted->second.pop_front();
  if (status == xtapi::kNoError) return std::nullopt;
  return status;
}

namespace {

// Separate bases keep document references and view references in ranges of their own.
constexpr std::int32_t kDocRefBase = 0x10000;
constexpr std::int32_t kViewRefBase = 0x20000;

std::optional<std::uint16_t> DocOfRef(std::int32_t ref, std::int32_t base) {
  // The reference must be strictly above the base, so DocRefOf(0) never decodes; the offset must
  // also stay below kNoDocument. For example, 0x10005 decodes to document 5.
  if (ref <= base || ref - base >= xtapi::kNoDocument) return std::nullopt;
  return static_cast<std::uint16_t>(ref - base);
}

}  // namespace

std::int32_t DocRefOf(std::uint16_t docId) { return kDocRefBase + docId; }
std::int32_t ViewRefOf(std::uint16_t docId) { return kViewRefBase + docId; }
std::optional<std::uint16_t> DocIdOfRef(std::int32_t docRef) { return DocOfRef(docRef, kDocRefBase); }
std::optional<std::uint16_t> DocIdOfViewRef(std::int32_t view) { return DocOfRef(view, kViewRefBase); }

std::optional<DocumentAt> ResolveDocRef(Host& host, std::int32_t docRef) {
  const auto docId = DocIdOfRef(docRef);
  model::OpenProject* const open = docId ? host.State().documents.FindByDoc(*docId) : nullptr;
  if (!open) return std::nullopt;
  // The id's position among the project's docIds is the layout index.
  const auto at = std::find(open->docIds.begin(), open->docIds.end(), *docId);
  return DocumentAt{*open, static_cast<std::size_t>(at - open->docIds.begin())};
}

xtapi::XTStatus Journalled(Host& host, const char* kind, const std::string& call, xtapi::XTStatus status) {
  if (JournalOn(host)) host.GetJournal().Add(kind, call + " result=" + std::to_string(status));
  return status;
}

std::string TypeCodeText(std::uint32_t code) {
  std::string text;
  // Bytes are read low byte first, so 0x33525058 gives "XPR3". A zero top byte is written as \0;
  // any other unprintable byte turns the whole code into hex.
  for (int shift = 0; shift < 32; shift += 8) {
    const char c = static_cast<char>((code >> shift) & 0xFF);
    if (c == 0 && shift == 24) {
      text += "\\0";
      continue;
    }
    if (c < 0x20 || c > 0x7E) return Hex(code);
    text.push_back(c);
  }
  return text;
}

std::string JournalText(std::u16string_view text) { return "\"" + model::Utf16ToUtf8Lossy(text) + "\""; }

std::optional<std::u16string> HostStringText(model::HostState& state, std::uint32_t string) {
  const std::u16string* const text = state.objects.strings.Find(string);
  // Answers a copy, so the caller holds nothing inside the string table.
  return text ? std::optional<std::u16string>(*text) : std::nullopt;
}

xtapi::XTStatus StatusOfErrno(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT: return xtapi::kDiskFull;
    case EACCES:
    case EPERM:
    case EROFS: return xtapi::kAccessDenied;
    case ENAMETOOLONG: return xtapi::kBadName;
    // A missing path, or a path part that is not a folder, maps to kFolderNotFound.
    case ENOENT:
    case ENOTDIR: return xtapi::kFolderNotFound;
    default: return xtapi::kIoError;
  }
}

}  // namespace xthost
