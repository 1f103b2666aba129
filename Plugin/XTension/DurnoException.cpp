/*
 * Maps error codes to names through a fixed table and builds MsgString's shared buffer, which
 * holds a bounded copy of the text.
 */
#include "XTension/DurnoException.h"

#include <cstring>
#include <iterator>

namespace {

struct ErrorName {
  std::int16_t code;
  const char* name;
};

constexpr ErrorName kErrorNames[] = {
    {1000, "Wrong Parameter"}, {1001, "Low Memory"},     {1002, "Unexpected"},      {1003, "Stack Corrupt"},
    {1004, "KVL Error"},       {1005, "Create KVL"},     {1006, "Open KVL"},        {1007, "Reserved 1007"},
    {1008, "File Open"},       {1009, "File Read"},      {1010, "File Delete"},     {1011, "File Create"},
    {1012, "File Write"},      {1013, "Unimplemented"},  {1014, "Too Many Errors"}, {1015, "Mapper Format"},
    {1016, "Reserved 1016"},   {1017, "Reserved 1017"},  {1018, "Reserved 1018"},   {1019, "Reserved 1019"},
    {1020, "Assert"},          {1021, "Quark Assert"},
};
// The count catches a row dropped or added by mistake. Codes 1000 to 1021 each appear once,
// reserved ones included.
static_assert(std::size(kErrorNames) == 22);

}  // namespace

const char* ErrorCodeName(std::int16_t code) {
  for (const ErrorName& row : kErrorNames) {
    if (row.code == code) return row.name;
  }
  return nullptr;
}

// strncpy may fill all 256 bytes without a terminator, so the last byte is forced to zero. That
// leaves at most 255 characters, so the length fits uint8_t. Null text leaves the zeroed buffer,
// which reads as empty.
MsgString::MsgString(const char* text) : impl_(MakeRef<Impl>()) {
  if (text) std::strncpy(impl_->text, text, kCapacity);
  impl_->text[kCapacity - 1] = '\0';
  impl_->length = static_cast<std::uint8_t>(std::strlen(impl_->text));
}
