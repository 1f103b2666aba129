// The library's process-wide objects, made when the host loads it, before
// any host callback, in one fixed order; the runtime ends them in the
// reverse order when the library unloads (after the host's shut-down), so
// each may still use those made before it. Nothing is read from disk here;
// only the report log is created. The texts and tables that are constants
// (the ini-file separators, the choosers' extensions, the PDF style prefix)
// need no making.
#include "AllocationTracker.h"
#include "BatchSettings.h"
#include "PluginOptions.h"
#include "QAPI/QuarkDoc.h"
#include "ReportLog.h"
#include "XTension/Activation.h"
#include "XTension/ConversionSpec.h"
#include "XTension/DurnoInterface.h"
#include "XTension/Menus.h"

namespace {

struct LoadTimeObjects {
  LoadTimeObjects() {
    BatchSettings::Instance();
    ActivationBlockCopy();
    AllocationTracker::Instance();
    CurrentConversion();
    GlobalPluginOptions();
    // The menu the host makes later goes back to it at unload, after the
    // report log has closed and before the options are written.
    PluginMenu();
    OpenedDocuments();
    ReportLog();
    // Made on first use; the holder is the first to go.
    DurnoInterface::Exists();
  }
};

// Made before every other object of the library with a dynamic start, so
// the order above is the order of the whole library.
__attribute__((init_priority(101))) const LoadTimeObjects loadTimeObjects;

}  // namespace
