// Page table: spreads, pages and master pages of a document, and the page of
// a box. Spread numbers follow the document's view: while it shows its pages
// they name document spreads (from 1); while it shows master pages they name
// master spreads, numbered from 3 (master page m is spread m + 2; spreads 1
// and 2 exist but hold no page). Coordinates are 16.16 points on the spread,
// whose pages stand side by side from its top-left corner.
#pragma once

#include <cstdint>

#include "xtapi/entry.h"

namespace xtapi {

#pragma pack(push, 1)
struct XTFixedRect {
  std::int32_t top;
  std::int32_t left;
  std::int32_t bottom;
  std::int32_t right;
};

// The page information of a box.
struct XTPageInfo {
  std::int16_t spread;      // byte 0: the spread number
  std::int16_t page;        // byte 2: the page number, above kMaxPageNumber off the pages
  std::int16_t pageIndex;   // byte 4: the page on its spread (off the pages: the one nearest across)
  std::int16_t masterPage;  // byte 6: the master page that page uses (0 for none; a master page: itself)
  std::int16_t reserved;
};

struct XTPageEntry {
  std::int16_t pageNumber;
  std::int16_t masterPage;  // the master page it uses (the number ViewGotoMaster takes), 0 for none
  XTFixedRect bounds;
};

inline constexpr int kMaxSpreadPages = 32;

// A spread's record: its page table and page area (the rectangle its pages
// cover, which limits how far a box may grow).
struct XTSpreadRecord {
  std::int16_t spread;  // its number
  std::int16_t pageCount;
  std::int16_t firstPage;  // page numbers of its first and last page
  std::int16_t lastPage;
  std::uint8_t master;  // 1 for a master spread
  std::uint8_t reserved[3];
  XTFixedRect area;
  XTPageEntry pages[kMaxSpreadPages];
};
#pragma pack(pop)
static_assert(sizeof(XTPageInfo) == 10, "the page information of a box is 10 bytes");
static_assert(sizeof(XTPageEntry) == 20);

// Page numbers stay at or below this; a box off the pages has a larger one.
inline constexpr std::int16_t kMaxPageNumber = 2000;
// Spread count selectors.
inline constexpr std::int32_t kDocumentSpreads = 0;
inline constexpr std::int32_t kMasterSpreads = 1;

namespace xpgl {
inline constexpr std::uint32_t kCode = FourCC("XPGL");
// `document` is a document reference (xddl::GetDocRef). The master spread
// count is two more than the document's master spreads.
using GetSpreadCount = Entry<kCode, 1, XTStatus (*)(std::int32_t document, std::int32_t selector, std::int16_t* count)>;
using GetSpreadRef = Entry<kCode, 2, XTStatus (*)(std::int32_t document, std::int16_t spread, std::int32_t* spreadRef)>;
// The first item on the spread in the host's order; *item 0 for none.
using FirstItemOfSpread =
    Entry<kCode, 3, XTStatus (*)(std::int32_t document, std::int16_t spread, std::int32_t zero, std::int32_t* item)>;
// The item after `item` on its spread; *next 0 at the end.
using NextItemOfSpread = Entry<kCode, 4, XTStatus (*)(std::int32_t item, std::int32_t zero, std::int32_t* next)>;
// 1 for a master spread that no page of its layout uses.
using IsUnusedMaster = Entry<kCode, 5, std::uint8_t (*)(std::int32_t spreadRef, std::int32_t zero)>;
// The name of the master page of a master spread, as a new host string.
using GetMasterSpreadName =
    Entry<kCode, 6, XTStatus (*)(std::int32_t document, std::int16_t spread, std::uint32_t* name)>;
using GetPageInfoOfBox = Entry<kCode, 7, XTStatus (*)(std::int32_t box, std::int32_t zero, XTPageInfo* info)>;
// The spread's record, valid until it is unlocked.
using LockSpreadRecord = Entry<kCode, 8, XTStatus (*)(std::int32_t spreadRef, XTSpreadRecord** record)>;
using UnlockSpreadRecord = Entry<kCode, 9, XTStatus (*)(XTSpreadRecord* record)>;
}  // namespace xpgl

}  // namespace xtapi
