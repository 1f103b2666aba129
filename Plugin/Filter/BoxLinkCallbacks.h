// The host's box-link callbacks: a layout box linked into the automatic text
// chain (code 0x6a) and a master item copied onto a document page (code
// 0x1f5). They fill the registries of the box model while the host reports
// the links, also from inside the engine's own text edits; both answer 0
// whatever happened.
#pragma once

#include <map>
#include <utility>

#include "Mixer/BoxModel.h"
#include "XTension/HostApi.h"

XTStatus RegisterAutoTextBox(void* record);
XTStatus MapSourceToDestBox(void* record);

// The ordered insert of a copy into its master's linked boxes; an entry that
// exists is kept.
std::pair<std::map<std::int32_t, ct_Box>::iterator, bool> InsertLinkedBox(std::map<std::int32_t, ct_Box>& linkedBoxes,
                                                                          const ct_Box& box);
