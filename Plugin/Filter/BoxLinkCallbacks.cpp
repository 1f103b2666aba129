/*
 * Records the host's box links in two global registries. RegisterAutoTextBox takes the box from
 * record word 3 and adds it to gAutotextBoxes unless it is a master item. MapSourceToDestBox acts
 * only when word 2 is a master item: it files the word-3 copy under that master in gMasterBoxes.
 * Both swallow every exception and answer kNoError.
 */
#include "Filter/BoxLinkCallbacks.h"

#include "Mixer/HostQueries.h"

namespace {

// The records carry the boxes in their 32-bit words 2 and 3.
std::int32_t Word(const void* record, int word) {
  const auto* const words = static_cast<const XTVoidRec*>(record);
  return static_cast<std::int32_t>(word == 2 ? words->word2 : words->word3);
}

}  // namespace

std::pair<std::map<std::int32_t, ct_Box>::iterator, bool> InsertLinkedBox(std::map<std::int32_t, ct_Box>& linkedBoxes,
                                                                          const ct_Box& box) {
  return linkedBoxes.emplace(box.box, box);
}

XTStatus RegisterAutoTextBox(void* record) {
  // Called by the host: nothing may leave it.
  try {
    const std::int32_t box = Word(record, 3);
    if (HostIsMasterItem(box)) return xtapi::kNoError;
    const ct_Box linked(box, false);
    const bool added = gAutotextBoxes.emplace(box, linked).second;
    LogTrace(
        linked,
        added ? "Register linked layout box as AUTOTEXT BOX" : "Linked layout box already registered as AUTOTEXT BOX",
        -1);
  } catch (...) {
  }
  return xtapi::kNoError;
}

XTStatus MapSourceToDestBox(void* record) {
  try {
    const std::int32_t source = Word(record, 2);
    if (!HostIsMasterItem(source)) return xtapi::kNoError;
    // emplace keeps an existing master entry, so repeated copies of one master collect in a single
    // linkedBoxes map, and the master is created on first sight.
    ct_MBox& master = gMasterBoxes.emplace(source, ct_MBox(source, 0)).first->second;
    LogTrace(master, "SRCBOX", -1);
    const ct_Box copy(Word(record, 3), false);
    InsertLinkedBox(master.linkedBoxes, copy);
    LogTrace(copy, "DSTBOX", -1);
  } catch (...) {
  }
  return xtapi::kNoError;
}
