/*
 * Bridges the host's UTF-16 text and the plug-in's byte strings through host calls.
 * ConvertHostText checks its arguments, makes a converter for the requested encoding, converts,
 * and disposes any converter it made; every outcome, argument errors included, is left with the
 * host's error call rather than returned. hostStringToStd reads a host string's characters,
 * converts them with the system encoding and reads that status back through HostError.
 * setHostParamTexts makes four host strings and hands them to the alert call as its parameter
 * texts.
 */
#include "Mixer/HostText.h"

#include <limits>
#include <vector>

#include "Filter/CodePage_DN.h"
#include "QAPI/HostCall.h"
#include "QAPI/HostObjects.h"
#include "xtapi/host_state.h"

void ConvertHostText(std::int32_t sourceLength, const char16_t* source, std::int32_t* destinationSize,
                     char* destination, std::uint8_t* converted, std::uint32_t encoding) {
  if (!converted) return qapi::SetHostError(kConvertNullFlag);
  // A stale 1 from an earlier call must never read as this call's success.
  *converted = 0;
  if (sourceLength < 1) return qapi::SetHostError(kConvertNoSource);
  if (!source) return qapi::SetHostError(kConvertNullSource);
  if (!destinationSize || *destinationSize <= 0) return qapi::SetHostError(kConvertNoRoom);
  if (!destination) return qapi::SetHostError(kConvertNullDestination);

  std::int32_t converter = xtapi::kNoConverter;
  xtapi::XTStatus status = qapi::HostCall<xtapi::htxc::NewTextConverter>(encoding, &converter);
  // A converter is used only when the host both succeeded and gave a real one; kNoError without a
  // converter is reported as kNoError with *converted left 0.
  if (status == xtapi::kNoError && converter != xtapi::kNoConverter) {
    status = qapi::HostCall<xtapi::htxc::ConvertText>(converter, source, sourceLength, destination, destinationSize);
    if (status == xtapi::kNoError) {
      *destinationSize -= 1;  // the terminator
      *converted = 1;
    }
    qapi::HostCall<xtapi::htxc::DisposeTextConverter>(converter);
  }
  // Every path that passed the argument checks ends here, so the host's error state always holds
  // the last status of this call.
  qapi::SetHostError(status);
}

xtapi::XTStatus hostStringToStd(std::uint32_t hostString, std::string& text, std::uint8_t* converted) {
  text.clear();
  if (converted) *converted = 0;
  std::int32_t length = 0;
  xtapi::XTStatus sum = qapi::HostCall<xtapi::hstr::HostStringLength>(hostString, &length);
  // Capping the length at a quarter of the int32 range keeps 2 * length + 2 below from
  // overflowing; a failed query answers its own status, a negative or oversized length answers
  // kParamError.
  if (sum != xtapi::kNoError || length < 0 || length > std::numeric_limits<std::int32_t>::max() / 4) {
    return DebugCheck(sum != xtapi::kNoError ? sum : xtapi::kParamError);
  }
  // One slot beyond the host's count; e.g. length 10 gives 11 characters here and 22 bytes of room
  // below.
  std::vector<char16_t> characters(static_cast<std::size_t>(length) + 1);
  sum += qapi::HostCall<xtapi::hstr::HostStringChars>(hostString, characters.data(), length);
  if (sum == xtapi::kNoError) {
    // Room for two bytes a character, as a double-byte code page needs.
    std::int32_t size = 2 * length + 2;
    std::vector<char> bytes(static_cast<std::size_t>(size), '\0');
    std::uint8_t done = 0;
    ConvertHostText(length, characters.data(), &size, bytes.data(), &done, xtapi::kEncodingSystem);
    // The conversion's status arrives only through the host error state, so it is added to the sum
    // here; the text is read up to the first zero byte of the zero-filled buffer.
    sum += qapi::HostError();
    if (done) text.assign(bytes.data());
    if (converted) *converted = done;
  }
  return DebugCheck(sum);
}

xtapi::XTStatus setHostParamTexts(const std::string& text1, const std::string& text2, const std::string& text3,
                                  const std::string& text4) {
  xtapi::XTStatus status = xtapi::kNoError;
  const qapi::HostString first = qapi::MakeHostString(text1, &status);
  const qapi::HostString second = qapi::MakeHostString(text2);
  const qapi::HostString third = qapi::MakeHostString(text3);
  const qapi::HostString fourth = qapi::MakeHostString(text4);
  // Only the first MakeHostString reports a status; when only a later text fails, the answer is
  // kParamError.
  if (!first || !second || !third || !fourth)
    return DebugCheck(status != xtapi::kNoError ? status : xtapi::kParamError);
  return DebugCheck(
      qapi::HostCall<xtapi::xate::SetAlertParamTexts>(first.Value(), second.Value(), third.Value(), fourth.Value()));
}
