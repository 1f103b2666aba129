// The plug-in interface: what passes between the host and a plug-in.
// Records documented as numbered 32-bit words are structs whose members stand
// in word order (word 0 first); members holding a pointer or a function are
// pointer-sized, plain values stay 32-bit. Both sides include only this folder.
#pragma once

#include <cstdint>

namespace xtapi {

using XTStatus = std::int32_t;
inline constexpr XTStatus kNoError = 0;
// What the plug-in's activation and registration entries answer on failure.
inline constexpr XTStatus kPluginFailure = 0x51000401;
// What the host's stub entries answer: the operation is not offered.
inline constexpr XTStatus kNotAvailable = 0x58544E41;

// ---- four-character codes ----------------------------------------------
// Table and callback-name codes: the 32-bit value whose bytes, most
// significant first, are the four letters (XNDE is 0x584E4445).
constexpr std::uint32_t FourCC(const char (&text)[5]) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(text[0])) << 24) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(text[1])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(text[2])) << 8) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(text[3]));
}
// File type and creator codes ('XPR3', 'KVRX'): four bytes in character order,
// so the value read from memory on this little-endian machine.
constexpr std::uint32_t TypeCode(const char (&text)[5]) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(text[0])) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(text[1])) << 8) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(text[2])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(text[3])) << 24);
}

// ---- callbacks ----------------------------------------------------------
// A callback handler gets the host record (word 0 is the callback code).
using XTCallbackHandler = XTStatus (*)(void* record);

// Fixed callback codes.
inline constexpr std::uint32_t kShutdownCode = 4;
inline constexpr std::uint32_t kAddMenuItemsCode = 6;
inline constexpr std::uint32_t kUpdateMenuItemsCode = 7;
inline constexpr std::uint32_t kIdleCode = 10;
inline constexpr std::uint32_t kMenuCommandCode = 0x26a;
inline constexpr std::uint32_t kCode0x86 = 0x86;
inline constexpr std::uint32_t kPdfOutputCode = 0x2a9;
inline constexpr std::uint32_t kBoxMapCode = 0x1f5;
inline constexpr std::uint32_t kAutoTextBoxCode = 0x6a;

// The second argument of every registration.
inline constexpr std::uint32_t kCallbackKind = 5;
inline constexpr std::uint32_t kDefaultPriority = 200;

// ---- records the host hands to the plug-in ------------------------------
using XTRegisterFn = XTStatus (*)(XTCallbackHandler handler, std::uint32_t kind, std::uint32_t priority,
                                  std::uint32_t flags);

struct XTActivationRec {
  std::uint32_t code;                    // word 0
  std::uint32_t reserved1;               // word 1
  const void* activationBlock;           // word 2: the host's 536-byte block
  std::uint32_t reserved3;               // word 3
  std::uint32_t reserved4;               // word 4
  std::uint32_t reserved5;               // word 5
  XTRegisterFn registerRegistration;     // word 6
  XTRegisterFn registerCodeRequest;      // word 7
  XTStatus (*announce)(std::uint32_t value);  // word 8
};
inline constexpr std::uint32_t kActivationBlockSize = 536;

struct XTCodeRequestRec {
  std::uint32_t code;        // word 0
  std::uint32_t reserved1;   // word 1
  XTStatus (*requestCode)(std::uint32_t count, std::uint32_t* code);  // word 2
};

// The interface level a host offers; the plug-in checks it before binding.
struct XTInterfaceLevel {
  std::uint32_t major;
  std::uint32_t minor;
  std::uint32_t build;
};
inline constexpr XTInterfaceLevel kInterfaceLevel{11, 325, 0x40E50000};

// A function table: entry k serves word k of the selector list (entry 0 is
// the list header). Entries are cast to their typed form (see tables.h).
using XTFunc = void (*)();
using XTTable = const XTFunc*;
inline constexpr std::uint32_t kSelectorListHeader = 0x46470000;

struct XTRegistrationRec {
  std::uint32_t code;                        // word 0
  const XTInterfaceLevel* level;             // word 1
  XTStatus (*registerCallback)(std::uint32_t code, XTCallbackHandler handler, std::uint32_t kind,
                               std::uint32_t priority, std::uint32_t flags);         // word 2
  XTStatus (*registerIdentifier)(std::uint32_t zero, std::uint32_t* identifier, std::uint32_t one);  // word 3
  XTStatus (*requestTable)(std::uint32_t tableCode, XTTable* table, const std::uint32_t* selectors,
                           std::uint32_t words);                                     // word 4
  XTStatus (*lookupName)(std::uint32_t name, std::uint32_t* result);                 // word 5
  XTStatus (*lookupTableName)(std::uint32_t name, std::uint32_t* tableCode);         // word 6
  std::uint32_t reserved7;                   // word 7
  std::uint32_t reserved8;                   // word 8
  std::uint32_t reserved9;                   // word 9
  std::uint32_t reserved10;                  // word 10
  std::uint32_t reserved11;                  // word 11
  XTStatus (*showText)(const char16_t* text, std::uint32_t lengthWithTerminator);   // word 12
};

// ---- callback records ---------------------------------------------------
struct XTVoidRec {
  std::uint32_t code;
  std::uint32_t word1;
  std::uint32_t word2;
  std::uint32_t word3;
};

struct XTIdleRec {
  std::uint32_t code;
  std::uint32_t reserved;
};

}  // namespace xtapi
