#include "tables/TableSupport.h"

#include "model/TextEncoding.h"

namespace xthost {

std::optional<xtapi::XTStatus> InjectedFault(Host& host, const std::string& operation) {
  Faults& faults = host.GetFaults();
  if (faults.failingOperations.count(operation)) return xtapi::kNotAvailable;
  const auto scripted = faults.scriptedResults.find(operation);
  if (scripted == faults.scriptedResults.end() || scripted->second.empty()) return std::nullopt;
  const xtapi::XTStatus status = scripted->second.front();
  scripted->second.pop_front();
  if (status == xtapi::kNoError) return std::nullopt;
  return status;
}

std::string TypeCodeText(std::uint32_t code) {
  std::string text;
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
  return text ? std::optional<std::u16string>(*text) : std::nullopt;
}

}  // namespace xthost
