/*
 * Supplies the disposal calls behind the HostValue owners and the factories for host strings and
 * file objects. Each factory passes an Out() pointer to the host's New call and copies the host's
 * answer into the optional status. On any answer other than kNoError it resets the owner, so the
 * caller gets back either a live object or an empty one.
 */
#include "QAPI/HostObjects.h"

#include "QAPI/HostCall.h"
#include "xtapi/host_state.h"

namespace qapi {

void DisposeString::operator()(std::uint32_t value) const { HostCall<xtapi::hstr::DisposeHostString>(value); }
void DisposeFileObject::operator()(std::uint32_t value) const { HostCall<xtapi::xfjo::DisposeFileObject>(value); }
void DisposeFileRef::operator()(std::uint32_t value) const { HostCall<xtapi::xfjo::DisposeFileRef>(value); }
void DisposeFileDialog::operator()(std::uint32_t value) const { HostCall<xtapi::xfjo::DisposeFileDialog>(value); }

HostString MakeHostString(std::string_view bytes, xtapi::XTStatus* status) {
  HostString string;
  const xtapi::XTStatus answer = HostCall<xtapi::hstr::NewHostString>(
      bytes.data(), xtapi::kEncodingSystem, static_cast<std::int32_t>(bytes.size()), string.Out());
  if (status) *status = answer;
  // Reset disposes of anything the host wrote before refusing, so a failed call never returns a
  // nonzero value.
  if (answer != xtapi::kNoError) string.Reset();
  return string;
}

HostString MakeWideHostString(std::u16string_view text, xtapi::XTStatus* status) {
  HostString string;
  const xtapi::XTStatus answer =
      HostCall<xtapi::hstr::NewHostString>(reinterpret_cast<const char*>(text.data()), xtapi::kEncodingUtf16,
                                           static_cast<std::int32_t>(text.size() * sizeof(char16_t)), string.Out());
  if (status) *status = answer;
  if (answer != xtapi::kNoError) string.Reset();
  return string;
}

HostFileObject MakeFileObject(std::string_view path, std::uint32_t creator, xtapi::XTStatus* status) {
  xtapi::XTStatus answer = xtapi::kNoError;
  const HostString text = MakeHostString(path, &answer);
  HostFileObject file;
  // Without a host string the file call is skipped and answer keeps what MakeHostString reported.
  // text is disposed only when the function returns, after the file object has been made from it.
  if (text) answer = HostCall<xtapi::xfjo::NewFileObject>(text.Value(), creator, file.Out());
  if (status) *status = answer;
  if (answer != xtapi::kNoError) file.Reset();
  return file;
}

HostFileObject MakeEmptyFileObject(xtapi::XTStatus* status) {
  HostFileObject file;
  const xtapi::XTStatus answer = HostCall<xtapi::xfjo::NewEmptyFileObject>(file.Out());
  if (status) *status = answer;
  if (answer != xtapi::kNoError) file.Reset();
  return file;
}

void SetHostError(xtapi::XTStatus status) { HostCall<xtapi::xesf::SetHostError>(status); }

xtapi::XTStatus HostError() {
  const auto entry = HostEntry<xtapi::xesf::GetHostError>();
  // Without a GetHostError entry the answer is kNotAvailable, and no call is made.
  return entry ? entry() : xtapi::kNotAvailable;
}

}  // namespace qapi
