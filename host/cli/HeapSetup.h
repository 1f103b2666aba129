// How a run of xthost has the C library keep its memory. A run reads a
// project, works on it and ends: most of what it allocates is touched once,
// and in a virtual machine each first touch of a page costs a fault that
// weighs as much as the work done on it.
#pragma once

namespace xthost {

// Keeps what is freed for the next allocation instead of handing it back to
// the system (and large blocks in the heap instead of mappings of their
// own), and has the heap backed by large pages where the system offers them
// on request. Called once at the start of a run that ends when its steps are
// done; a server keeps the library's defaults, which give memory back.
void PrepareHeapForRun();

}  // namespace xthost
