// Host file specifications and the host's file statuses. A specification names
// a file or folder by volume, parent folder id and name, the way the host's
// file suite does; the plug-in converts it to and from Windows paths.
#pragma once

#include <cstdint>

#include "xtapi/xtapi.h"

namespace xtapi {

#pragma pack(push, 1)
struct XTFileSpec {
  std::int16_t volume;    // the drive: -1 for A: ... -26 for Z:
  std::int32_t parentId;  // the folder that holds the item (see kRootParentId)
  char name[256];         // zero-terminated, Windows-1252
};
#pragma pack(pop)
static_assert(sizeof(XTFileSpec) == 262, "the host's specification record is 262 bytes");

// A drive's root folder has this id; the root itself is named by the
// specification {volume, kRootParentId, "X:"}.
inline constexpr std::int32_t kRootFolderId = 2;
inline constexpr std::int32_t kRootParentId = 1;
// The longest name a specification holds (the terminator needs the last byte).
inline constexpr std::size_t kMaxSpecName = 255;

// ---- host statuses ----------------------------------------------------------
inline constexpr XTStatus kDiskFull = -34;
inline constexpr XTStatus kIoError = -36;  // a file could not be read or written
inline constexpr XTStatus kEndOfFile = -39;
inline constexpr XTStatus kBadName = -37;  // a name that no specification can hold
inline constexpr XTStatus kFileNotFound = -43;
inline constexpr XTStatus kDuplicateFile = -48;  // a file of that name exists
inline constexpr XTStatus kFileBusy = -49;       // the file is open elsewhere
inline constexpr XTStatus kAccessDenied = -5000;  // no permission to write there (or a read-only volume)
inline constexpr XTStatus kParamError = -50;     // an argument the call cannot use
inline constexpr XTStatus kFolderNotFound = -120;
// The plug-in's own failure value for a missing document or record.
inline constexpr XTStatus kNoRecord = 12;

// The host's own creator code, and the type code of its projects.
inline constexpr std::uint32_t kHostCreator = TypeCode("XPR3");
inline constexpr std::uint32_t kNoTypeCode = 0xFFFFFFFF;

}  // namespace xtapi
