// Output table: the output styles (the PDF default, look-up by name, styles
// read from output-style files and added) and the PDF output job's style.
#include <cstring>
#include <fstream>
#include <sstream>

#include "model/TextEncoding.h"
#include "tables/BuiltinTables.h"
#include "tables/TableSupport.h"
#include "xtapi/filespec.h"
#include "xtapi/output.h"

namespace xthost {
namespace {

using xtapi::XTStatus;

// The one PDF output job, there while a document is current.
constexpr std::uint32_t kPdfJob = 1;

// Gives a style's name as journal text, or its bare number when no style has that reference.
std::string StyleName(const model::HostState& state, std::uint32_t style) {
  const model::OutputStyle* const found = state.outputStyles.At(style);
  return found ? JournalText(found->name) : std::to_string(style);
}

// There is one PDF job, and it exists only while state.documents.Front() returns a document.
// Otherwise *job becomes 0 and the result is kNoRecord rather than a parameter error.
XTStatus GetOutputJob(std::uint32_t* job) {
  Host* const host = Host::Current();
  if (!host || !job) return xtapi::kParamError;
  *job = host->State().documents.Front() ? kPdfJob : 0;
  return *job ? xtapi::kNoError : xtapi::kNoRecord;
}

// DefaultOf gives 0 when the medium has no default style, which is reported as kNoRecord.
XTStatus GetDefaultOutputStyle(std::uint32_t medium, std::uint32_t* style) {
  Host* const host = Host::Current();
  if (!host || !style) return xtapi::kParamError;
  *style = host->State().outputStyles.DefaultOf(medium);
  return *style ? xtapi::kNoError : xtapi::kNoRecord;
}

// *style is cleared first. A string handle that does not resolve is a parameter error, and a name
// that matches no style is kNoRecord.
XTStatus FindOutputStyle(std::uint32_t nameString, std::uint32_t* style) {
  Host* const host = Host::Current();
  if (!host || !style) return xtapi::kParamError;
  *style = 0;
  const auto name = HostStringText(host->State(), nameString);
  if (!name) return xtapi::kParamError;
  *style = host->State().outputStyles.Find(*name);
  return *style ? xtapi::kNoError : xtapi::kNoRecord;
}

// Only job kPdfJob with a document open is accepted, and the style must exist. The choice goes
// into state.pdfJobStyle, which GetJobOutputStyle and the PDF export read.
XTStatus SetJobOutputStyle(std::uint32_t job, std::uint32_t style) {
  Host* const host = Host::Current();
  if (!host) return xtapi::kNotAvailable;
  model::HostState& state = host->State();
  if (job != kPdfJob || !state.documents.Front() || !state.outputStyles.At(style)) return xtapi::kParamError;
  state.pdfJobStyle = style;
  host->GetJournal().Add("pdf-job-style", StyleName(state, style));
  return xtapi::kNoError;
}

// Unlike the setter, this does not journal.
XTStatus GetJobOutputStyle(std::uint32_t job, std::uint32_t* style) {
  Host* const host = Host::Current();
  if (!host || !style) return xtapi::kParamError;
  model::HostState& state = host->State();
  if (job != kPdfJob || !state.documents.Front()) return xtapi::kParamError;
  *style = state.pdfJobStyle != 0 ? state.pdfJobStyle : state.outputStyles.DefaultOf(xtapi::kPdfMedium);
  return xtapi::kNoError;
}

// A handle of styles read from a file: the count, then for each style the
// length and the text of its element.
std::vector<std::uint8_t> PackStyles(const std::vector<model::OutputStyle>& styles) {
  std::vector<std::uint8_t> bytes;
  // Appends each 32-bit value in the host's byte order, the order UnpackStyle reads back with
  // memcpy.
  const auto put = [&bytes](std::uint32_t value) {
    const auto* const raw = reinterpret_cast<const std::uint8_t*>(&value);
    bytes.insert(bytes.end(), raw, raw + sizeof value);
  };
  // For styles with elements "ab" and "xyz", the handle is count 2, length 2, "ab", length 3,
  // "xyz": 4+4+2+4+3 = 17 bytes.
  put(static_cast<std::uint32_t>(styles.size()));
  for (const model::OutputStyle& style : styles) {
    put(static_cast<std::uint32_t>(style.element.size()));
    bytes.insert(bytes.end(), style.element.begin(), style.element.end());
  }
  return bytes;
}

// The element text of style `index` in such a handle; nothing when the
// handle holds no such style.
std::optional<std::string> UnpackStyle(const std::vector<std::uint8_t>& bytes, std::int32_t index) {
  std::size_t at = 0;
  const auto take = [&](std::uint32_t& value) {
    // `at` never passes bytes.size(), so this subtraction cannot wrap; a short tail yields false
    // instead of a read past the end.
    if (bytes.size() - at < sizeof value) return false;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    at += sizeof value;
    return true;
  };
  std::uint32_t count = 0;
  // An index below zero or not below the stored count is rejected up front. So the loop below ends
  // either at the requested style or on truncated data.
  if (index < 0 || !take(count) || static_cast<std::uint32_t>(index) >= count) return std::nullopt;
  for (std::int32_t i = 0;; ++i) {
    std::uint32_t length = 0;
    // A length field or text that runs past the end of the handle gives nothing rather than a
    // partial element.
    if (!take(length) || bytes.size() - at < length) return std::nullopt;
    if (i == index) return std::string(reinterpret_cast<const char*>(bytes.data() + at), length);
    at += length;
  }
}

// Reads an output-style file, parses it into styles and packs their elements into a new handle,
// giving back the handle and the style count. AddOutputStyle then adds single styles from it by
// index.
XTStatus ReadOutputStyles(std::uint32_t fileObject, std::uint32_t* handle, std::int32_t* count) {
  Host* const host = Host::Current();
  if (!host || !handle || !count) return xtapi::kParamError;
  *handle = 0;
  *count = 0;
  model::HostState& state = host->State();
  const model::FileObject* const file = state.objects.files.Find(fileObject);
  // Checked before `answer` exists, because the journal line needs file->path; these failures are
  // not journalled.
  if (!file || file->path.empty()) return xtapi::kParamError;
  const auto answer = [&](XTStatus status, const std::string& note) {
    host->GetJournal().Add("read-output-styles", file->path + " " + note + " result=" + std::to_string(status));
    return status;
  };
  if (const auto fault = InjectedFault(*host, "read-output-styles")) return answer(*fault, "");
  const auto native = model::NativePath(file->path);
  std::ifstream in(native ? *native : std::filesystem::path(), std::ios::binary);
  if (!native || !in) return answer(xtapi::kFileNotFound, "");
  // Asking for one byte more than kMaxOutputStyleFile means a longer file arrives longer than the
  // limit instead of being cut to exactly the limit.
  std::string text(model::kMaxOutputStyleFile + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // gcount shrinks the buffer to the bytes actually read, so a short file leaves no trailing
  // zeros.
  text.resize(static_cast<std::size_t>(in.gcount()));
  std::string error;
  const auto styles = model::ReadOutputStyleText(text, error);
  // The parser's message is kept in the journal line; the caller only sees kIoError.
  if (!styles) return answer(xtapi::kIoError, "(" + error + ")");
  *handle = state.objects.NewHandle(0);
  *state.objects.handles.Find(*handle) = PackStyles(*styles);
  *count = static_cast<std::int32_t>(styles->size());
  // *handle and *count stay 0 on every earlier failure.
  return answer(xtapi::kNoError, "styles=" + std::to_string(*count));
}

// Takes element `index` from a handle packed by ReadOutputStyles and wraps it in an <OutputStyles>
// root so it parses on its own. The parse must yield exactly one style, which is then added to the
// host's styles.
XTStatus AddOutputStyle(std::uint32_t handle, std::int32_t index, std::uint32_t* style) {
  Host* const host = Host::Current();
  if (!host || !style) return xtapi::kParamError;
  *style = 0;
  model::HostState& state = host->State();
  const std::vector<std::uint8_t>* const bytes = state.objects.handles.Find(handle);
  const std::optional<std::string> element = bytes ? UnpackStyle(*bytes, index) : std::nullopt;
  if (!element) return xtapi::kParamError;
  std::string error;
  const auto styles = model::ReadOutputStyleText("<OutputStyles>" + *element + "</OutputStyles>", error);
  if (!styles || styles->size() != 1) return xtapi::kParamError;
  // The name is copied for the journal line written after Add.
  const std::u16string name = styles->front().name;
  *style = state.outputStyles.Add(styles->front());
  // A zero reference from Add is reported as kDuplicateFile.
  const XTStatus status = *style ? xtapi::kNoError : xtapi::kDuplicateFile;
  host->GetJournal().Add("add-output-style", JournalText(name) + " result=" + std::to_string(status));
  return status;
}

// Only 0 and 1 are accepted. The export uses the file set through SetOutputFile only while this is
// 1.
XTStatus SetOutputNaming(std::int32_t named) {
  Host* const host = Host::Current();
  if (!host) return xtapi::kNotAvailable;
  if (named != 0 && named != 1)
    return Journalled(*host, "pdf-output-naming", std::to_string(named), xtapi::kParamError);
  host->State().pdfOutputNamed = named;
  return Journalled(*host, "pdf-output-naming", std::to_string(named), xtapi::kNoError);
}

// Records the plug-in's chosen output path. An empty path is accepted and journalled as "(the
// host's own)", which makes the export fall back to its default name.
XTStatus SetOutputFile(std::uint32_t fileObject) {
  Host* const host = Host::Current();
  if (!host) return xtapi::kNotAvailable;
  const model::FileObject* const file = host->State().objects.files.Find(fileObject);
  if (!file) return Journalled(*host, "pdf-output-file", "bad file object", xtapi::kParamError);
  host->State().pdfOutputPath = file->path;
  return Journalled(*host, "pdf-output-file", file->path.empty() ? "(the host's own)" : file->path, xtapi::kNoError);
}

}  // namespace

// Each entry is registered through DefineEntry under its xpde name.
void InstallOutputTable(TableRegistry& tables) {
  namespace o = xtapi::xpde;
  DefineEntry<o::GetOutputJob>(tables, &GetOutputJob);
  DefineEntry<o::GetDefaultOutputStyle>(tables, &GetDefaultOutputStyle);
  DefineEntry<o::FindOutputStyle>(tables, &FindOutputStyle);
  DefineEntry<o::SetJobOutputStyle>(tables, &SetJobOutputStyle);
  DefineEntry<o::GetJobOutputStyle>(tables, &GetJobOutputStyle);
  DefineEntry<o::ReadOutputStyles>(tables, &ReadOutputStyles);
  DefineEntry<o::AddOutputStyle>(tables, &AddOutputStyle);
  DefineEntry<o::SetOutputNaming>(tables, &SetOutputNaming);
  DefineEntry<o::SetOutputFile>(tables, &SetOutputFile);
}

}  // namespace xthost
