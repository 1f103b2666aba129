// The host's function tables and the two binding passes that fill them.
// A table variable is filled by the host when its table is requested; the
// typed entries the plug-in calls are in xtapi/tables.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "XTension/HostApi.h"

namespace host_tables {

using xtapi::FourCC;

struct ListedTable {
  std::uint32_t code;
  std::uint32_t selectors;  // selector numbers after the list header
};

// Requested with selector lists, in this order, by both passes.
inline constexpr ListedTable kListedTables[] = {
    {FourCC("XNDE"), 12}, {FourCC("XAQF"), 19}, {FourCC("XTPE"), 6}, {FourCC("XPMF"), 1}, {FourCC("XBUE"), 11}, {FourCC("XBYL"), 67},
    {FourCC("XCDF"), 69}, {FourCC("XCMJ"), 92}, {FourCC("XCNG"), 15}, {FourCC("XCSF"), 12}, {FourCC("XCYE"), 7}, {FourCC("XONE"), 7},
    {FourCC("XDTJ"), 12}, {FourCC("XDHF"), 14}, {FourCC("XDDL"), 107}, {FourCC("XDGE"), 8}, {FourCC("XDEG"), 24}, {FourCC("XDNE"), 15},
    {FourCC("XEQE"), 2}, {FourCC("XESF"), 27}, {FourCC("XFJO"), 103}, {FourCC("XFEE"), 36}, {FourCC("XFMI"), 36}, {FourCC("XFSE"), 12},
    {FourCC("XFUE"), 90}, {FourCC("XFBE"), 4}, {FourCC("XGFG"), 27}, {FourCC("XGDF"), 8}, {FourCC("XGYI"), 62}, {FourCC("XGSE"), 17},
    {FourCC("XGEF"), 8}, {FourCC("XHKI"), 14}, {FourCC("XHJE"), 17}, {FourCC("XHZE"), 8}, {FourCC("XIFE"), 3}, {FourCC("XIGF"), 16},
    {FourCC("XKSG"), 25}, {FourCC("XLCE"), 11}, {FourCC("XLTE"), 2}, {FourCC("XMBG"), 13}, {FourCC("XMYE"), 7}, {FourCC("XMNE"), 1},
    {FourCC("XMOH"), 18}, {FourCC("XNTK"), 19}, {FourCC("XPHF"), 24}, {FourCC("XPBI"), 23}, {FourCC("XPUJ"), 152}, {FourCC("LTYE"), 97},
    {FourCC("XPGL"), 317}, {FourCC("XOQE"), 12}, {FourCC("XPSJ"), 86}, {FourCC("XOTE"), 29}, {FourCC("XNEE"), 13}, {FourCC("XRTE"), 4},
    {FourCC("XSBE"), 15}, {FourCC("XSDG"), 20}, {FourCC("XSEE"), 26}, {FourCC("XSIJ"), 104}, {FourCC("XSME"), 5}, {FourCC("XSQE"), 16},
    {FourCC("XSSE"), 5}, {FourCC("XSUE"), 15}, {FourCC("XSFE"), 10}, {FourCC("XSJE"), 0}, {FourCC("XSNE"), 2}, {FourCC("XSZI"), 16},
    {FourCC("XTGE"), 17}, {FourCC("XTYG"), 112}, {FourCC("XTSE"), 13}, {FourCC("XTUF"), 7}, {FourCC("XUSE"), 7}, {FourCC("XUEK"), 30},
    {FourCC("XUUG"), 24}, {FourCC("XWQJ"), 24}, {FourCC("XCFH"), 81}, {FourCC("XZCE"), 15}, {FourCC("XZDE"), 22}, {FourCC("XZEE"), 4},
    {FourCC("XZFE"), 2}, {FourCC("XZGG"), 80}, {FourCC("XZHE"), 2}, {FourCC("XZIE"), 16}, {FourCC("XZKE"), 5}, {FourCC("XZME"), 9},
    {FourCC("XZNE"), 10}, {FourCC("XZOE"), 18}, {FourCC("XZSE"), 26}, {FourCC("XDWF"), 19}, {FourCC("XRSF"), 3}, {FourCC("XMME"), 36},
    {FourCC("XXSF"), 4}, {FourCC("XXCG"), 24}, {FourCC("XXUG"), 29}, {FourCC("XMHE"), 4}, {FourCC("XRBE"), 2}, {FourCC("XMFJ"), 369},
    {FourCC("XBGL"), 69}, {FourCC("XZRF"), 6}, {FourCC("XIOF"), 21}, {FourCC("XVJG"), 16}, {FourCC("XMVG"), 43}, {FourCC("XPKQ"), 68},
    {FourCC("XSOK"), 28}, {FourCC("XDFO"), 20}, {FourCC("XBCE"), 1}, {FourCC("XACE"), 11}, {FourCC("XRNE"), 28}, {FourCC("XATE"), 79},
    {FourCC("XIME"), 14}, {FourCC("XPDE"), 10}, {FourCC("XVSE"), 8}, {FourCC("XBEE"), 6}, {FourCC("XGQE"), 18}, {FourCC("XADE"), 3},
    {FourCC("XTFE"), 110}, {FourCC("XOUE"), 8}, {FourCC("XBLF"), 1}, {FourCC("XTTE"), 13}, {FourCC("XTNE"), 3}, {FourCC("XQEE"), 2},
    {FourCC("XQDE"), 6},
};
inline constexpr std::size_t kListedCount = std::size(kListedTables);
static_assert(kListedCount == 121);

// Requested without a list, after the listed ones.
inline constexpr std::uint32_t kListFreeTables[] = {
    0x4C544101, 0x4C544201, 0x4C544301, 0x4C544401,
    0x4C474102, 0x4C474202, 0x4C474302, 0x4C474402, 0x4C474502, 0x4C474602,
    0x4C474702, 0x4C474802, 0x4C474902, 0x4C474A02, 0x4C474B02, 0x4C474C02,
    0x51534101, 0x51534301, 0x51534201,
    0x4C4F4101,
};
// The second pass asks for these once more at its end.
inline constexpr std::uint32_t kSecondPassRepeats[] = {
    0x4C544101, 0x4C544201, 0x4C544301, 0x4C544401, 0x51534101, 0x51534301, 0x51534201,
};

// Names looked up through the registration record for the named tables.
inline constexpr std::uint32_t kNameATPX = 0x41545058;
inline constexpr std::uint32_t kNameQLY = 0x00594C51;
inline constexpr std::uint32_t kNameXPDF = 0x46445058;

inline constexpr std::size_t kTableCount = kListedCount + std::size(kListFreeTables);

// Index of a listed or list-free table's variable (kTableCount when unknown).
constexpr std::size_t IndexOf(std::uint32_t code) {
  for (std::size_t i = 0; i < kListedCount; ++i) {
    if (kListedTables[i].code == code) return i;
  }
  for (std::size_t i = 0; i < std::size(kListFreeTables); ++i) {
    if (kListFreeTables[i] == code) return kListedCount + i;
  }
  return kTableCount;
}

std::array<xtapi::XTTable, kTableCount>& Variables();

// The bound table of a code, null until the host filled it.
template <std::uint32_t Code>
xtapi::XTTable Table() {
  constexpr std::size_t index = IndexOf(Code);
  static_assert(index < kTableCount, "not a table the plug-in binds");
  return Variables()[index];
}

// The three named tables, in look-up order.
std::array<xtapi::XTTable, 3>& NamedTables();

// Forgets every bound table, as unloading the library does. A plug-in that
// is linked into its host instead of loaded by it calls this when that host
// goes, so nothing calls into a host that is gone.
void Unbind();

// A binding pass: true when the interface level matches and every request
// succeeded. The first pass also binds the named tables.
bool BindFirstPass(const xtapi::XTRegistrationRec& record);
bool BindSecondPass(const xtapi::XTRegistrationRec& record);

}  // namespace host_tables
