#include "final_write.h"

#include <new>

#include "kvl/failure_report.h"

namespace kvl {

namespace {

// The library's numbers for failures that arrive without one: memory
// exhaustion and anything else.
constexpr int kOutOfMemory = 32773;
constexpr int kUnexpected = 32769;

}  // namespace

void WarnFailedFinalWrite() noexcept {
  try {
    try {
      throw;
    } catch (const FilterException& failure) {
      Warning(failure);
    } catch (const std::bad_alloc&) {
      Warning(kOutOfMemory);
    } catch (...) {
      Warning(kUnexpected);
    }
  } catch (...) {
    // A messenger that throws has nowhere left to report to.
  }
}

}  // namespace kvl
