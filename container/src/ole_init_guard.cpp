#include "kvl/ole_init_guard.h"

#include "platform/ole_storage.h"

namespace kvl {

namespace {

// What a failed initialisation throws when the owner asks for it.
constexpr int kInitFailure = 863;

}  // namespace

OleInitGuard::OleInitGuard(bool raise) : m_result(OleInitialize(nullptr)) {
  if (raise && !Succeeded()) throw kInitFailure;
}

OleInitGuard::~OleInitGuard() {
  if (Succeeded()) OleUninitialize();
}

bool OleInitGuard::Succeeded() const { return m_result == S_OK || m_result == S_FALSE; }

}  // namespace kvl
