// File table: host file objects (a file named by path or specification, with
// creator and type codes), file references, specifications made from paths,
// the temporary folder, the current document's file, and the open and save
// file choosers with their file-type filters. Objects, references and file
// dialogs are 32-bit host values; 0 is none.
#pragma once

#include <cstdint>

#include "xtapi/entry.h"
#include "xtapi/filespec.h"

namespace xtapi {

// One file type a chooser offers: a description ("Morvane Files") and the
// extension of its files.
#pragma pack(push, 1)
struct XTFileTypeFilter {
  char16_t description[30];  // zero-terminated
  std::uint32_t length;      // of the description, in units with the terminator
  std::uint32_t flag;
  char extension[4];  // three letters and a zero byte
};
#pragma pack(pop)
static_assert(sizeof(XTFileTypeFilter) == 72, "the filter record is 72 bytes");

// What a chooser is handed: the chosen filter record's description (the
// record begins with it).
struct XTFileFilterSelector {
  const char16_t* description;
  std::uint32_t reserved;  // 0
};

}  // namespace xtapi

namespace xtapi::xfjo {

inline constexpr std::uint32_t kCode = FourCC("XFJO");

// A file object for the path held by a host string.
using NewFileObject =
    Entry<kCode, 1, XTStatus (*)(std::uint32_t pathString, std::uint32_t creator, std::uint32_t* fileObject)>;
using NewEmptyFileObject = Entry<kCode, 2, XTStatus (*)(std::uint32_t* fileObject)>;
using DisposeFileObject = Entry<kCode, 3, XTStatus (*)(std::uint32_t fileObject)>;
using SetFileObjectSpec = Entry<kCode, 4, XTStatus (*)(std::uint32_t fileObject, const XTFileSpec* spec)>;
// Fills the specification; kFileNotFound (with the specification filled) when
// the file does not exist yet.
using GetFileObjectSpec = Entry<kCode, 5, XTStatus (*)(std::uint32_t fileObject, XTFileSpec* spec)>;
// The full Windows path as a new host string (the caller disposes it).
using GetFileObjectPath = Entry<kCode, 6, XTStatus (*)(std::uint32_t fileObject, std::uint32_t* pathString)>;
using FileObjectExists = Entry<kCode, 7, XTStatus (*)(std::uint32_t fileObject, std::uint8_t* exists)>;
// Creates the empty file; kDuplicateFile when it exists.
using CreateFileObjectFile = Entry<kCode, 8, XTStatus (*)(std::uint32_t fileObject, std::uint32_t creator)>;
using DeleteFileObjectFile = Entry<kCode, 9, XTStatus (*)(std::uint32_t fileObject)>;
using SetFileObjectType = Entry<kCode, 10, XTStatus (*)(std::uint32_t fileObject, std::uint32_t typeCode)>;
using SetFileInfo = Entry<kCode, 11, XTStatus (*)(std::uint32_t fileObject, std::int32_t second, std::int32_t first)>;
// Points the file object at the host's temporary folder.
using GetTempFolder = Entry<kCode, 12, XTStatus (*)(std::uint32_t fileObject)>;
// Points the file object at the current document's file; `flag` tells whether
// the document has one.
using GetCurrentDocFile = Entry<kCode, 13, XTStatus (*)(std::uint32_t fileObject, std::uint8_t* flag)>;
// A specification from a volume, a folder id and a path: a full path ignores
// volume and folder; a relative one is taken inside the folder (the current
// folder for 0, 0). kFileNotFound with the specification filled when the item
// does not exist; kFolderNotFound or kBadName leave it untouched.
using MakeFileSpec =
    Entry<kCode, 14, XTStatus (*)(std::int16_t volume, std::int32_t folderId, const char* path, XTFileSpec* spec)>;
// The same call through the file suite.
using FileSuiteMakeFileSpec =
    Entry<kCode, 15, XTStatus (*)(std::int16_t volume, std::int32_t folderId, const char* path, XTFileSpec* spec)>;
using NewFileRef = Entry<kCode, 16, XTStatus (*)(std::uint32_t* fileRef)>;
using FileRefFromSpec =
    Entry<kCode, 17,
          XTStatus (*)(std::uint32_t fileRef, std::int16_t volume, std::int32_t folderId, std::uint32_t nameString)>;
using GetFileRefPath = Entry<kCode, 18, XTStatus (*)(std::uint32_t fileRef, std::uint32_t* pathString)>;
using DisposeFileRef = Entry<kCode, 19, XTStatus (*)(std::uint32_t fileRef)>;
// Points the reference at the host application's folder.
using SetAppFolderRef = Entry<kCode, 20, XTStatus (*)(std::uint32_t fileRef)>;
// Resolves a relative path ("XTensions\durno.ini") against the reference,
// which then names the result. kBadName for an absolute or escaping path.
using ResolveFileRef = Entry<kCode, 21, XTStatus (*)(std::uint32_t fileRef, std::uint32_t relativeString)>;

// File choosers. A file dialog object keeps what the user chose.
using NewFileDialog = Entry<kCode, 22, XTStatus (*)(std::uint32_t* fileDialog)>;
using DisposeFileDialog = Entry<kCode, 23, XTStatus (*)(std::uint32_t fileDialog)>;
// Lets the user choose files to open; kUserCanceled when the user cancels.
// `prompt` is a host string.
using ShowOpenFileDialog =
    Entry<kCode, 24, XTStatus (*)(std::uint32_t fileDialog, std::uint32_t prompt, const XTFileFilterSelector* filter)>;
// Lets the user name a file to save, beginning with `defaultName` (a host
// string holding a path or a name; 0 for none); a file that exists counts as
// confirmed for replacing. kUserCanceled when the user cancels.
using ShowSaveFileDialog = Entry<kCode, 25,
                                 XTStatus (*)(std::uint32_t fileDialog, std::uint32_t prompt, std::uint32_t defaultName,
                                              std::uint32_t creator, const XTFileFilterSelector* filter)>;
using FileDialogItemCount = Entry<kCode, 26, XTStatus (*)(std::uint32_t fileDialog, std::int32_t* count)>;
// The full Windows path of chosen item `index` (from 0) as a new host string.
using FileDialogItemPath =
    Entry<kCode, 27, XTStatus (*)(std::uint32_t fileDialog, std::int32_t index, std::uint32_t* pathString)>;

// Files read or written through the file suite. Reading (kReadPermission)
// needs the file; writing (kWritePermission) makes it with the creator when
// it is missing and empties it when it is there. *file is 0 on failure.
using OpenFile =
    Entry<kCode, 28,
          XTStatus (*)(std::uint32_t fileObject, std::int32_t permission, std::uint32_t creator, std::int32_t* file)>;
inline constexpr std::int32_t kReadPermission = 1;
inline constexpr std::int32_t kWritePermission = 2;
// On entry *count bytes are wanted; on return *count were read.
// kEndOfFile when the file ended first.
using ReadFile = Entry<kCode, 29, XTStatus (*)(std::int32_t file, std::int32_t* count, void* buffer)>;
using WriteFile = Entry<kCode, 30, XTStatus (*)(std::int32_t file, std::int32_t* count, const void* buffer)>;
using GetFileEnd = Entry<kCode, 31, XTStatus (*)(std::int32_t file, std::int32_t* size)>;
// kIoError when what was written could not all be kept.
using CloseFile = Entry<kCode, 32, XTStatus (*)(std::int32_t file)>;

}  // namespace xtapi::xfjo
