#include "HostAppFile.h"

// The host's file-reference calls are not bound yet: no path can be resolved,
// so the options answer their defaults.
bool ResolveHostAppFile(const std::string&, std::string&) { return false; }
