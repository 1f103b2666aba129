// The plug-in's error vocabulary: the error codes 1000-1021 with their names,
// the counted message text MsgString (at most 255 characters) and the error
// object DurnoException that command bodies throw and the callback manager
// reports.
#pragma once

#include <cstdint>

#include "XTension/RefObject.h"

enum DurnoErrorCode : std::int16_t {
  kErrWrongParameter = 1000,
  kErrLowMemory = 1001,
  kErrUnexpected = 1002,
  kErrStackCorrupt = 1003,
  kErrKvl = 1004,
  kErrCreateKvl = 1005,
  kErrOpenKvl = 1006,
  kErrFileOpen = 1008,
  kErrFileRead = 1009,
  kErrFileDelete = 1010,
  kErrFileCreate = 1011,
  kErrFileWrite = 1012,
  kErrUnimplemented = 1013,
  kErrTooManyErrors = 1014,
  kErrMapperFormat = 1015,
  kErrAssert = 1020,
  kErrQuarkAssert = 1021,
};

// The name of an error code, or null for a code outside the table.
const char* ErrorCodeName(std::int16_t code);

class MsgString {
 public:
  static constexpr int kCapacity = 256;  // characters, the terminator included

  MsgString() : MsgString("") {}
  explicit MsgString(const char* text);
  MsgString(const MsgString& other) : impl_(other.impl_) {}
  MsgString& operator=(const MsgString& other) = default;

  const char* Text() const { return impl_->text; }
  std::uint8_t Length() const { return impl_->length; }

 private:
  struct Impl : RefObject {
    std::uint8_t length = 0;
    char text[kCapacity] = {};
  };
  Ref<Impl> impl_;
};

class DurnoException {
 public:
  explicit DurnoException(std::int16_t code, const char* message = "") : code_(code), message_(message) {}

  std::int16_t Code() const { return code_; }
  const MsgString& Message() const { return message_; }

 private:
  std::int16_t code_;
  MsgString message_;
};
