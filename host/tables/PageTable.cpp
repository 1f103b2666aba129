// Page table: spreads and pages of a document, read through its view (which
// decides whether spread numbers name document or master spreads), and the
// page of a box of the front project.
#include <algorithm>

#include "model/TextEncoding.h"
#include "tables/BuiltinTables.h"
#include "tables/TableSupport.h"
#include "xtapi/pages.h"

namespace xthost {
namespace {

using xtapi::XTStatus;

// A selector other than document or master spreads is a parameter error. The master count comes
// from ReportedMasterSpreadCount, not from masterSpreads.size().
XTStatus GetSpreadCount(std::int32_t document, std::int32_t selector, std::int16_t* count) {
  Host* const host = Host::Current();
  if (!host || !count) return xtapi::kParamError;
  if (const auto fault = InjectedFault(*host, "spread-count")) return *fault;
  const auto doc = ResolveDocRef(*host, document);
  if (!doc) return xtapi::kParamError;
  if (selector == xtapi::kDocumentSpreads) {
    *count = static_cast<std::int16_t>(doc->Layout().spreads.size());
  } else if (selector == xtapi::kMasterSpreads) {
    *count = static_cast<std::int16_t>(model::ReportedMasterSpreadCount(doc->Layout()));
  } else {
    return xtapi::kParamError;
  }
  return xtapi::kNoError;
}

// Whether a spread number names a spread of the layout in the view's
// numbering; the two master spreads without pages count.
bool NamesSpread(const model::Layout& layout, bool masterView, std::int32_t number) {
  // In master view, numbers from 1 up to just below kFirstMasterSpread are accepted without any
  // layout lookup.
  if (masterView && number >= 1 && number < model::kFirstMasterSpread) return true;
  return model::SpreadOfNumber(layout, masterView, number).has_value();
}

// The spread ref encodes the project ref, the layout, the view's master flag and the number.
// IsUnusedMaster and LockSpreadRecord resolve it back through ResolveSpreadRef.
XTStatus GetSpreadRef(std::int32_t document, std::int16_t spread, std::int32_t* spreadRef) {
  Host* const host = Host::Current();
  if (!host || !spreadRef) return xtapi::kParamError;
  if (const auto fault = InjectedFault(*host, "spread-ref")) return *fault;
  const auto doc = ResolveDocRef(*host, document);
  if (!doc || !NamesSpread(doc->Layout(), doc->ShowsMasters(), spread)) return xtapi::kParamError;
  *spreadRef = host->State().documents.SpreadRef({doc->open.ref, doc->layout, doc->ShowsMasters(), spread});
  return xtapi::kNoError;
}

// The third argument is ignored. A spread accepted by NamesSpread but not found by SpreadOfNumber
// yields item 0 with success.
XTStatus FirstItemOfSpread(std::int32_t document, std::int16_t spread, std::int32_t, std::int32_t* item) {
  Host* const host = Host::Current();
  if (!host || !item) return xtapi::kParamError;
  if (const auto fault = InjectedFault(*host, "first-item")) return *fault;
  const auto doc = ResolveDocRef(*host, document);
  if (!doc || !NamesSpread(doc->Layout(), doc->ShowsMasters(), spread)) return xtapi::kParamError;
  *item = 0;
  if (const auto id = model::SpreadOfNumber(doc->Layout(), doc->ShowsMasters(), spread)) {
    const std::vector<std::int32_t>& items = model::SpreadOf(doc->Layout(), *id).items;
    // The spread's first listed item; 0 when the spread has none.
    if (!items.empty()) *item = items.front();
  }
  return xtapi::kNoError;
}

// Looks only in the front project, whatever document the item came from, and the item must be
// placed on a spread. *next is cleared first, so every failure leaves 0.
XTStatus NextItemOfSpread(std::int32_t item, std::int32_t, std::int32_t* next) {
  Host* const host = Host::Current();
  if (!host || !next) return xtapi::kParamError;
  *next = 0;
  model::OpenProject* const open = host->State().documents.Front();
  if (!open) return xtapi::kParamError;
  const auto place = open->places.Find(open->project, item);
  if (!place || place->kind != model::ItemPlace::Kind::Spread) return xtapi::kParamError;
  *next = open->places.NextOnSpread(open->project, item);
  return xtapi::kNoError;
}

// Answers 1 only for a master spread numbered kFirstMasterSpread or above whose master page no
// document page uses. Unknown refs, document spreads and lower master numbers answer 0.
std::uint8_t IsUnusedMaster(std::int32_t spreadRef, std::int32_t) {
  Host* const host = Host::Current();
  if (!host) return 0;
  const auto key = host->State().documents.ResolveSpreadRef(spreadRef);
  model::OpenProject* const open = key ? host->State().documents.FindByRef(key->project) : nullptr;
  if (!open || !key->master || key->number < model::kFirstMasterSpread) return 0;
  const model::Layout& layout = open->project.layouts.at(key->layout);
  // Number kFirstMasterSpread maps to master page 1 and the next number to master page 2, the
  // value compared with each page's `master`.
  const std::int32_t masterPage = key->number - model::kFirstMasterSpread + 1;
  for (const model::Spread& spread : layout.spreads) {
    for (const model::Page& page : spread.pages) {
      if (page.master == masterPage) return 0;
    }
  }
  return 1;
}

// Always uses master numbering, whichever view the document shows. A name that is not valid UTF-8
// becomes an empty host string; each call creates a new one.
XTStatus GetMasterSpreadName(std::int32_t document, std::int16_t spread, std::uint32_t* name) {
  Host* const host = Host::Current();
  if (!host || !name) return xtapi::kParamError;
  if (const auto fault = InjectedFault(*host, "master-spread-name")) return *fault;
  const auto doc = ResolveDocRef(*host, document);
  const auto id = doc ? model::SpreadOfNumber(doc->Layout(), true, spread) : std::nullopt;
  if (!id) return xtapi::kParamError;
  const std::optional<std::u16string> text = model::Utf8ToUtf16(model::SpreadOf(doc->Layout(), *id).name);
  *name = host->State().objects.NewString(text.value_or(u""));
  return xtapi::kNoError;
}

// The box is looked up in the front project only. The trailing field of the record is always 0.
XTStatus GetPageInfoOfBox(std::int32_t box, std::int32_t, xtapi::XTPageInfo* info) {
  Host* const host = Host::Current();
  if (!host || !info) return xtapi::kParamError;
  if (const auto fault = InjectedFault(*host, "page-info")) return *fault;
  model::OpenProject* const open = host->State().documents.Front();
  const auto page = open ? open->places.PageInfoOf(open->project, box) : std::nullopt;
  if (!page) return xtapi::kParamError;
  *info = {static_cast<std::int16_t>(page->spread), static_cast<std::int16_t>(page->page),
           static_cast<std::int16_t>(page->pageIndex), static_cast<std::int16_t>(page->masterPage), 0};
  return xtapi::kNoError;
}

// Reorders Bounds into the API's top, left, bottom, right order.
xtapi::XTFixedRect Rect(const model::Bounds& bounds) { return {bounds.top, bounds.left, bounds.bottom, bounds.right}; }

// Fills a spread record, stores it in state.spreadRecords and hands out the address of the stored
// copy, which UnlockSpreadRecord later matches. A number that SpreadOfNumber does not find still
// gets a record carrying only its number and master flag.
XTStatus LockSpreadRecord(std::int32_t spreadRef, xtapi::XTSpreadRecord** record) {
  Host* const host = Host::Current();
  if (!host || !record) return xtapi::kParamError;
  if (const auto fault = InjectedFault(*host, "lock-spread-record")) return *fault;
  const auto key = host->State().documents.ResolveSpreadRef(spreadRef);
  model::OpenProject* const open = key ? host->State().documents.FindByRef(key->project) : nullptr;
  if (!open) return xtapi::kParamError;
  const model::Layout& layout = open->project.layouts.at(key->layout);
  xtapi::XTSpreadRecord filled{};
  filled.spread = static_cast<std::int16_t>(key->number);
  filled.master = key->master ? 1 : 0;
  if (const auto id = model::SpreadOfNumber(layout, key->master, key->number)) {
    const model::Spread& spread = model::SpreadOf(layout, *id);
    // Rejects a spread whose page index would reach kMaxSpreadPages in filled.pages.
    if (spread.pages.size() > static_cast<std::size_t>(xtapi::kMaxSpreadPages)) return xtapi::kParamError;
    const std::int32_t first = model::FirstPageNumber(layout, *id);
    filled.pageCount = static_cast<std::int16_t>(spread.pages.size());
    filled.firstPage = static_cast<std::int16_t>(first);
    // The first page number plus the count, less one. For example, first page 3 with 2 pages gives
    // last page 4.
    filled.lastPage = static_cast<std::int16_t>(first + filled.pageCount - 1);
    filled.area = Rect(model::SpreadArea(layout, spread));
    for (std::size_t k = 0; k < spread.pages.size(); ++k) {
      // On a master spread every page reports the spread's own master page (index + 1). On a
      // document spread each page reports its own `master`.
      const std::int32_t masterPage = id->master ? static_cast<std::int32_t>(id->index) + 1 : spread.pages[k].master;
      // Page rectangles come from PageRect by the page's position k within the spread.
      filled.pages[k] = {static_cast<std::int16_t>(first + static_cast<std::int32_t>(k)),
                         static_cast<std::int16_t>(masterPage), Rect(model::PageRect(layout, k))};
    }
  }
  host->State().spreadRecords.push_back({filled});
  *record = &host->State().spreadRecords.back().record;
  return xtapi::kNoError;
}

// Finds the record by the address LockSpreadRecord returned. An unknown address, or a second
// unlock of the same record, is a parameter error.
XTStatus UnlockSpreadRecord(xtapi::XTSpreadRecord* record) {
  Host* const host = Host::Current();
  if (!host) return xtapi::kNotAvailable;
  auto& records = host->State().spreadRecords;
  const auto at = std::find_if(records.begin(), records.end(),
                               [record](const model::LockedSpreadRecord& locked) { return &locked.record == record; });
  if (at == records.end()) return xtapi::kParamError;
  records.erase(at);
  return xtapi::kNoError;
}

}  // namespace

// Each entry is registered through DefineEntry under its xpgl name.
void InstallPageTable(TableRegistry& tables) {
  namespace p = xtapi::xpgl;
  DefineEntry<p::GetSpreadCount>(tables, &GetSpreadCount);
  DefineEntry<p::GetSpreadRef>(tables, &GetSpreadRef);
  DefineEntry<p::FirstItemOfSpread>(tables, &FirstItemOfSpread);
  DefineEntry<p::NextItemOfSpread>(tables, &NextItemOfSpread);
  DefineEntry<p::IsUnusedMaster>(tables, &IsUnusedMaster);
  DefineEntry<p::GetMasterSpreadName>(tables, &GetMasterSpreadName);
  DefineEntry<p::GetPageInfoOfBox>(tables, &GetPageInfoOfBox);
  DefineEntry<p::LockSpreadRecord>(tables, &LockSpreadRecord);
  DefineEntry<p::UnlockSpreadRecord>(tables, &UnlockSpreadRecord);
}

}  // namespace xthost
