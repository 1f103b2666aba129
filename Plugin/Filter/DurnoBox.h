// The working text box through which the engine copies text: the base of
// the export and import variants. The base holds the host box that keeps the
// formatting samples and the number of text units per sample; it has no
// samples of its own.
#pragma once

#include <cstdint>

#include "XTension/RefObject.h"

class DurnoBox : public CantCopy {
 public:
  virtual ~DurnoBox() = default;
  // The sample number of a run value; -1 when it has none.
  virtual std::int32_t PrivateId(std::int16_t /*runValue*/) { return -1; }
  // Copies sample `privateNumber` to a position of a box; the number of
  // characters copied, -1 when there are no samples to copy.
  virtual std::int32_t CopyProbe(std::int32_t /*privateNumber*/, std::int32_t /*box*/, std::int32_t /*position*/) {
    return -1;
  }

 protected:
  DurnoBox() = default;

  std::int32_t mBox = 0;
  std::int32_t mUnitsPerSample = 1;
};
