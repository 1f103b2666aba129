// The host's yes-or-no questions about a box. A host that does not offer a
// question answers no.
#pragma once

#include <cstdint>

// The eight box queries in their order, bit i for the i-th answer: a text
// box, a picture box, a line, a group, a box without content, an item of a
// master page, a text box whose text flows on into a next box, an item
// anchored in text.
std::uint32_t BoxQueryAnswers(std::int32_t box);
inline constexpr std::uint32_t kTextBoxBit = 0x01;

bool HostIsTextBox(std::int32_t box);
bool HostIsGroup(std::int32_t box);
// The item stands on a master page.
bool HostIsOnMasterPage(std::int32_t box);
// The host's master-item test: the item belongs to a master page.
bool HostIsMasterItem(std::int32_t box);
// The box's text flows on into a next box of its chain.
bool HostFlowsOn(std::int32_t box);
