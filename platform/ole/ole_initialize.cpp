#include "platform/hooks.h"
#include "platform/ole_storage.h"

namespace {

// OleInitialize calls not yet undone (per thread on Windows; the system has
// one thread, and no thread-local storage: see lastError in files.cpp).
int oleInitializations = 0;

}  // namespace

HRESULT OleInitialize(LPVOID reserved) {
  if (reserved) return E_INVALIDARG;
  if (int& failures = xtplatform::GetHooks().failOleInitialize; failures > 0) {
    --failures;
    return E_OUTOFMEMORY;
  }
  return oleInitializations++ == 0 ? S_OK : S_FALSE;
}

void OleUninitialize() {
  if (oleInitializations > 0) --oleInitializations;
}
