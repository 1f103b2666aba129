// Container library: symbol export. libkvl.so is loaded beside modules built
// with hidden visibility (the plug-in), so every public class and function of
// the library is marked for export explicitly rather than by default.
#pragma once

#define KVL_API __attribute__((visibility("default")))
