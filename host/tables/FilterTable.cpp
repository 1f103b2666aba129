// Filter table: the text export filters ("XPress Tags", "ASCII Text"), the
// output hook they write through, and the export of a box's story.
#include <algorithm>
#include <cstring>

#include "model/TagText.h"
#include "model/TextEncoding.h"
#include "platform/replacing_file.h"
#include "tables/BuiltinTables.h"
#include "tables/TableSupport.h"
#include "xtapi/filters.h"

namespace xthost {
namespace {

using xtapi::XTStatus;

// Pairs an encoding name, matched exactly against the host string passed to ExportText, with the
// code page that chooses how the story is converted to bytes.
struct NamedEncoding {
  const char16_t* name;
  std::uint32_t codePage;
};
// These are the only accepted names; any other encoding string makes ExportText answer kParamError
// before any text is built.
constexpr NamedEncoding kEncodings[] = {{u"Windows Latin (Windows-1252)", model::kTagsWindows1252},
                                        {u"Unicode (UTF-8)", model::kTagsUtf8}};

// Builds the record in a value-initialized local and copies it whole, so every field not set here
// reaches the caller as zero. The name is cut to one less than the array size, which keeps the
// last element at its zero; for example, a 40-unit name going into a 32-element array copies 31
// units. The kind is always "TEXT".
void Fill(const model::ExportFilter& filter, xtapi::XTFilterRec* record) {
  xtapi::XTFilterRec filled{};
  filled.id = filter.id;
  filled.kind = xtapi::TypeCode("TEXT");
  const std::size_t count = std::min(filter.name.size(), std::size(filled.name) - 1);
  std::copy_n(filter.name.data(), count, filled.name);
  std::memcpy(record, &filled, sizeof filled);
}

// Starts a walk of the host's export filters. The caller then passes the same record to
// NextFilter, which finds its place again from the record's id alone.
XTStatus FirstFilter(xtapi::XTFilterRec* record) {
  Host* const host = Host::Current();
  if (!host || !record) return xtapi::kParamError;
  const auto& filters = host->State().exportFilters;
  if (filters.empty()) return xtapi::kNoMoreFilters;
  Fill(filters.front(), record);
  return xtapi::kNoError;
}

// Locates the filter whose id the record holds and fills the record with the one after it. An id
// not in the list gives kParamError. The last filter gives kNoMoreFilters and leaves the record as
// it was. If two filters shared an id, the walk would always resume after the first of them.
XTStatus NextFilter(xtapi::XTFilterRec* record) {
  Host* const host = Host::Current();
  if (!host || !record) return xtapi::kParamError;
  const auto& filters = host->State().exportFilters;
  const std::uint32_t id = record->id;
  const auto at = std::find_if(filters.begin(), filters.end(), [&](const auto& f) { return f.id == id; });
  if (at == filters.end()) return xtapi::kParamError;
  if (at + 1 == filters.end()) return xtapi::kNoMoreFilters;
  Fill(*(at + 1), record);
  return xtapi::kNoError;
}

// Returns the old hook through previous when asked, so a caller can restore it later or chain to
// it. The new hook is stored as given, even if null, and ExportText with kExportToHook then
// answers kParamError.
XTStatus SetOutputHook(xtapi::XTOutputHook hook, xtapi::XTOutputHook* previous) {
  Host* const host = Host::Current();
  if (!host) return xtapi::kNotAvailable;
  if (previous) *previous = host->State().outputHook;
  host->State().outputHook = hook;
  return xtapi::kNoError;
}

// The story as plain text: paragraph ends as CRLF, characters with a meaning
// of their own left out.
std::string PlainText(const model::Story& story, std::uint32_t codePage) {
  std::u16string text;
  text.reserve(story.Text().size());
  for (const char16_t c : story.Text()) {
    // A paragraph end becomes the two units CR LF. Units from kPageLastChar through kAnchorChar
    // inclusive are dropped, and every unit outside that range is kept unchanged.
    if (c == model::kParagraphEnd) {
      text += u"\r\n";
    } else if (c < model::kPageLastChar || c > model::kAnchorChar) {
      text.push_back(c);
    }
  }
  // Only kTagsUtf8 selects UTF-8 output; every other code page is converted as Windows-1252.
  return codePage == model::kTagsUtf8 ? model::Utf16ToUtf8Lossy(text) : model::Utf16ToWindows1252(text);
}

// The filter is looked up before anything else is checked, so the journal line can name it even
// when a later check fails.
XTStatus ExportText(const xtapi::XTFilterRec* filter, std::uint32_t options, std::int32_t box,
                    std::uint32_t encodingString, std::uint32_t fileObject) {
  Host* const host = Host::Current();
  if (!host || !filter) return xtapi::kParamError;
  model::HostState& state = host->State();
  const std::uint32_t filterId = filter->id;
  const auto known = std::find_if(state.exportFilters.begin(), state.exportFilters.end(),
                                  [&](const auto& f) { return f.id == filterId; });
  std::string call = "box=" + std::to_string(box);
  if (known != state.exportFilters.end()) call = JournalText(known->name) + " " + call;
  // Every return from here on goes through answer, which journals the call text, an optional note
  // and the status, then returns that status.
  const auto answer = [&](XTStatus status, const std::string& note = {}) {
    host->GetJournal().Add("export-text", call + note + " result=" + std::to_string(status));
    return status;
  };
  // An injected fault returns before the encoding, box and options are examined.
  if (const auto fault = InjectedFault(*host, "export-text")) return answer(*fault);
  const auto encodingName = HostStringText(state, encodingString);
  const auto encoding = std::find_if(std::begin(kEncodings), std::end(kEncodings),
                                     [&](const NamedEncoding& e) { return encodingName && *encodingName == e.name; });
  model::OpenProject* const front = state.documents.Front();
  const model::Item* const item = front ? front->project.FindItem(box) : nullptr;
  // A single kParamError covers an unknown filter, an unlisted encoding, no front document, no
  // such item, a box that is not a text box, and options lacking kExportStoryOfBox.
  if (known == state.exportFilters.end() || encoding == std::end(kEncodings) || !item || !item->IsTextBox() ||
      !(options & xtapi::kExportStoryOfBox)) {
    return answer(xtapi::kParamError);
  }
  const model::Story& story = *front->project.FindStory(item->story);
  // The tags filter id produces tagged text; any other known filter produces PlainText.
  const std::string bytes = known->id == model::kTagsFilterId
                                ? model::StoryTagText(front->project, story, encoding->codePage)
                                : PlainText(story, encoding->codePage);
  const std::string size = " bytes=" + std::to_string(bytes.size());

  if (options & xtapi::kExportToHook) {
    if (!state.outputHook) return answer(xtapi::kParamError, " no output hook");
    // The hook receives the bytes in pieces of exportChunkSize, with a size of zero treated as 1.
    // For example, 10 bytes with a chunk size of 4 make calls of 4, 4 and 2 bytes and report
    // chunks=3. An empty story makes no call and reports chunks=0.
    const std::size_t chunk = std::max<std::size_t>(state.exportChunkSize, 1);
    std::size_t chunks = 0;
    for (std::size_t offset = 0; offset < bytes.size(); offset += chunk) {
      auto count = static_cast<std::int32_t>(std::min(chunk, bytes.size() - offset));
      ++chunks;
      // The count is passed by pointer, but its value after the call is not read; the offset
      // always moves on by the full chunk. The first status other than kNoError stops the export
      // and is returned.
      if (const XTStatus status = state.outputHook(bytes.data() + offset, &count); status != xtapi::kNoError) {
        return answer(status, size + " chunks=" + std::to_string(chunks));
      }
    }
    return answer(xtapi::kNoError, size + " chunks=" + std::to_string(chunks));
  }
  // Without kExportToHook the bytes go to a file object. An unknown object, or one with no native
  // path, gives kParamError.
  const model::FileObject* const file = state.objects.files.Find(fileObject);
  const auto native = file ? model::NativePath(file->path) : std::nullopt;
  if (!native) return answer(xtapi::kParamError, " no file");
  // An export that fails leaves the file that was there before whole.
  xtplatform::ReplacingFile out = xtplatform::ReplacingFile::AtNativePath(native->string());
  // Only Commit decides the result: kIoError when it fails, kNoError when it succeeds.
  out.Stream().write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return answer(out.Commit() ? xtapi::kNoError : xtapi::kIoError, size + " to " + file->path);
}

}  // namespace

// Makes the four filter calls reachable through the table registry.
void InstallFilterTable(TableRegistry& tables) {
  DefineEntry<xtapi::xtfe::FirstFilter>(tables, &FirstFilter);
  DefineEntry<xtapi::xtfe::NextFilter>(tables, &NextFilter);
  DefineEntry<xtapi::xtfe::SetOutputHook>(tables, &SetOutputHook);
  DefineEntry<xtapi::xtfe::ExportText>(tables, &ExportText);
}

}  // namespace xthost
