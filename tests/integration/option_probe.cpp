// The plug-in with one more entry, so that a test can change an option the
// way the plug-in's own code does between two saves, and then see what
// unloading the library makes of it.
#include "PluginOptions.h"

extern "C" __attribute__((visibility("default"))) bool DurnoProbeSetPath(int key, const char* path) {
  return GlobalPluginOptions().SetPath(key, path ? path : "", true, false);
}
