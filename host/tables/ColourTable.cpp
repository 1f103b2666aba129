// Colour table: the colours of a project, found by id or name, created,
// named, set from a colour specification and removed.
#include <cstring>

#include "model/TextEncoding.h"
#include "tables/BuiltinTables.h"
#include "tables/TableSupport.h"
#include "xtapi/colours.h"

namespace xthost {
namespace {

using xtapi::XTStatus;

// Colour tables are the project's reference in a range of their own.
constexpr std::uint32_t kColourTableBase = 0x500000;

// A table number is kColourTableBase plus the project's reference, so the reference is recovered
// by subtraction: table 0x500007 gives reference 7; numbers at or below the base name no project.
model::Project* ProjectOfTable(Host& host, std::uint32_t table) {
  if (table <= kColourTableBase) return nullptr;
  model::OpenProject* const open =
      host.State().documents.FindByRef(static_cast<std::int32_t>(table - kColourTableBase));
  return open ? &open->project : nullptr;
}

// Null when the table names no open project or the project has no colour with that id.
model::Colour* ColourOf(Host& host, std::uint32_t table, std::int16_t id) {
  model::Project* const project = ProjectOfTable(host, table);
  if (!project) return nullptr;
  const auto found = project->colours.find(id);
  return found != project->colours.end() ? &found->second : nullptr;
}

XTStatus GetColorTable(std::int32_t project, std::uint32_t* table) {
  Host* const host = Host::Current();
  if (!host || !table) return xtapi::kParamError;
  *table = 0;
  if (const auto fault = InjectedFault(*host, "colour-table")) return *fault;
  if (!host->State().documents.FindByRef(project)) {
    return Journalled(*host, "colour-table", std::to_string(project), xtapi::kParamError);
  }
  *table = kColourTableBase + static_cast<std::uint32_t>(project);
  // With the journal off, the hexadecimal text of the table is never built.
  if (!JournalOn(*host)) return xtapi::kNoError;
  return Journalled(*host, "colour-table", std::to_string(project) + " -> " + Hex(*table), xtapi::kNoError);
}

XTStatus GetColorReference(std::uint32_t table, std::int16_t color, std::uint32_t* model, char* text) {
  Host* const host = Host::Current();
  if (!host || !model || !text) return xtapi::kParamError;
  // The colour id text is only made when the journal is on; otherwise an empty call string is
  // passed along.
  const std::string call = JournalOn(*host) ? std::to_string(color) : std::string();
  if (const auto fault = InjectedFault(*host, "colour-reference"))
    return Journalled(*host, "colour-reference", call, *fault);
  const model::Colour* const colour = ColourOf(*host, table, color);
  if (!colour) return Journalled(*host, "colour-reference", call, xtapi::kParamError);
  // Any model other than Rgb is answered as CMYK.
  const bool rgb = colour->model == model::ColourModel::Rgb;
  *model = rgb ? xtapi::kColorModelRgb : xtapi::kColorModelCmyk;
  const char* const name = rgb ? "RGB" : "CMYK";
  // Copies the name with its terminating NUL, so text must hold at least five bytes for "CMYK".
  std::memcpy(text, name, std::strlen(name) + 1);
  return Journalled(*host, "colour-reference", JournalOn(*host) ? call + " -> " + name : call, xtapi::kNoError);
}

XTStatus GetColorName(std::uint32_t table, std::int16_t color, std::uint32_t* name) {
  Host* const host = Host::Current();
  if (!host || !name) return xtapi::kParamError;
  *name = 0;
  const model::Colour* const colour = ColourOf(*host, table, color);
  if (!colour) return Journalled(*host, "colour-name", std::to_string(color), xtapi::kParamError);
  *name = host->State().objects.NewString(model::Utf8ToUtf16(colour->name).value_or(u""));
  return Journalled(*host, "colour-name",
                    JournalOn(*host) ? std::to_string(color) + " -> \"" + colour->name + "\"" : "", xtapi::kNoError);
}

XTStatus FindColorByName(std::uint32_t table, std::uint32_t name, std::int16_t* color) {
  Host* const host = Host::Current();
  if (!host || !color) return xtapi::kParamError;
  *color = xtapi::kNoColor;
  model::Project* const project = ProjectOfTable(*host, table);
  // An unknown table or a name handle with no text returns kParamError without journalling.
  const auto text = HostStringText(host->State(), name);
  if (!project || !text) return xtapi::kParamError;
  const std::string wanted = model::Utf16ToUtf8Lossy(*text);
  // Scans the colours in ascending id order and stops at the first exact name match, so with two
  // equal names the lower id wins; no match still returns kNoError with *color left at kNoColor.
  for (const auto& [id, colour] : project->colours) {
    if (colour.name == wanted) {
      *color = id;
      break;
    }
  }
  return Journalled(*host, "find-colour", JournalOn(*host) ? JournalText(*text) + " -> " + std::to_string(*color) : "",
                    xtapi::kNoError);
}

XTStatus NewColor(std::uint32_t table, std::int16_t* color) {
  Host* const host = Host::Current();
  if (!host || !color) return xtapi::kParamError;
  model::Project* const project = ProjectOfTable(*host, table);
  if (!project) return Journalled(*host, "new-colour", "", xtapi::kParamError);
  if (const auto fault = InjectedFault(*host, "new-colour")) return Journalled(*host, "new-colour", "", *fault);
  // New ids go one above the highest id and gaps are not reused: ids 1 and 4 give 5, an empty
  // table gives 1; a result past 0x7FFF could not fit the 16-bit colour id, so it is refused.
  const std::int32_t id = project->colours.empty() ? 1 : project->colours.rbegin()->first + 1;
  if (id > 0x7FFF) return Journalled(*host, "new-colour", "", xtapi::kParamError);
  // The new colour starts unnamed, as RGB black.
  project->colours.emplace(id, model::Colour{static_cast<std::int16_t>(id), "", model::ColourModel::Rgb, {0, 0, 0}});
  *color = static_cast<std::int16_t>(id);
  return Journalled(*host, "new-colour", "-> " + std::to_string(id), xtapi::kNoError);
}

XTStatus SetColorName(std::uint32_t table, std::int16_t color, std::uint32_t name) {
  Host* const host = Host::Current();
  if (!host) return xtapi::kNotAvailable;
  model::Project* const project = ProjectOfTable(*host, table);
  model::Colour* const colour = ColourOf(*host, table, color);
  const auto text = HostStringText(host->State(), name);
  const auto utf8 = text ? model::Utf16ToUtf8(*text) : std::nullopt;
  const std::string call = std::to_string(color) + " " + JournalText(text.value_or(u""));
  // The name must convert to UTF-8 and be non-empty; project is non-null here because ColourOf
  // found the colour through the same table.
  if (!colour || !utf8 || utf8->empty()) return Journalled(*host, "set-colour-name", call, xtapi::kParamError);
  if (const auto fault = InjectedFault(*host, "set-colour-name"))
    return Journalled(*host, "set-colour-name", call, *fault);
  // Another colour with the same name gives kDuplicateFile, while giving a colour the name it
  // already has passes.
  for (const auto& [id, other] : project->colours) {
    if (id != color && other.name == *utf8) return Journalled(*host, "set-colour-name", call, xtapi::kDuplicateFile);
  }
  colour->name = *utf8;
  return Journalled(*host, "set-colour-name", call, xtapi::kNoError);
}

XTStatus RgbToColorSpec(const xtapi::XTRgb16* rgb, xtapi::XTColorSpec* spec, std::uint32_t model, std::int32_t size) {
  Host* const host = Host::Current();
  // size must cover a whole XTColorSpec, the amount later copied into spec.
  if (!host || !rgb || !spec || size < static_cast<std::int32_t>(sizeof(xtapi::XTColorSpec))) {
    return xtapi::kParamError;
  }
  const std::string call = std::to_string(rgb->red) + " " + std::to_string(rgb->green) + " " +
                           std::to_string(rgb->blue) + " model=" + Hex(model);
  if (const auto fault = InjectedFault(*host, "rgb-to-spec")) return Journalled(*host, "rgb-to-spec", call, *fault);
  if (model != xtapi::kColorModelRgb) return Journalled(*host, "rgb-to-spec", call, xtapi::kParamError);
  // Built zeroed and copied whole, so every value past the three channels is 0 in the caller's
  // spec; only the RGB model is converted.
  xtapi::XTColorSpec filled{};
  filled.model = model;
  filled.count = 3;
  filled.values[0] = rgb->red;
  filled.values[1] = rgb->green;
  filled.values[2] = rgb->blue;
  std::memcpy(spec, &filled, sizeof filled);
  return Journalled(*host, "rgb-to-spec", call, xtapi::kNoError);
}

XTStatus SetColorValue(std::uint32_t table, std::int16_t color, std::uint32_t model, const xtapi::XTColorSpec* spec) {
  Host* const host = Host::Current();
  if (!host) return xtapi::kNotAvailable;
  model::Colour* const colour = ColourOf(*host, table, color);
  std::string call = std::to_string(color);
  // Only an RGB spec with exactly three values is taken.
  if (!colour || !spec || model != xtapi::kColorModelRgb || spec->model != model || spec->count != 3) {
    return Journalled(*host, "set-colour-value", call, xtapi::kParamError);
  }
  if (const auto fault = InjectedFault(*host, "set-colour-value"))
    return Journalled(*host, "set-colour-value", call, *fault);
  std::vector<std::int32_t> values;
  // All three channels are checked before anything is stored, so an out-of-range third channel
  // leaves the colour unchanged.
  for (int i = 0; i < 3; ++i) {
    const std::int32_t channel = spec->values[i];
    if (channel < 0 || channel > 0xFFFF) return Journalled(*host, "set-colour-value", call, xtapi::kParamError);
    // Rounds to the nearest 8-bit level: 65535 gives 65663 / 257 = 255, 32768 gives 32896 / 257 =
    // 128, 0 gives 0.
    values.push_back((channel + 128) / 257);  // 16 bits per channel down to 8
  }
  colour->model = model::ColourModel::Rgb;
  colour->values = values;
  // The journal shows the stored 8-bit values, not the 16-bit input.
  call += " rgb " + std::to_string(values[0]) + " " + std::to_string(values[1]) + " " + std::to_string(values[2]);
  return Journalled(*host, "set-colour-value", call, xtapi::kNoError);
}

XTStatus DeleteColor(std::uint32_t table, std::int16_t color) {
  Host* const host = Host::Current();
  if (!host) return xtapi::kNotAvailable;
  model::Project* const project = ProjectOfTable(*host, table);
  const std::string call = std::to_string(color);
  // Both an unknown table and an unknown colour id are refused before the formats are scanned.
  if (!project || !ColourOf(*host, table, color)) return Journalled(*host, "delete-colour", call, xtapi::kParamError);
  // A format that uses the colour keeps it: every format names a colour the
  // project lists.
  for (const model::CharFormat& format : project->charFormats.Values()) {
    if (format.colour == color) return Journalled(*host, "delete-colour", call, xtapi::kParamError);
  }
  project->colours.erase(color);
  return Journalled(*host, "delete-colour", call, xtapi::kNoError);
}

}  // namespace

// Binds the nine colour functions to their typed entries in the xcmj table.
void InstallColourTable(TableRegistry& tables) {
  namespace c = xtapi::xcmj;
  DefineEntry<c::GetColorTable>(tables, &GetColorTable);
  DefineEntry<c::GetColorReference>(tables, &GetColorReference);
  DefineEntry<c::GetColorName>(tables, &GetColorName);
  DefineEntry<c::FindColorByName>(tables, &FindColorByName);
  DefineEntry<c::NewColor>(tables, &NewColor);
  DefineEntry<c::SetColorName>(tables, &SetColorName);
  DefineEntry<c::RgbToColorSpec>(tables, &RgbToColorSpec);
  DefineEntry<c::SetColorValue>(tables, &SetColorValue);
  DefineEntry<c::DeleteColor>(tables, &DeleteColor);
}

}  // namespace xthost
