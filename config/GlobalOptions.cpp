/*
 * Built on the first call with Unloaded, so nothing is read then.
 */
#include "PluginOptions.h"

PluginOptions& GlobalPluginOptions() {
  static PluginOptions options{PluginOptions::Unloaded{}};
  return options;
}
