// Host strings and the text converter.
#include <cstring>

#include "model/TextEncoding.h"
#include "tables/BuiltinTables.h"
#include "tables/TableSupport.h"
#include "xtapi/strings.h"

namespace xthost {
namespace {

using xtapi::XTStatus;

// The host has no memory left for the converted text.
constexpr XTStatus kMemoryFull = -108;

// The system encoding is decoded as Windows-1252. UTF-16 bytes are copied as they stand, in host
// byte order, so 6 bytes give 3 units and an odd count is rejected. An unknown encoding gives
// nothing.
std::optional<std::u16string> Decode(std::string_view bytes, std::uint32_t encoding) {
  switch (encoding) {
    case xtapi::kEncodingSystem:
    case xtapi::kEncodingWindows1252:
      return model::Windows1252ToUtf16(bytes);
    case xtapi::kEncodingUtf8:
      return model::Utf8ToUtf16(bytes);
    case xtapi::kEncodingUtf16: {
      if (bytes.size() % 2 != 0) return std::nullopt;
      std::u16string text(bytes.size() / 2, u'\0');
      if (!text.empty()) std::memcpy(text.data(), bytes.data(), bytes.size());
      return text;
    }
    default:
      return std::nullopt;
  }
}

// The reverse of Decode with the same encodings. UTF-16 is copied out raw at 2 bytes per unit.
std::optional<std::string> Encode(std::u16string_view text, std::uint32_t encoding) {
  switch (encoding) {
    case xtapi::kEncodingSystem:
    case xtapi::kEncodingWindows1252:
      return model::Utf16ToWindows1252(text);
    case xtapi::kEncodingUtf8:
      return model::Utf16ToUtf8(text);
    case xtapi::kEncodingUtf16:
      return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t));
    default:
      return std::nullopt;
  }
}

// An encoding counts as known exactly when Encode gives a value for empty text.
bool KnownEncoding(std::uint32_t encoding) { return Encode(u"", encoding).has_value(); }

// `length` counts bytes. Null text is allowed only with length 0, which makes an empty string.
XTStatus NewHostString(const char* text, std::uint32_t encoding, std::int32_t length, std::uint32_t* string) {
  Host* const host = Host::Current();
  if (!host || !string) return xtapi::kParamError;
  *string = 0;
  if (length < 0 || (!text && length > 0)) return xtapi::kParamError;
  if (const auto fault = InjectedFault(*host, "new-host-string")) return *fault;
  // The text is taken by its length, so it need not be terminated.
  const auto decoded = Decode(std::string_view(text ? text : "", static_cast<std::size_t>(length)), encoding);
  if (!decoded) return xtapi::kParamError;
  *string = host->State().objects.NewString(*decoded);
  return xtapi::kNoError;
}

// Fails when no host string has that handle, including one already disposed.
XTStatus DisposeHostString(std::uint32_t string) {
  Host* const host = Host::Current();
  return host && host->State().objects.strings.Remove(string) ? xtapi::kNoError : xtapi::kParamError;
}

XTStatus HostStringLength(std::uint32_t string, std::int32_t* length) {
  Host* const host = Host::Current();
  const std::u16string* const text = host ? host->State().objects.strings.Find(string) : nullptr;
  if (!text || !length) return xtapi::kParamError;
  *length = static_cast<std::int32_t>(text->size());
  return xtapi::kNoError;
}

// Copies at most `capacity` units with no terminator, and truncation still returns kNoError. For
// example, "hello" with capacity 3 gives "hel". HostStringLength gives the size needed.
XTStatus HostStringChars(std::uint32_t string, char16_t* buffer, std::int32_t capacity) {
  Host* const host = Host::Current();
  const std::u16string* const text = host ? host->State().objects.strings.Find(string) : nullptr;
  if (!text || capacity < 0 || (!buffer && capacity > 0)) return xtapi::kParamError;
  const std::size_t count = std::min(text->size(), static_cast<std::size_t>(capacity));
  if (count > 0) std::memcpy(buffer, text->data(), count * sizeof(char16_t));
  return xtapi::kNoError;
}

// An unknown encoding is not an error: the call succeeds with kNoConverter. Converters made here
// go from text to bytes.
XTStatus NewTextConverter(std::uint32_t encoding, std::int32_t* converter) {
  Host* const host = Host::Current();
  if (!host || !converter) return xtapi::kParamError;
  *converter = xtapi::kNoConverter;
  if (const auto fault = InjectedFault(*host, "new-text-converter")) return *fault;
  if (!KnownEncoding(encoding)) return xtapi::kNoError;
  *converter = static_cast<std::int32_t>(host->State().objects.NewConverter({encoding}));
  return xtapi::kNoError;
}

XTStatus ConvertText(std::int32_t converter, const char16_t* source, std::int32_t length, char* destination,
                     std::int32_t* size) {
  Host* const host = Host::Current();
  const model::TextConverter* const found =
      host && converter > 0 ? host->State().objects.converters.Find(static_cast<std::uint32_t>(converter)) : nullptr;
  // Only a text-to-bytes converter is accepted here.
  if (!found || found->fromBytes || !size || !destination || length < 0 || (!source && length > 0)) {
    return xtapi::kParamError;
  }
  const auto bytes =
      Encode(std::u16string_view(source ? source : u"", static_cast<std::size_t>(length)), found->encoding);
  if (!bytes) return xtapi::kParamError;
  // The text and its terminator must fit; otherwise nothing is written.
  if (*size < 1 || bytes->size() > static_cast<std::size_t>(*size) - 1) return xtapi::kOutputBufferFull;
  std::memcpy(destination, bytes->data(), bytes->size());
  destination[bytes->size()] = '\0';
  *size = static_cast<std::int32_t>(bytes->size() + 1);
  return xtapi::kNoError;
}

// Only create == 1 makes a converter; any other value, or an unknown encoding, succeeds with
// kNoConverter.
XTStatus OpenBytesConverter(std::uint32_t encoding, std::int32_t create, std::int32_t* converter) {
  Host* const host = Host::Current();
  if (!host || !converter) return xtapi::kParamError;
  *converter = xtapi::kNoConverter;
  if (const auto fault = InjectedFault(*host, "new-text-converter")) return *fault;
  if (create != 1 || !KnownEncoding(encoding)) return xtapi::kNoError;
  *converter = static_cast<std::int32_t>(host->State().objects.NewConverter({encoding, true}));
  return xtapi::kNoError;
}

// Decodes bytes into a new handle of UTF-16 units. *count is given in units, and the handle's size
// in bytes.
XTStatus ConvertBytes(std::int32_t converter, const char* bytes, std::int32_t length, std::int32_t* count,
                      std::uint32_t* units) {
  Host* const host = Host::Current();
  // Cleared before any check, so every failure leaves both outputs at 0.
  if (count) *count = 0;
  if (units) *units = 0;
  const model::TextConverter* const found =
      host && converter > 0 ? host->State().objects.converters.Find(static_cast<std::uint32_t>(converter)) : nullptr;
  if (!found || !found->fromBytes || !count || !units || length < 0 || (!bytes && length > 0)) {
    return xtapi::kParamError;
  }
  if (const auto fault = InjectedFault(*host, "convert-bytes")) return *fault;
  const auto text = Decode(std::string_view(bytes ? bytes : "", static_cast<std::size_t>(length)), found->encoding);
  if (!text) return xtapi::kParamError;
  const std::size_t size = text->size() * sizeof(char16_t);
  // Text over kMaxHandleSize bytes, or a handle that cannot be made, is reported as kMemoryFull.
  if (size > model::HostObjects::kMaxHandleSize) return kMemoryFull;
  *units = host->State().objects.NewHandle(size);
  if (*units == 0) return kMemoryFull;
  // For example, 3 units fill a 6-byte handle. Empty text gives a handle with nothing copied.
  if (size > 0) std::memcpy(host->State().objects.handles.Find(*units)->data(), text->data(), size);
  *count = static_cast<std::int32_t>(text->size());
  return xtapi::kNoError;
}

// Refs of zero or below are rejected without a lookup.
XTStatus DisposeTextConverter(std::int32_t converter) {
  Host* const host = Host::Current();
  return host && converter > 0 && host->State().objects.converters.Remove(static_cast<std::uint32_t>(converter))
             ? xtapi::kNoError
             : xtapi::kParamError;
}

}  // namespace

// The host-string entries and the text-converter entries are registered together.
void InstallStringTables(TableRegistry& tables) {
  DefineEntry<xtapi::hstr::NewHostString>(tables, &NewHostString);
  DefineEntry<xtapi::hstr::DisposeHostString>(tables, &DisposeHostString);
  DefineEntry<xtapi::hstr::HostStringLength>(tables, &HostStringLength);
  DefineEntry<xtapi::hstr::HostStringChars>(tables, &HostStringChars);
  DefineEntry<xtapi::htxc::NewTextConverter>(tables, &NewTextConverter);
  DefineEntry<xtapi::htxc::ConvertText>(tables, &ConvertText);
  DefineEntry<xtapi::htxc::DisposeTextConverter>(tables, &DisposeTextConverter);
  DefineEntry<xtapi::htxc::OpenBytesConverter>(tables, &OpenBytesConverter);
  DefineEntry<xtapi::htxc::ConvertBytes>(tables, &ConvertBytes);
}

}  // namespace xthost
