/*
 * Activation copies the host's activation block and hands the host two hooks, one for callback
 * codes and one for registration. Registration binds the host tables, starts Durno, opens module
 * resources and registers the kCallbacks entries in array order. It adds three output callbacks
 * when the second table pass binds, and ends with two identifiers. Every entry point the host
 * calls turns exceptions into kPluginFailure.
 */
#include "XTension/Activation.h"

#include <cstring>
#include <memory>
#include <new>

#include "Filter/BoxLinkCallbacks.h"
#include "Filter/PdfOutputCallback.h"
#include "XTension/CBManager.h"
#include "XTension/DialogCallbacks.h"
#include "XTension/Durno.h"
#include "XTension/FolderDialogs.h"
#include "XTension/HostRegistration.h"
#include "XTension/HostTables.h"
#include "XTension/ModuleResources.h"
#include "XTension/PendingServices.h"

namespace {

// The copy of the host's activation block, kept until the library unloads.
std::unique_ptr<unsigned char[]>& ActivationBlock() {
  static std::unique_ptr<unsigned char[]> block;
  return block;
}

// Identifiers registered at the end of registration.
std::uint32_t firstIdentifier = 0;
std::uint32_t secondIdentifier = 0;

constexpr char16_t kSetupMessage[] = u"Durno setup failed";
// The 18 characters plus the terminator make 19, and showText is given that full length.
static_assert(std::size(kSetupMessage) == 19);

XTStatus SetupFailed(const xtapi::XTRegistrationRec& record) {
  // A failed setup drops the activation block copy before reporting.
  ActivationBlock().reset();
  if (record.showText) record.showText(kSetupMessage, static_cast<std::uint32_t>(std::size(kSetupMessage)));
  return xtapi::kPluginFailure;
}

// The callbacks registered after the plug-in object, in this order.
struct Registration {
  int customCode;  // -1: a fixed code
  std::uint32_t fixedCode;
  xtapi::XTCallbackHandler handler;
};
const Registration kCallbacks[] = {
    {-1, xtapi::kShutdownCode, &ShutdownCallBack},
    {0, 0, &ProgressDialogCallBack},
    {-1, xtapi::kCode0x86, &NullCallBack},
    {1, 0, &ExportDoneDialogCallBack},
    {2, 0, &ExportFailedDialogCallBack},
    {3, 0, &ImportDoneDialogCallBack},
    {4, 0, &ImportFailedDialogCallBack},
    {5, 0, &SavePromptDialogCallBack},
    {6, 0, &SourceFolderDialogCallBack},
    {7, 0, &KvrTargetDialogProc},
    {8, 0, &PdfTargetDialogProc},
    {9, 0, &KvrPdfTargetDialogProc},
    {10, 0, &ImportFoldersDialogProc},
    {11, 0, &KvrOverwriteDialogCallBack},
    {12, 0, &PdfOverwriteDialogCallBack},
    {13, 0, &QxpOverwriteDialogCallBack},
    {14, 0, &OpeningDialogCallBack},
};

XTStatus Register(const xtapi::XTRegistrationRec& record) {
  KeepRegistrationRecord(&record);

  if (!host_tables::BindFirstPass(record)) return SetupFailed(record);
  if (!InitDurno()) {
    // Nothing half set up stays reachable.
    DeinitDurno();
    ReleaseCBManager();
    return SetupFailed(record);
  }

  // Resources open only when the host table offers the entry, and their outcome does not stop
  // registration.
  if (const auto open = xtapi::TableEntry<xtapi::xrne::OpenResourcesFn>(host_tables::Table<xtapi::xrne::kCode>(),
                                                                        xtapi::xrne::kOpenResources)) {
    open(ModuleHandle(), 1, &ModuleResourceHandle());
  }

  for (const Registration& callback : kCallbacks) {
    // For example {5, 0, ...} registers under CustomCode(5), while {-1, kShutdownCode, ...} uses
    // kShutdownCode as given.
    const std::uint32_t code = callback.customCode < 0 ? callback.fixedCode : CustomCode(callback.customCode);
    RegisterCallBack(code, callback.handler, xtapi::kDefaultPriority);
  }
  RegisterCallBacks();

  // A failed second pass skips just these three callbacks; the auto-text box callback uses
  // priority 10 instead of the default.
  if (host_tables::BindSecondPass(record)) {
    RegisterCallBack(xtapi::kPdfOutputCode, &PdfOutputCallback, xtapi::kDefaultPriority);
    RegisterCallBack(xtapi::kBoxMapCode, &MapSourceToDestBox, xtapi::kDefaultPriority);
    RegisterCallBack(xtapi::kAutoTextBoxCode, &RegisterAutoTextBox, 10);
  }

  firstIdentifier = 0x913;
  // Each identifier goes through its own call, and any nonzero answer fails registration at once.
  if (record.registerIdentifier(0, &firstIdentifier, 1) != 0) return xtapi::kPluginFailure;
  secondIdentifier = 0x912;
  if (record.registerIdentifier(0, &secondIdentifier, 1) != 0) return xtapi::kPluginFailure;
  return xtapi::kNoError;
}

}  // namespace

extern "C" XTStatus XTActivateCallback(xtapi::XTActivationRec* record) {
  try {
    if (!record) return xtapi::kPluginFailure;
    if (record->activationBlock) {
      // A fixed kActivationBlockSize bytes are copied; if the nothrow allocation fails, the stored
      // copy becomes null and replaces any earlier one.
      std::unique_ptr<unsigned char[]> copy(new (std::nothrow) unsigned char[xtapi::kActivationBlockSize]);
      if (copy) std::memcpy(copy.get(), record->activationBlock, xtapi::kActivationBlockSize);
      ActivationBlock() = std::move(copy);
    }
    // Each host hook is used only when the record provides it; both hooks register with kind
    // kCallbackKind and priority 200.
    if (record->announce) record->announce(xtapi::kDefaultPriority);
    if (record->registerRegistration) record->registerRegistration(&RegisterDurno, xtapi::kCallbackKind, 200, 0);
    if (record->registerCodeRequest) {
      record->registerCodeRequest(&AllocateCallBackCodes, xtapi::kCallbackKind, 200, 0);
    }
    return xtapi::kNoError;
  } catch (...) {
    // No exception crosses the C boundary back into the host.
    return xtapi::kPluginFailure;
  }
}

XTStatus AllocateCallBackCodes(void* record) {
  try {
    const auto* const request = static_cast<const xtapi::XTCodeRequestRec*>(record);
    // A null request or a missing requestCode function fails the whole request.
    if (!request || !request->requestCode) return xtapi::kPluginFailure;
    for (int n = 0; n < kCustomCodeCount; ++n) {
      // One code is requested per custom index from 0 to kCustomCodeCount - 1, and the first
      // refusal stops the loop.
      if (request->requestCode(1, CustomCodeVariable(n)) != 0) return xtapi::kPluginFailure;
    }
    return xtapi::kNoError;
  } catch (...) {
    return xtapi::kPluginFailure;
  }
}

XTStatus RegisterDurno(void* record) {
  try {
    if (!record) return xtapi::kPluginFailure;
    return Register(*static_cast<const xtapi::XTRegistrationRec*>(record));
  } catch (...) {
    return xtapi::kPluginFailure;
  }
}

// Null when the host gave no block or the copy could not be allocated.
const unsigned char* ActivationBlockCopy() { return ActivationBlock().get(); }
