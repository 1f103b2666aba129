// Platform layer: conversion between 8-bit strings and UTF-16 in the ANSI code
// page, which is Windows-1252 here; the system uses it for storage and stream
// names. Both calls follow Windows: a length of -1 means NUL-terminated (the
// NUL is converted and counted), an output size of 0 asks for the size needed,
// and a too-small output fails with ERROR_INSUFFICIENT_BUFFER.
#pragma once

#include "platform/win_types.h"

using WCHAR = char16_t;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;
using LPBOOL = BOOL*;

inline constexpr UINT CP_ACP = 0;

// Returns the units written (or needed); 0 on failure, with GetLastError set
// (ERROR_INVALID_PARAMETER for a null or empty input or another code page).
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int multiByteLength, LPWSTR wide,
                        int wideLength);

// Characters Windows-1252 cannot hold become the default character ('?'
// unless given), and *usedDefault tells whether that happened.
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideLength, LPSTR multiByte,
                        int multiByteLength, LPCSTR defaultChar, LPBOOL usedDefault);
