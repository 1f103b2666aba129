// Item data table: bytes that plug-ins keep on page items under 32-bit tags,
// the search of the current view by such data, and the notification that
// follows each change. A box's data is reached through the owner reference
// the host gives for the box; the host stores a copy of the bytes it is
// handed and gives out copies, in memory handles the caller disposes of.
#pragma once

#include <cstdint>

#include "xtapi/entry.h"

namespace xtapi::xiof {

inline constexpr std::uint32_t kCode = FourCC("XIOF");

// The owner reference under which a box of the front document keeps its data
// (box 0: the current box); kParamError for a box the document lacks.
using GetItemDataOwner = Entry<kCode, 1, XTStatus (*)(std::int32_t box, std::uint32_t* owner)>;
// A new handle holding a copy of the bytes stored under the tag; *handle is
// 0 when nothing is stored there.
using GetItemData = Entry<kCode, 2, XTStatus (*)(std::uint32_t owner, std::uint32_t tag, std::uint32_t* handle)>;
// Stores a copy of the handle's bytes under the tag; handle 0 removes what is
// stored there (kParamError when nothing is).
using SetItemData = Entry<kCode, 3, XTStatus (*)(std::uint32_t owner, std::uint32_t tag, std::uint32_t handle)>;
// The host's handling of a status a plug-in received: a failure becomes the
// host's current error (see xesf). Answers the status.
using CheckStatus = Entry<kCode, 4, XTStatus (*)(XTStatus status)>;
// Follows a change of item data, with the reference of the changed document
// as GetDocRefFor gives it for kNotifyPurpose.
using NotifyDocument = Entry<kCode, 5, XTStatus (*)(std::int32_t docRef)>;
// The first box of the document's current view whose data under the tag
// equals the handle's bytes; *box is 0 when there is none. The layout's
// pages show their spreads; its master pages show every master spread. The
// search goes spread by spread through the items in their order, each group
// followed by its members and each text box by the items anchored in its
// text. `reserved` must be 0.
using FindItemByData = Entry<kCode, 6,
                             XTStatus (*)(std::int32_t docRef, std::int32_t reserved, std::uint32_t tag,
                                          std::uint32_t handle, std::int32_t* box)>;
// The reference of a document for a purpose; kNotifyPurpose gives the one
// NotifyDocument takes (the same value as xddl::GetDocRef).
using GetDocRefFor = Entry<kCode, 7, XTStatus (*)(std::uint16_t docId, std::int32_t purpose, std::int32_t* docRef)>;
inline constexpr std::int32_t kNotifyPurpose = 3;

}  // namespace xtapi::xiof
