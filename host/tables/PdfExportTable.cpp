// The PDF export of a layout: asks the output callback for the file, names
// it by the host's naming rule, writes the PDF beside it under a temporary
// name and replaces the file only when the PDF is complete, then writes the
// host's PDF log "<name>_pdf.log" beside it.
#include <string>

#include "model/FileSpecs.h"
#include "model/PdfWriter.h"
#include "model/TextEncoding.h"
#include "platform/replacing_file.h"
#include "platform/win_files.h"
#include "tables/BuiltinTables.h"
#include "tables/TableSupport.h"
#include "xtapi/filespec.h"
#include "xtapi/output.h"

namespace xthost {
namespace {

using xtapi::XTStatus;

// Used as the author when the style's DocInfo has no Author.
constexpr char kAuthor[] = "xthost";
// Always used as the PDF's creator.
constexpr char kCreator[] = "xthost PDF output";

// Characters a file name cannot hold become '_'.
std::string FileNamePart(std::string name) {
  for (char& c : name) {
    if (std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos || static_cast<unsigned char>(c) < 32)
      c = '_';
  }
  return name;
}

// Keeps the trailing backslash, so "dir\\x.pdf" gives "dir\\". A path without a backslash gives an
// empty folder.
std::string FolderOf(const std::string& windowsPath) {
  const std::size_t slash = windowsPath.find_last_of('\\');
  return slash == std::string::npos ? std::string() : windowsPath.substr(0, slash + 1);
}

std::string NameOf(const std::string& windowsPath) {
  const std::size_t slash = windowsPath.find_last_of('\\');
  return slash == std::string::npos ? windowsPath : windowsPath.substr(slash + 1);
}

// Only the last dot is cut, so "a.b.c" gives "a.b". A name whose only dot is its first character
// is kept whole.
std::string WithoutExtension(const std::string& name) {
  const std::size_t dot = name.find_last_of('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

std::string TempFolder() {
  char buffer[MAX_PATH + 1] = {};
  // GetTempPathA returns 0 on failure, or a length at least the buffer size when the path does not
  // fit. Both cases give an empty folder below.
  const DWORD length = GetTempPathA(sizeof buffer, buffer);
  if (length == 0 || length >= sizeof buffer) return {};
  return model::AbsoluteWindowsPath(std::string(buffer, length)).value_or(std::string());
}

// The host's own name: the project's name and the layout's, beside the
// project (in the temporary folder while it has no file).
std::string DefaultOutputPath(const model::OpenProject& open, const model::Layout& layout) {
  const std::string project = !open.path.empty() ? WithoutExtension(NameOf(open.path))
                              : !open.name.empty() ? open.name
                                                   : "Project " + std::to_string(open.ref);
  std::string folder = open.path.empty() ? TempFolder() : FolderOf(open.path);
  // If the temporary folder cannot be found, the folder stays empty and the result is a bare file
  // name.
  if (!folder.empty() && folder.back() != '\\') folder += '\\';
  return folder + FileNamePart(project + "-" + layout.name) + ".pdf";
}

// The plug-in's path is used only when naming is 1 and a path is set. Rule 1 appends ".pdf", rule
// 2 uses the path as given, and any other rule falls back to the default name.
std::string OutputPath(const model::HostState& state, const model::OpenProject& open, const model::Layout& layout) {
  if (state.pdfOutputNamed != 1 || state.pdfOutputPath.empty()) return DefaultOutputPath(open, layout);
  switch (state.pdfNamingRule) {
    case 1:
      return state.pdfOutputPath + ".pdf";
    case 2:
      return state.pdfOutputPath;
    default:
      return DefaultOutputPath(open, layout);
  }
}

// An attribute of the DocInfo element of a style's text; empty when absent.
std::string DocInfoAttribute(const std::string& element, const std::string& name) {
  // Only the first "<DocInfo " tag is searched, and only up to its '>'. The attribute must follow
  // a space and be double-quoted, and its value is returned undecoded. For example, Title from
  // <DocInfo Title="Q3"> gives "Q3".
  const std::size_t info = element.find("<DocInfo ");
  if (info == std::string::npos) return {};
  const std::size_t close = element.find('>', info);
  const std::string tag = element.substr(info, close == std::string::npos ? std::string::npos : close - info);
  const std::string key = " " + name + "=\"";
  const std::size_t at = tag.find(key);
  if (at == std::string::npos) return {};
  const std::size_t begin = at + key.size();
  const std::size_t end = tag.find('"', begin);
  return end == std::string::npos ? std::string() : tag.substr(begin, end - begin);
}

// The document information names the job's output style, so a reader of
// the file can tell which style made it.
model::PdfInfo InfoOf(const model::HostState& state, const model::Layout& layout, std::string& styleName) {
  // The same fallback as GetJobOutputStyle: the chosen job style, else the PDF default.
  const std::uint32_t reference =
      state.pdfJobStyle != 0 ? state.pdfJobStyle : state.outputStyles.DefaultOf(xtapi::kPdfMedium);
  const model::OutputStyle* const style = state.outputStyles.At(reference);
  // "(none)" is what the subject, the journal and the log show when no style resolves.
  styleName = style ? model::Utf16ToUtf8Lossy(style->name) : "(none)";
  model::PdfInfo info;
  const std::string element = style ? style->element : std::string();
  info.title = DocInfoAttribute(element, "Title");
  if (info.title.empty()) info.title = layout.name;
  info.author = DocInfoAttribute(element, "Author");
  if (info.author.empty()) info.author = kAuthor;
  info.subject = "Output style: " + styleName;
  info.keywords = DocInfoAttribute(element, "Keywords");
  info.creator = kCreator;
  return info;
}

// The host's PDF log; the export's outcome does not depend on it.
void WriteLog(Host& host, const std::string& output, const std::string& text) {
  // For "dir\\Book-Print.pdf" the log is "dir\\Book-Print_pdf.log". A write failure is only
  // journalled.
  const std::string path = FolderOf(output) + WithoutExtension(NameOf(output)) + "_pdf.log";
  xtplatform::ReplacingFile log(path);
  log.Stream() << text;
  const bool written = log.IsOpen() && log.Commit();
  host.GetJournal().Add("pdf-log", path + (written ? "" : " failed"));
}

// Writes one layout, or one 1-based page of it, to a PDF. The layout argument is matched against
// the project's docIds, whose position is also the index into project.layouts. `pages` is either
// kAllPages or a page number.
XTStatus ExportLayout(std::int32_t project, std::int32_t layout, std::uint32_t exportCode, std::uint32_t pages) {
  Host* const host = Host::Current();
  if (!host) return xtapi::kNotAvailable;
  model::HostState& state = host->State();
  std::string call = "project=" + std::to_string(project) + " layout=" + std::to_string(layout) +
                     " code=" + CodeText(exportCode) + " pages=" + std::to_string(pages);
  const auto answer = [&](XTStatus status) { return Journalled(*host, "pdf-export", call, status); };
  if (const auto fault = InjectedFault(*host, "pdf-export")) return answer(*fault);
  model::OpenProject* const open = state.documents.FindByRef(project);
  std::size_t index = 0;
  while (open && index < open->docIds.size() && open->docIds[index] != layout) ++index;
  if (!open || index >= open->docIds.size() || exportCode != xtapi::kPdfMedium) return answer(xtapi::kParamError);
  const model::Layout& laid = open->project.layouts.at(index);
  const std::size_t count = model::DocumentPageCount(laid);
  // A layout without document pages cannot be exported, and a single page must lie between 1 and
  // the page count.
  if (count == 0 || (pages != xtapi::kAllPages && (pages < 1 || pages > count))) return answer(xtapi::kParamError);

  // Asked anew for every export: nothing a former export was told stays.
  state.pdfOutputPath.clear();
  state.pdfOutputNamed = 0;
  // The output callback runs before the path is computed, so SetOutputNaming and SetOutputFile
  // calls made during it decide OutputPath.
  xtapi::XTVoidRec question{xtapi::kPdfOutputCode, 0, xtapi::kOutputFileQuestion, 0};
  host->SendCallback(&question);

  const std::string output = OutputPath(state, *open, laid);
  model::PdfRequest request;
  request.layout = index;
  // The request takes the page 0-based.
  if (pages != xtapi::kAllPages) request.page = pages - 1;
  std::string styleName;
  request.info = InfoOf(state, laid, styleName);
  call += " file=" + output + " style=" + styleName;

  // The PDF goes to the file's temporary path. Commit replaces the target and Abandon drops the
  // temporary, so a failed export leaves any earlier file in place.
  xtplatform::ReplacingFile file(output);
  model::PdfOutcome outcome;
  if (file.IsOpen()) outcome = model::WriteLayoutPdf(open->project, request, file.NativeTemporaryPath());
  XTStatus status = xtapi::kNoError;
  // When the file could not be opened, its own error is reported; otherwise the writer's.
  std::string error = !file.IsOpen() ? file.Error() : outcome.error;
  if (!outcome.written) {
    status = xtapi::kIoError;
  } else if (const auto fault = InjectedFault(*host, "pdf-write")) {
    status = *fault;
    error = "injected failure";
  } else if (!file.Commit()) {
    status = xtapi::kIoError;
    error = file.Error();
  }
  if (status != xtapi::kNoError) file.Abandon();
  call += " written=" + std::to_string(status == xtapi::kNoError ? outcome.pages : 0);

  const std::string source = open->path.empty() ? "(no file)" : open->path;
  std::string log = "PDF output of layout \"" + laid.name + "\" of " + source + "\r\n";
  log += "Output style: " + styleName + "\r\n";
  log += "Output file: " + output + "\r\n";
  log += "Pages: " + std::to_string(status == xtapi::kNoError ? outcome.pages : 0) + "\r\n";
  log += status == xtapi::kNoError ? std::string("Result: done\r\n") : "Result: failed (" + error + ")\r\n";
  // The log is written on success and on failure, and does not change the returned status.
  WriteLog(*host, output, log);
  if (status != xtapi::kNoError) call += " error=" + error;
  return answer(status);
}

}  // namespace

// The PDF export's only entry.
void InstallPdfExport(TableRegistry& tables) { DefineEntry<xtapi::xpde::ExportLayout>(tables, &ExportLayout); }

}  // namespace xthost
