// Free functions on Windows path strings ('\' separator) and on the disk
// entries they name: existence and size, extensions and file names, splitting,
// the system temporary folder, and creating and removing files and folders
// with retries. Each exists over std::string and over a byte string; paths go
// to the narrow Windows calls byte for byte.
// Instantiated for std::string and std::basic_string<unsigned char> only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

// Removes every trailing copy of `c`; answers how many went.
template <class TStr>
std::size_t trimTrailing(TStr& text, typename TStr::value_type c);

// True when the path names a file or folder; `isFolder`, when given, then
// tells which. Trailing backslashes do not count.
template <class TStr>
bool pathExists(const TStr& path, bool* isFolder = nullptr);

// The size of an existing file, 0 otherwise (sizes beyond 32 bits saturate).
template <class TStr>
std::uint32_t getFileSize(const TStr& path);

// Without case sensitivity only 'A'-'Z' fold.
template <class TStr>
bool stringsEqual(const TStr& a, const TStr& b, bool caseSensitive);

// The extension after the last dot, with the dot when asked; "" when the last
// dot belongs to a folder name or begins the name.
template <class TStr>
TStr getExtension(const TStr& path, bool withDot);

// Cuts the text at the last `c`, dropping `c` too when asked; false when
// there is none.
template <class TStr>
bool removeExtension(TStr& text, typename TStr::value_type c, bool drop);

// The text after the last backslash, without its extension unless asked;
// "" for a path without backslash.
template <class TStr>
TStr getFileName(const TStr& path, bool withExtension);

// Gives the path the extension (a leading dot is ignored); one that differs
// only in letter case stays. With `sameLengthOnly` the old extension must have
// the new one's length; with `addWhenMissing` a path without dot gets one.
template <class TStr>
bool replaceExtension(TStr& path, const TStr& extension, bool sameLengthOnly, bool addWhenMissing);

// Splits at the last backslash. `extension`, when given, receives the path's
// extension. True only when both folder and name are non-empty.
template <class TStr>
bool splitPath(const TStr& path, TStr& folder, TStr& name, std::type_identity_t<TStr>* extension, bool keepExtension);

// The system temporary folder without trailing backslash; false unless it is
// an existing folder.
template <class TStr>
bool getTempPath(TStr& path);
template <class TStr>
TStr getTempFolder();

// Deletes an existing file, trying `retries` more times 20 ms apart.
template <class TStr>
bool removeFile(const TStr& path, int retries);
// Creates one folder (not its parents); false when the path exists already.
template <class TStr>
bool createDirectory(const TStr& path);
// Removes an existing empty folder, trying `retries` more times 20 ms apart.
template <class TStr>
bool removeDirectory(const TStr& path, int retries);
