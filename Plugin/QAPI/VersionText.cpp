// The version text the export stores as the container's "source_data_type":
// the host's version, the plug-in's build and the master-page mode marker
// that the import reads back.
#include <cstdarg>
#include <cstdio>
#include <string_view>

#include "PluginOptions.h"
#include "QAPI/CurDocAPI.h"
#include "QAPI/HostCall.h"
#include "xtapi/host_state.h"

namespace {

constexpr char kBuildText[] = "8.1.3.38";
// The text is built in a buffer of this many characters, terminator included.
constexpr std::size_t kTextRoom = 128;

// Appends formatted text, never past the room of the text.
void AppendFormatted(std::u16string& text, const char* format, ...) {
  char piece[kTextRoom];
  va_list arguments;
  va_start(arguments, format);
  const int written = std::vsnprintf(piece, sizeof piece, format, arguments);
  va_end(arguments);
  if (written <= 0) return;
  for (const char* c = piece; *c && text.size() + 1 < kTextRoom; ++c) text.push_back(static_cast<unsigned char>(*c));
}

// masterPageMode is read once per process: the marker must not change while
// the plug-in runs, even when the options file does.
bool ConsidersAutotext() {
  static const bool considers = GlobalPluginOptions().GetMasterPageMode() == 1;
  return considers;
}

}  // namespace

std::u16string CurDocAPI::GetVersionText() {
  std::u16string text;
  AppendFormatted(text, "QuarkXpress ");
  std::uint32_t version = 0;
  const auto query = qapi::HostEntry<xtapi::xaqf::GetHostVersion>();
  if (query && query(&version) != 0)
    AppendFormatted(text, "%d.%d", static_cast<int>(version >> 24), static_cast<int>((version >> 16) & 0xFF));
  if ((version & 0xFFFF) != 0) AppendFormatted(text, "r%d", static_cast<int>(version & 0xFFFF));
  AppendFormatted(text, " Win");
  AppendFormatted(text, " [Durno ");
  for (const char c : std::string_view(kBuildText)) AppendFormatted(text, "%c", c);
  AppendFormatted(text, " , QSDK ");
  AppendFormatted(text, "80]");
  AppendFormatted(text, ConsidersAutotext() ? "{MB=1}" : "{MB=0}");
  return text;
}
