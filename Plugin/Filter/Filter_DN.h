// Story numbers and box tags: the two plug-in data tags the engine keeps on
// host boxes, the operations that set, read, remove and search them in the
// current document, and the openers of an exchange container book. The
// layout analysis object that hands out story numbers is the Mapper.
#pragma once

#include <cstdint>

#include "XTension/RefObject.h"
#include "kvl/dn_kvl.h"
#include "xtapi/filespec.h"

// Plug-in data tags: the plug-in's identifier 0x414B42 in the low 24 bits,
// the tag's number in the high byte.
inline constexpr std::uint32_t kPluginIdentifier = 0x414B42;
// The story number of the first box of a story, a signed 32-bit number
// stored most significant byte first (the working boxes carry -1 and -2).
inline constexpr std::uint32_t StoryIndexTag = 0x08414B42;
// Set beside StoryIndexTag on a linked box: two bytes, 0xACAC.
inline constexpr std::uint32_t LinkedMarkerTag = 0x09414B42;
inline constexpr std::uint16_t kLinkedMarkerValue = 0xACAC;

// True when the box carries at least four bytes under the tag; `value`, when
// given, gets the first four, most significant first. Fewer bytes, or none,
// leave the box untagged and `value` as it was.
// Item data is read and written with the host in text mode 1: sets it when
// the host is in another.
void EnsureTextMode1();
// The host's text mode.
std::int32_t HostTextMode();

bool GetBoxTag(std::int32_t box, std::uint32_t tag, std::int32_t* value);
bool GetStoryIndex(std::int32_t box, std::int32_t& number);
void SetBoxTag(std::int32_t box, std::uint32_t tag, std::uint16_t value);
void SetBoxTagLong(std::int32_t box, std::uint32_t tag, std::int32_t value);
void RemoveBoxTag(std::int32_t box, std::uint32_t tag);
// The first box of the current view whose data under the tag are the value's
// 2 or 4 bytes; 0 for none.
std::int32_t FindBoxByShortTag(std::uint32_t tag, std::uint16_t value);
std::int32_t FindBoxByTag(std::uint32_t tag, std::int32_t value);

// A container book on the specification's file; null, after error 1005
// ("Create KVL") or 1006 ("Open KVL") was reported with the path, when it
// cannot be created or opened. Never throws.
Ref<DN_KVL::Export::IBook> OpenExportBook(const xtapi::XTFileSpec& spec);
Ref<DN_KVL::Import::IBook> OpenImportBook(const xtapi::XTFileSpec& spec);
