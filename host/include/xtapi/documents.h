// Document and project tables: the open projects, their layouts (each layout
// is a document with a 16-bit id), the current document, opening, saving and
// closing. Entry 9 of the document table (current document id) keeps the
// number the plug-in was written for.
#pragma once

#include <cstdint>

#include "xtapi/entry.h"

namespace xtapi {

// The host's record of one document (a layout of an open project). It stays
// valid while the document is open.
struct XTDocRecord {
  std::uint16_t docId;
  std::uint16_t layoutIndex;  // 0-based, in the project's layout order
  std::int32_t project;       // the project reference (see xpsj)
  std::uint32_t window;       // the project's window
  std::uint8_t state;         // bit 0: changed since saved; bit 1: changed layout structure
  std::uint8_t noFile;        // never saved to a file
  std::uint8_t fromMac;       // the project was made on a Mac
  std::uint8_t reserved;
};

inline constexpr std::uint16_t kNoDocument = 0xFFFF;
inline constexpr std::int32_t kNoProject = -1;

// Open flags: 31 opens as the user would, 63 is the second open mode.
inline constexpr std::uint32_t kOpenNormal = 31;
inline constexpr std::uint32_t kOpenSecondMode = 63;
// Close flag: close without saving.
inline constexpr std::uint32_t kCloseDiscard = 1;

// What opening a project answers when the project passes the host's page
// limits: a layout of more pages (or master pages) than page numbers reach
// (kMaxPageNumber, pages.h), a spread of more than kMaxSpreadPages pages or
// wider than the host's coordinates reach. The project is not opened. (A
// file that is no project, or a damaged one, answers kIoError.)
inline constexpr XTStatus kTooManyPages = -10002;

namespace xddl {
inline constexpr std::uint32_t kCode = FourCC("XDDL");
using GetDocRecord = Entry<kCode, 1, XTStatus (*)(std::uint16_t docId, const XTDocRecord** record)>;
using SetCurrentDoc = Entry<kCode, 2, XTStatus (*)(std::uint16_t docId)>;
// Grows by one whenever the host opens a project file (also when the open
// fails), but not when the file was open already.
using GetDocCounter = Entry<kCode, 3, XTStatus (*)(std::int32_t* counter)>;
using OpenDocument = Entry<kCode, 4, XTStatus (*)(std::uint32_t fileObject, std::uint32_t openFlags)>;
// Saves the current document's project into the file object's file, which
// becomes the project's file.
using SaveDocumentAs = Entry<kCode, 5, XTStatus (*)(std::uint32_t fileObject)>;
// Saves the current document's project to its own file.
using SaveDocument = Entry<kCode, 6, XTStatus (*)()>;
// Closes the project that owns the window, without saving.
using CloseWindow = Entry<kCode, 7, XTStatus (*)(std::uint32_t window)>;
// Whether the layout's project was changed since it was last saved.
using GetLayoutFlag = Entry<kCode, 8, XTStatus (*)(std::int32_t layout, std::uint8_t* flag)>;
using GetCurrentDocId = Entry<kCode, 9, XTStatus (*)(std::int16_t* docId)>;
// The document-view state the host keeps for the current document.
using SetDocViewState = Entry<kCode, 10, XTStatus (*)(std::int32_t state)>;
using CloseDocument = Entry<kCode, 11, XTStatus (*)(std::uint16_t docId, std::uint32_t closeFlags)>;
// The reference of a document and of its view (host values, never 0).
using GetDocRef = Entry<kCode, 12, XTStatus (*)(std::uint16_t docId, std::int32_t* docRef)>;
using GetDocViewRef = Entry<kCode, 13, XTStatus (*)(std::int32_t docRef, std::int32_t* view)>;
// 0 shows the layout's pages; page m shows master page m. Spreads are
// numbered with the master spreads first, from 3: master page m stands on
// spread m + 2 (spreads 1 and 2 are not real). kParamError, leaving the view
// as it is, for a view that is not open or a page that names no master page.
using ViewGotoMaster = Entry<kCode, 14, XTStatus (*)(std::int32_t view, std::int32_t page)>;
// What the view shows: 0 the layout's pages, m master page m.
using GetViewMasterPage = Entry<kCode, 15, XTStatus (*)(std::int32_t view, std::int32_t* page)>;
}  // namespace xddl

// Project table: projects and their layouts. A layout's reference is the id
// of its document.
namespace xpsj {
inline constexpr std::uint32_t kCode = FourCC("XPSJ");
using GetCurrentProject = Entry<kCode, 1, XTStatus (*)(std::int32_t* project)>;
using GetProjectLayout = Entry<kCode, 2, XTStatus (*)(std::int32_t project, std::int32_t index, std::int32_t* layout)>;
// Closes the project; with kCloseDiscard unsaved changes are dropped,
// without it a changed project is saved first.
using CloseProject = Entry<kCode, 3, XTStatus (*)(std::int32_t project, std::uint32_t options)>;
// How many layouts the project has; its layouts are numbered 0 .. count - 1
// in the project's order.
using GetProjectLayoutCount = Entry<kCode, 4, XTStatus (*)(std::int32_t project, std::int32_t* count)>;
// A layout's four-character type code (kWebLayoutType for a web layout,
// kPrintLayoutType for a print layout) and the host's number of it.
using GetLayoutInfo = Entry<kCode, 5, XTStatus (*)(std::int32_t layout, std::uint32_t* typeCode, std::int32_t* number)>;
inline constexpr std::uint32_t kWebLayoutType = TypeCode("XWEB");
inline constexpr std::uint32_t kPrintLayoutType = TypeCode("PRNT");

// What a new project is made of: its name and its one layout's (host
// strings), the layout's type, its page size and margins (16.16 points).
struct XTNewProjectRec {
  std::uint32_t projectName;
  std::uint32_t layoutName;
  std::uint32_t layoutType;  // kPrintLayoutType (web layouts are not made here)
  std::int32_t pageWidth;
  std::int32_t pageHeight;
  std::int32_t marginTop;
  std::int32_t marginLeft;
  std::int32_t marginBottom;
  std::int32_t marginRight;
};
// Makes a new project without a file, in front with its layout current: one
// page on one spread, based on the one master page "A-Master A" (empty, as
// is the page), and the default formats, font and colour. kParamError for a
// name that is empty, a type other than print, or a page or margins that do
// not fit (margins must leave room on the page).
using NewProject = Entry<kCode, 6, XTStatus (*)(const XTNewProjectRec* settings, std::int32_t* project)>;
}  // namespace xpsj

}  // namespace xtapi
