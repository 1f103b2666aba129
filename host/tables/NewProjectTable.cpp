// New projects: a project without a file, with one print layout of one page
// on one master page, ready for boxes.
#include <string>

#include "model/TextEncoding.h"
#include "tables/BuiltinTables.h"
#include "tables/TableSupport.h"
#include "xtapi/documents.h"
#include "xtapi/filespec.h"

namespace xthost {
namespace {

using xtapi::XTStatus;

// The largest page the PDF output can write (200 inches), also the host's limit.
constexpr model::Fixed kMaxPageSide = model::FixedFromInt(14400);
// At the 72 units per inch implied by 14400 for 200 inches, this makes one inch the smallest page
// side that fits() accepts.
constexpr model::Fixed kMinPageSide = model::FixedFromInt(72);

// Builds the new project in memory. It has font 0 and colour 0 and one interned default character
// format and paragraph format. Its one layout has one master spread holding Page{0} and one
// document spread holding Page{1}, and neither spread has items yet.
model::Project NewProjectModel(const std::string& layoutName, model::Fixed width, model::Fixed height) {
  model::Project project;
  project.fonts.emplace(std::int16_t{0}, model::Font{0, u"Arial", 0, 0});
  project.colours.emplace(std::int16_t{0}, model::Colour{0, "Black", model::ColourModel::Rgb, {0, 0, 0}});
  project.charFormats.Intern(model::CharFormat{});
  project.paraFormats.Intern(model::ParaFormat{});
  model::Layout layout;
  layout.name = layoutName;
  layout.pageWidth = width;
  layout.pageHeight = height;
  // The master spread is named "A-Master A". The document spread has an empty name.
  layout.masterSpreads.push_back(model::Spread{"A-Master A", {model::Page{0}}, {}});
  layout.spreads.push_back(model::Spread{"", {model::Page{1}}, {}});
  project.layouts.push_back(std::move(layout));
  return project;
}

// Checks the record, then stores the model built above among the open documents and writes its ref
// to *project. Each outcome after the host lookup is journalled under "new-project" with the call
// text, except a null record or output, which is journalled as "no record".
XTStatus NewProject(const xtapi::xpsj::XTNewProjectRec* settings, std::int32_t* project) {
  Host* const host = Host::Current();
  // With no host there is nowhere to journal, so this returns before any output is written.
  if (!host) return xtapi::kNotAvailable;
  if (!settings || !project) return Journalled(*host, "new-project", "no record", xtapi::kParamError);
  *project = xtapi::kNoProject;
  model::HostState& state = host->State();
  const auto name = HostStringText(state, settings->projectName);
  const auto layoutName = HostStringText(state, settings->layoutName);
  // "?" only stands in the journal text for an unresolved string; the check further down still
  // rejects that call.
  const std::string projectText = name ? model::Utf16ToUtf8Lossy(*name) : "?";
  const std::string layoutText = layoutName ? model::Utf16ToUtf8Lossy(*layoutName) : "?";
  const auto points = [](model::Fixed value) { return std::to_string(model::FixedToPoints(value)); };
  const std::string call = "\"" + projectText + "\" layout=\"" + layoutText + "\" type=" +
                           TypeCodeText(settings->layoutType) + " page=" + points(settings->pageWidth) + "x" +
                           points(settings->pageHeight) + " margins=" + points(settings->marginTop) + "," +
                           points(settings->marginLeft) + "," + points(settings->marginBottom) + "," +
                           points(settings->marginRight);
  // Checked after the call text is built, so an injected failure is journalled with the full
  // request and still precedes validation.
  if (const auto fault = InjectedFault(*host, "new-project")) return Journalled(*host, "new-project", call, *fault);
  // A side must lie between kMinPageSide and kMaxPageSide, both margins must be non-negative, and
  // their sum must be strictly below the side. The sum is taken in 64 bits so two large margins
  // cannot wrap. For example, margins of 306 and 306 on a 612 side fail, because 612 is not below
  // 612.
  const auto fits = [](model::Fixed side, model::Fixed before, model::Fixed after) {
    return side >= kMinPageSide && side <= kMaxPageSide && before >= 0 && after >= 0 &&
           std::int64_t{before} + after < side;
  };
  // Both names must resolve and be non-empty, only the print layout type is accepted, and each
  // axis is checked with its own pair of margins.
  if (!name || name->empty() || !layoutName || layoutName->empty() ||
      settings->layoutType != xtapi::xpsj::kPrintLayoutType ||
      !fits(settings->pageWidth, settings->marginLeft, settings->marginRight) ||
      !fits(settings->pageHeight, settings->marginTop, settings->marginBottom)) {
    return Journalled(*host, "new-project", call, xtapi::kParamError);
  }
  // The layout is named with the UTF-8 form of the layout name. The margins are only checked and
  // journalled; they are not stored in the model.
  model::OpenProject& open =
      state.documents.Add(NewProjectModel(layoutText, settings->pageWidth, settings->pageHeight));
  open.name = projectText;
  // A project built here has no file, so it starts out marked as changed.
  open.changed = true;
  *project = open.ref;
  // On success the journal line ends with " -> " and the new ref.
  return Journalled(*host, "new-project", call + " -> " + std::to_string(open.ref), xtapi::kNoError);
}

}  // namespace

// The project table's only entry.
void InstallNewProjectEntries(TableRegistry& tables) { DefineEntry<xtapi::xpsj::NewProject>(tables, &NewProject); }

}  // namespace xthost
