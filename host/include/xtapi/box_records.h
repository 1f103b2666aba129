// Box record table: a box's record (geometry, shape, frame and text
// settings, master-page state), locked as a copy, changed by the plug-in and
// written back; shapes as values; the yes-or-no box queries, the box type
// code and layers. Bounds and shape points are 16.16 points on the spread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "xtapi/entry.h"

namespace xtapi {

#pragma pack(push, 1)
// A point of a shape: vertical, then horizontal.
struct XTShapePoint {
  std::int32_t v;
  std::int32_t h;
};

struct XTBoxRecord {
  std::int32_t box;           // 0x00: the box
  std::uint32_t itemKind;     // 0x04: "TEXT", "PICT", "LINE", "NONE" or "GGRP" (xtapi::TypeCode)
  std::int16_t typeCode;      // 0x08: see kBoxType*
  std::uint8_t onMasterPage;  // 0x0A: 1 for an item of a master page
  std::uint8_t autotext;      // 0x0B: 1 for a master page's automatic text box
  std::int32_t masterItem;    // 0x0C: the master item the box was derived from, 0 for none
  std::int32_t layer;         // 0x10: its layer id
  std::int32_t angle;         // 0x14: degrees, counter-clockwise
  std::uint8_t reserved18[0x12];
  std::int32_t textInset;  // 0x2A
  std::uint16_t reserved2E;
  std::int16_t verticalAlign;  // 0x30: 0 top, 1 centre, 2 bottom, 3 justified
  std::int32_t frameWidth;     // 0x32
  std::uint32_t reserved36;
  std::int16_t runaround;     // 0x3A
  std::uint32_t constraints;  // 0x3C: locks that refuse a write-back (kLock*)
  std::uint8_t reserved40[0x26];
  std::uint8_t suppressOutput;  // 0x66
  std::uint8_t reserved67;
  std::uint8_t shapeCode;  // 0x68: see kShape*
  std::uint8_t reserved69[3];
  std::uint32_t shape;  // 0x6C: the record's own shape (see SetRecordShape); the record disposes of it
  std::uint8_t reserved70[0x22];
  std::int32_t top;     // 0x92
  std::int32_t left;    // 0x96
  std::int32_t bottom;  // 0x9A
  std::int32_t right;   // 0x9E
  std::uint8_t reservedA2[0x1E];
};
#pragma pack(pop)
static_assert(offsetof(XTBoxRecord, textInset) == 0x2A);
static_assert(offsetof(XTBoxRecord, verticalAlign) == 0x30);
static_assert(offsetof(XTBoxRecord, frameWidth) == 0x32);
static_assert(offsetof(XTBoxRecord, runaround) == 0x3A);
static_assert(offsetof(XTBoxRecord, constraints) == 0x3C);
static_assert(offsetof(XTBoxRecord, suppressOutput) == 0x66);
static_assert(offsetof(XTBoxRecord, shapeCode) == 0x68);
static_assert(offsetof(XTBoxRecord, shape) == 0x6C);
static_assert(offsetof(XTBoxRecord, top) == 0x92 && offsetof(XTBoxRecord, right) == 0x9E);
static_assert(sizeof(XTBoxRecord) == 0xC0);

// Shape codes: 3 a line; 5 a rectangle; 6 to 8 rectangles with rounded,
// concave and bevelled corners; 9 an oval; 10 to 12 shapes drawn by their
// outline: polygons, splines and free shapes.
inline constexpr std::uint8_t kShapeLine = 3;
inline constexpr std::uint8_t kShapeRectangle = 5;
inline constexpr std::uint8_t kShapeRounded = 6;
inline constexpr std::uint8_t kShapeConcave = 7;
inline constexpr std::uint8_t kShapeBevelled = 8;
inline constexpr std::uint8_t kShapeOval = 9;
inline constexpr std::uint8_t kShapePolygon = 10;
inline constexpr std::uint8_t kShapeSpline = 11;
inline constexpr std::uint8_t kShapeFreehand = 12;

// Box type codes.
inline constexpr std::int16_t kBoxTypeGroup = 2;
inline constexpr std::int16_t kBoxTypeText = 5;
inline constexpr std::int16_t kBoxTypePicture = 6;
inline constexpr std::int16_t kBoxTypeEmpty = 7;
inline constexpr std::int16_t kBoxTypeLine = 8;

// Locks of XTBoxRecord::constraints, and the violation codes of a write-back
// they refuse.
inline constexpr std::uint32_t kLockPosition = 0x1;
inline constexpr std::uint32_t kLockSize = 0x2;
inline constexpr std::int32_t kViolationPosition = 1;
inline constexpr std::int32_t kViolationSize = 2;
// What a write-back that a lock refused answers.
inline constexpr XTStatus kConstraintViolation = -10001;

namespace xbgl {
inline constexpr std::uint32_t kCode = FourCC("XBGL");
// A copy of the box's record, valid until it is unlocked.
using LockBoxRecord =
    Entry<kCode, 1, XTStatus (*)(std::int32_t zero, std::int32_t box, std::int32_t one, XTBoxRecord** record)>;
using UnlockBoxRecord = Entry<kCode, 2, XTStatus (*)(XTBoxRecord* record, std::int32_t zero)>;
// Gives the box what its record says. A lock of the box that the record
// keeps refuses a change of its position or size: *violation names the lock
// and nothing is written (a record that lifts or sets a lock may move the
// box).
// Bounds whose bottom or right lie before top or left are refused with
// *violation 0. A shape drawn by its outline gives the box the bounds of
// its outline.
using WriteBoxRecord = Entry<kCode, 3, XTStatus (*)(XTBoxRecord* record, std::int32_t* violation)>;
// Shapes are values: each call that makes one hands out a new shape the
// caller disposes of once.
using GetBoxShape = Entry<kCode, 4, XTStatus (*)(std::int32_t box, std::uint32_t* shape)>;
// Copies the shape's value into the record (its code, and for outlines its
// bounds); the caller keeps its shape.
using SetRecordShape = Entry<kCode, 5, XTStatus (*)(XTBoxRecord* record, std::uint32_t shape)>;
using NewPolygonShape =
    Entry<kCode, 6, XTStatus (*)(const XTShapePoint* points, std::int32_t count, std::uint32_t* shape)>;
// kParamError for a value that is no shape (also one disposed of before).
using DisposeShape = Entry<kCode, 7, XTStatus (*)(std::uint32_t shape)>;
// A shape's code and its outline (*count points, up to `capacity` copied).
using GetShapeInfo = Entry<kCode, 8,
                           XTStatus (*)(std::uint32_t shape, std::uint8_t* code, XTShapePoint* points,
                                        std::int32_t capacity, std::int32_t* count)>;
using GetBoxTypeCode = Entry<kCode, 9, XTStatus (*)(std::int32_t box, std::int16_t* code)>;
// Seven yes-or-no box queries, in this order after the text-box query of
// the box table (xbyl::IsTextBox), which makes eight; each answers 1 or 0 (0
// for a box the front document lacks).
using IsPictureBox = Entry<kCode, 10, std::uint8_t (*)(std::int32_t box)>;
using IsLine = Entry<kCode, 11, std::uint8_t (*)(std::int32_t box)>;
using IsGroup = Entry<kCode, 12, std::uint8_t (*)(std::int32_t box)>;
using IsContentless = Entry<kCode, 13, std::uint8_t (*)(std::int32_t box)>;
using IsOnMasterPage = Entry<kCode, 14, std::uint8_t (*)(std::int32_t box)>;
// The box's text flows on into a next box of its chain.
using FlowsOn = Entry<kCode, 15, std::uint8_t (*)(std::int32_t box)>;
// The item stands in a story's text.
using IsAnchored = Entry<kCode, 16, std::uint8_t (*)(std::int32_t box)>;
// The host's master-item test: the item belongs to a master page.
using IsMasterItem = Entry<kCode, 17, std::uint8_t (*)(std::int32_t box, std::int32_t zero)>;
// Layers of the current layout by id (1 for its first layer).
using GetBoxLayerId = Entry<kCode, 18, XTStatus (*)(std::int32_t box, std::int32_t* layer)>;
// The layer's name as a new host string.
using GetLayerName = Entry<kCode, 19, XTStatus (*)(std::int32_t layer, std::uint32_t* name)>;
using IsBoxOnVisibleLayer = Entry<kCode, 20, XTStatus (*)(std::int32_t box, std::uint8_t* visible)>;
// The record of a box still to be made (box 0), released with
// UnlockBoxRecord: class and kind kNewTextBoxClass and kNewTextBoxKind give a
// rectangular text box; any other pair is kParamError.
using NewBoxRecord = Entry<kCode, 22, XTStatus (*)(std::int32_t recordClass, std::int32_t kind, XTBoxRecord** record)>;
inline constexpr std::int32_t kNewTextBoxClass = 3;
inline constexpr std::int32_t kNewTextBoxKind = 5;
// Takes a new record's bounds as measured on page `page` (the page number
// the view shows) and gives them in the coordinates of that page's spread,
// where the box will stand.
using ConvertBoundsForPage = Entry<kCode, 23, XTStatus (*)(std::int32_t view, std::int16_t page, XTBoxRecord* record)>;
// Makes the box a new record describes, a text box with a new empty story, on
// the spread its bounds were converted for (the first of the view's spreads
// when they were not); *box is its id, which the record then names.
using CreateBoxFromRecord = Entry<kCode, 24, XTStatus (*)(std::int32_t docRef, XTBoxRecord* record, std::int32_t* box)>;
// Deletes an item of the front document with everything it holds (the
// members of a group, the items anchored in a story no other box shows);
// `flags` must be kDeleteItemFlags.
using DeleteBox = Entry<kCode, 25, XTStatus (*)(std::int32_t box, std::int32_t flags)>;
inline constexpr std::int32_t kDeleteItemFlags = 1;
// The members of a group of the front document, in order, as a new handle
// of 4-byte item ids that the caller disposes of, and their count.
using GetGroupMembers = Entry<kCode, 26, XTStatus (*)(std::int32_t group, std::uint32_t* handle, std::int32_t* count)>;
}  // namespace xbgl

}  // namespace xtapi
