// The host's registration record, kept from RegisterDurno until unload; every
// later callback registration goes through it.
#pragma once

#include <cstdint>

#include "XTension/HostApi.h"

void KeepRegistrationRecord(const xtapi::XTRegistrationRec* record);
const xtapi::XTRegistrationRec* RegistrationRecord();

// Registers a callback through word 2 of the record (kind 5, flags 0).
XTStatus RegisterCallBack(std::uint32_t code, xtapi::XTCallbackHandler handler, std::uint32_t priority);

// The fifteen callback codes the host assigns at activation, #0 to #14.
inline constexpr int kCustomCodeCount = 15;
// Code #n; before the host assigns them, #0 is 0 and #1..#14 are 1..5, 7..14, 6.
std::uint32_t CustomCode(int n);
std::uint32_t* CustomCodeVariable(int n);
