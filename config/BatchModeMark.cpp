#include "BatchModeMark.h"

#include "RegistryKey.h"

namespace {

constexpr const char* kMarkerKey = "Durno 50 Batch Mode";
constexpr const char* kMarkerValue = "Durno";

bool once = true;
bool claimed = false;

}  // namespace

bool IsBatchModeMarked() {
  if (!once) return claimed;
  once = false;
  try {
    RegistryKey maker;
    claimed = RegistryKeyExists(maker.Handle(), kMarkerKey);
    if (claimed) {
      RegistryKey marker{RegistryKey::Empty{}};
      marker.Open(maker.Handle(), kMarkerKey, 0, KEY_ALL_ACCESS);
      // The claim is atomic: of two processes racing here only one wins.
      claimed = marker.ClaimString(kMarkerValue, "Started");
    }
  } catch (LONG) {
    // The flag keeps what it had reached.
  }
  return claimed;
}

bool HoldsBatchModeMark() { return !once && claimed; }

bool IsBatchModeMarkedElsewhere() {
  if (IsBatchModeMarked()) return false;
  try {
    RegistryKey maker;
    return RegistryKeyExists(maker.Handle(), kMarkerKey);
  } catch (LONG) {
    return false;
  }
}

void ClearBatchModeMark() {
  try {
    RegistryKey maker;
    maker.DeleteKey(kMarkerKey);
  } catch (LONG) {
  }
}
