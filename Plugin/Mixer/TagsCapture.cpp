/*
 * Captures the XPress Tags export of one story into a process-wide Capture held in a
 * function-local static. FindXTagsFilter looks the filter up by name, resets the capture, installs
 * CaptureChunk as the host's output hook, runs the export, copies the captured bytes into the
 * record and puts the earlier hook back. ConvertCapturedText turns those bytes into 16-bit units
 * through a host converter, and ExportToTag chains the two steps. Because the buffer and the hook
 * are shared, a capture started during another would reset the same buffer.
 */
#include "Mixer/TagsCapture.h"

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string_view>

#include "Filter/CodePage_DN.h"
#include "Mixer/ApiFailureTrace.h"
#include "QAPI/QHandle.h"
#include "QAPI/HostCall.h"
#include "QAPI/HostObjects.h"
#include "ReportLog.h"
#include "xtapi/filters.h"
#include "xtapi/strings.h"

namespace {

struct Capture {
  std::array<char, kTagsCaptureSize> buffer{};
  std::uint32_t fill = 0;
  bool overflowed = false;
};

Capture& TheCapture() {
  static Capture capture;
  return capture;
}

// The host hands over each piece of the exported text; the result is always kNoError, so an
// overflow lets the export finish rather than abort it.
xtapi::XTStatus CaptureChunk(const void* bytes, std::int32_t* count) {
  Capture& capture = TheCapture();
  if (!count || *count < 1 || !bytes) return xtapi::kNoError;
  const auto size = static_cast<std::uint32_t>(*count);
  // Once a piece was refused, later pieces would leave a hole in the text:
  // they are refused too.
  if (capture.overflowed || std::uint64_t{capture.fill} + size >= kTagsCaptureSize) {
    capture.overflowed = true;
    ReportLog() << "\nERROR: XTag export failed - Buffer overflow!\n";
    ReportLog().flush();
    return xtapi::kNoError;
  }
  std::memcpy(capture.buffer.data() + capture.fill, bytes, size);
  capture.fill += size;
  return xtapi::kNoError;
}

// A filter's name holds this many characters with its terminator.
constexpr std::size_t kFilterNameRoom = sizeof(xtapi::XTFilterRec::name) / sizeof(char16_t);

bool SameName(const xtapi::XTFilterRec& filter, std::uint32_t nameString) {
  std::int32_t length = 0;
  if (qapi::HostCall<xtapi::hstr::HostStringLength>(nameString, &length) != xtapi::kNoError || length < 0 ||
      static_cast<std::size_t>(length) >= kFilterNameRoom) {
    return false;
  }
  char16_t name[kFilterNameRoom] = {};
  if (qapi::HostCall<xtapi::hstr::HostStringChars>(nameString, name, length) != xtapi::kNoError) return false;
  char16_t own[std::size(name)] = {};
  // The filter's name is copied and its last unit forced to 0, so the view built from it stops
  // inside the array.
  std::memcpy(own, filter.name, sizeof own);
  own[std::size(own) - 1] = u'\0';
  return std::u16string_view(own) == std::u16string_view(name, static_cast<std::size_t>(length));
}

}  // namespace

bool FindXTagsFilter(TagsCaptureRecord& record) {
  record.length = 0;
  record.overflowed = 0;
  char filterName[32] = {};
  std::strncpy(filterName, "XPress Tags", sizeof filterName - 1);
  const qapi::HostString name = qapi::MakeHostString(filterName);
  if (!name) return false;
  xtapi::XTFilterRec filter{};
  xtapi::XTStatus walk = qapi::HostCall<xtapi::xtfe::FirstFilter>(&filter);
  // Filters are walked until a name matches; any status other than kNoError, the end of the list
  // included, stops the walk and leads to false with the record's length and flag at 0.
  while (walk == xtapi::kNoError && !SameName(filter, name.Value())) {
    walk = qapi::HostCall<xtapi::xtfe::NextFilter>(&filter);
  }
  if (walk != xtapi::kNoError) return false;

  Capture& capture = TheCapture();
  // The capture is reset before the hook is installed, so no bytes of an earlier capture remain in
  // the result.
  capture.fill = 0;
  capture.overflowed = false;
  xtapi::XTOutputHook previous = nullptr;
  // The hook in place before is kept and reinstalled at the end, after the captured bytes have
  // been copied.
  qapi::HostCall<xtapi::xtfe::SetOutputHook>(&CaptureChunk, &previous);
  const qapi::HostString encoding = qapi::MakeHostString("Windows Latin (Windows-1252)");
  xtapi::XTStatus status = xtapi::kNoError;
  {
    const qapi::HostFileObject file = qapi::MakeEmptyFileObject(&status);
    if (encoding && file) {
      status = qapi::HostCall<xtapi::xtfe::ExportText>(&filter, xtapi::kExportToHook | xtapi::kExportStoryOfBox,
                                                       record.box, encoding.Value(), file.Value());
      qapi::SetHostError(status);
    }
  }
  record.length = capture.fill;
  record.overflowed = capture.overflowed ? 1 : 0;
  // The fill is always below kTagsCaptureSize, so the copy fits the record's array.
  std::copy_n(capture.buffer.begin(), capture.fill, record.data.begin());
  qapi::HostCall<xtapi::xtfe::SetOutputHook>(previous, nullptr);
  // The record is filled even when this returns false, so its bytes can still be used as the
  // beginning of the text.
  return status == xtapi::kNoError && encoding && !capture.overflowed;
}

xtapi::XTStatus ConvertCapturedText(std::uint32_t byteCount, const char* bytes, std::int32_t* unitCount,
                                    HandleBuffer& units, bool* converted) {
  *converted = false;
  *unitCount = 0;
  // Any earlier memory is released first, so an early return leaves `units` empty.
  units.Dispose();
  std::int32_t converter = xtapi::kNoConverter;
  // Bytes of the system code page, in a converter of its own.
  const xtapi::XTStatus opened =
      qapi::HostCall<xtapi::htxc::OpenBytesConverter>(xtapi::kEncodingSystem, 1, &converter);
  if (opened != xtapi::kNoError) {
    // If the host hands back a converter while failing, it is disposed here.
    if (converter != xtapi::kNoConverter) qapi::HostCall<xtapi::htxc::DisposeTextConverter>(converter);
    return opened;
  }
  // Without a converter the result is kNoError with `converted` left false.
  if (converter == xtapi::kNoConverter) return xtapi::kNoError;
  std::uint32_t handle = 0;
  const xtapi::XTStatus status = qapi::HostCall<xtapi::htxc::ConvertBytes>(
      converter, bytes, static_cast<std::int32_t>(byteCount), unitCount, &handle);
  // `units` takes the handle even when the conversion failed, so whatever the host handed back has
  // an owner.
  units.Adopt(handle);
  if (status == xtapi::kNoError) *converted = true;
  qapi::HostCall<xtapi::htxc::DisposeTextConverter>(converter);
  return status;
}

std::u16string ExportToTag(std::int32_t box, bool* truncated) {
  TagsCaptureRecord record;
  record.box = box;
  // The result is ignored: a partial capture is still converted, and `truncated` reports the
  // overflow.
  FindXTagsFilter(record);
  if (truncated) *truncated = record.overflowed != 0;
  std::int32_t count = 0;
  HandleBuffer units;
  bool converted = false;
  const xtapi::XTStatus status = ConvertCapturedText(record.length, record.data.data(), &count, units, &converted);
  if (status != xtapi::kNoError) {
    ApiFailureTrace(ApiFailureKind::ReturnValue, ApiFailureTitle("Mixer", __LINE__, "ExportToTag"));
    return {};
  }
  const auto* const data = static_cast<const char16_t*>(units.Data());
  if (!data || count <= 0 || !converted) return {};
  const std::u16string_view text(data, static_cast<std::size_t>(count));
  // Cut at the first unit 0; when there is none, find gives npos and the whole text is kept.
  return std::u16string(text.substr(0, text.find(u'\0')));
}
