// The bounds of a box and of its page, and the temporary replacement that
// lets a box take other bounds while translated text is written into it:
// simple shapes take the bounds directly, shapes drawn by their outline
// become a five-point rectangle for that time and get their shape back
// afterwards. Bounds are handed on as c1 (left), c2 (top), c3 (right), c4
// (bottom) in 16.16 points, for a box and for a page alike.
#pragma once

#include <cstdint>

// A shape the host handed out, disposed of exactly once.
class HostShape {
 public:
  HostShape() = default;
  explicit HostShape(std::uint32_t shape) : shape_(shape) {}
  ~HostShape() { Reset(); }
  HostShape(HostShape&& other) noexcept : shape_(other.Release()) {}
  HostShape& operator=(HostShape&& other) noexcept;
  HostShape(const HostShape&) = delete;
  HostShape& operator=(const HostShape&) = delete;

  std::uint32_t Get() const { return shape_; }
  std::uint32_t Release();
  // Disposes of the shape held, and holds `shape` instead.
  void Reset(std::uint32_t shape = 0);

 private:
  std::uint32_t shape_ = 0;
};

// 12 when the box is 0 or its record cannot be had; else the status of
// releasing the record.
std::int32_t GetBoxBounds(std::int32_t box, std::int32_t* c1, std::int32_t* c2, std::int32_t* c3, std::int32_t* c4);
// The bounds of the page that holds the box (from its spread's page table);
// 12 when the box is 0 or its page information, spread or spread record
// cannot be had; else the status of releasing the spread record.
std::int32_t GetPageBounds(std::int32_t box, std::int32_t* c1, std::int32_t* c2, std::int32_t* c3, std::int32_t* c4);

inline constexpr int kWorkaroundDone = 0;
inline constexpr int kWorkaroundWriteFailed = 1;
inline constexpr int kWorkaroundNothingDone = 12;

// Gives the box the bounds (first call) and back (restore). The first call
// saves the record's lock field (cleared meanwhile) and, for an outline
// shape, the shape; the restoring call puts them back. kWorkaroundDone, or
// kWorkaroundWriteFailed when the box refused the record (with or without a
// constraint violation), or kWorkaroundNothingDone when there was no box,
// record or suitable box type.
int ApplyComplexShapeWorkaround(std::int32_t box, std::int32_t c1, std::int32_t c2, std::int32_t c3, std::int32_t c4,
                                std::uint32_t* savedField, HostShape* savedShape, bool restore);
