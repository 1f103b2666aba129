/*
 * Reads the bounds of a box and of its page from the host's records, and gives a box temporary
 * bounds and later takes them back. ShapeOf sorts the record's shape code into simple shapes,
 * whose record bounds are set directly, and outline shapes, which get a five-point polygon over
 * the new bounds on the first call and their saved shape on the restoring call. HostShape owns
 * each shape handle so that it is disposed of once. Every change goes back through the locked box
 * record and is traced in the report log.
 */
#include "Mixer/BoxBounds.h"

#include <iomanip>
#include <ostream>

#include "Mixer/BoxRecordLock.h"
#include "QAPI/HostCall.h"
#include "ReportLog.h"
#include "xtapi/box_records.h"
#include "xtapi/filespec.h"
#include "xtapi/pages.h"

namespace {

enum class ShapeKind { None, Simple, Complex };

struct ShapeRow {
  const char* name;  // null: no trace
  ShapeKind kind;
};

ShapeRow ShapeOf(std::uint8_t code) {
  if (code <= 4) return {"INVALID", ShapeKind::None};
  switch (code) {
    case 5:
      // Code 5 is a simple shape but writes no trace line.
      return {nullptr, ShapeKind::Simple};
    case 6:
      return {"Rectangle (convex)", ShapeKind::Simple};
    case 7:
      return {"Rectangle (concave)", ShapeKind::Simple};
    case 8:
      return {"Rectangle (straight)", ShapeKind::Simple};
    case 9:
      return {"Oval", ShapeKind::Simple};
    case 10:
      return {"Orthopolygon", ShapeKind::Complex};
    case 11:
      return {"Spline", ShapeKind::Complex};
    case 12:
      return {"User", ShapeKind::Complex};
    default:
      return {"UNKNOWN", ShapeKind::None};
  }
}

// The record's bounds in the order handed on: second, first, fourth, third.
void Handed(const xtapi::XTBoxRecord& record, std::int32_t* c1, std::int32_t* c2, std::int32_t* c3, std::int32_t* c4) {
  *c1 = record.left;
  *c2 = record.top;
  *c3 = record.right;
  *c4 = record.bottom;
}

void Step(std::ostream& log, const char* step, const char* text) {
  // The step label is right-aligned in 16 columns and the text left-aligned in 64.
  log << std::right << std::setw(16) << step << std::left << std::setw(64) << text << '\n';
}

}  // namespace

HostShape& HostShape::operator=(HostShape&& other) noexcept {
  // A self-move keeps the shape; otherwise the other's handle is taken and the other is left at 0,
  // so its destructor disposes of nothing.
  if (this != &other) Reset(other.Release());
  return *this;
}

std::uint32_t HostShape::Release() {
  const std::uint32_t shape = shape_;
  shape_ = 0;
  return shape;
}

void HostShape::Reset(std::uint32_t shape) {
  // Resetting to the handle already held does not dispose of it; 0 stands for no shape.
  if (shape_ != 0 && shape_ != shape) qapi::HostCall<xtapi::xbgl::DisposeShape>(shape_);
  shape_ = shape;
}

std::int32_t GetBoxBounds(std::int32_t box, std::int32_t* c1, std::int32_t* c2, std::int32_t* c3, std::int32_t* c4) {
  if (box == 0) return xtapi::kNoRecord;
  BoxRecordLock record(box);
  if (!record) return xtapi::kNoRecord;
  Handed(*record.Get(), c1, c2, c3, c4);
  return record.Unlock();
}

std::int32_t GetPageBounds(std::int32_t box, std::int32_t* c1, std::int32_t* c2, std::int32_t* c3, std::int32_t* c4) {
  if (box == 0) return xtapi::kNoRecord;
  SpreadRecordLock spread(box);
  if (!spread) return xtapi::kNoRecord;
  const std::int16_t index = spread.PageIndex();
  // The index must lie within both the spread's page count and the fixed page table, so an index
  // past either one fails with kNoRecord.
  if (index < 0 || index >= spread->pageCount || index >= xtapi::kMaxSpreadPages) return xtapi::kNoRecord;
  const xtapi::XTFixedRect page = spread->pages[index].bounds;
  *c1 = page.left;
  *c2 = page.top;
  *c3 = page.right;
  *c4 = page.bottom;
  return spread.Unlock();
}

int ApplyComplexShapeWorkaround(std::int32_t box, std::int32_t c1, std::int32_t c2, std::int32_t c3, std::int32_t c4,
                                std::uint32_t* savedField, HostShape* savedShape, bool restore) {
  if (box == 0) return kWorkaroundNothingDone;
  BoxRecordLock record(box);
  if (!record) return kWorkaroundNothingDone;
  std::ostream& log = ReportLog();
  const ShapeRow shape = ShapeOf(record->shapeCode);
  // Codes with a null name write no trace line.
  if (shape.name) {
    log << std::left << std::setw(20) << "Box shape type: " << std::setw(8) << " -> " << std::setw(44) << shape.name
        << std::right << std::setw(8) << " <- " << '\n';
  }
  std::int16_t typeCode = 0;
  if (qapi::HostCall<xtapi::xbgl::GetBoxTypeCode>(box, &typeCode) != xtapi::kNoError || typeCode < 5 || typeCode > 11) {
    return kWorkaroundNothingDone;
  }
  if (shape.kind == ShapeKind::Simple) {
    // The first call saves and clears the lock field so that the new bounds can be taken, and the
    // restoring call puts it back; without savedField it is left as it is. Both calls set the
    // bounds, so the restoring call must be given the original ones.
    if (savedField && !restore) {
      *savedField = record->constraints;
      record->constraints = 0;
    } else if (savedField) {
      record->constraints = *savedField;
    }
    record->top = c2;
    record->left = c1;
    record->bottom = c4;
    record->right = c3;
  } else if (shape.kind == ShapeKind::Complex && !restore) {
    Step(log, "ATTENTION - ", "Complex box shape treated with hidden-workaround");
    if (savedField) {
      *savedField = record->constraints;
      record->constraints = 0;
    }
    if (savedShape) {
      std::uint32_t current = 0;
      // Keeps the current shape for the restoring call; if the host call fails, whatever
      // savedShape held before is kept.
      if (qapi::HostCall<xtapi::xbgl::GetBoxShape>(box, &current) == xtapi::kNoError) savedShape->Reset(current);
    }
    constexpr std::int32_t kOne = 0x10000;
    // Each corner of the new bounds is offset by kOne (1.0 in 16.16) in both coordinates, and the
    // first point repeats at the end to close the five-point outline.
    const xtapi::XTShapePoint points[] = {{c2 + kOne, c1 + kOne},
                                          {c2 + kOne, c3 + kOne},
                                          {c4 + kOne, c3 + kOne},
                                          {c4 + kOne, c1 + kOne},
                                          {c2 + kOne, c1 + kOne}};
    std::uint32_t made = 0;
    if (qapi::HostCall<xtapi::xbgl::NewPolygonShape>(points, 5, &made) == xtapi::kNoError) {
      // The new polygon is disposed of when this block ends, after SetRecordShape.
      const HostShape polygon(made);
      qapi::HostCall<xtapi::xbgl::SetRecordShape>(record.Get(), polygon.Get());
    }
    Step(log, "STEP 1/2: ", "Replace with pseudo-rectangular shape (5 points).");
  } else if (shape.kind == ShapeKind::Complex) {
    std::uint32_t current = 0;
    qapi::HostCall<xtapi::xbgl::GetBoxShape>(box, &current);
    // The box's current shape is handed to a HostShape that disposes of it when the block ends,
    // after the saved shape has been set; if the host call fails, current stays 0 and nothing is
    // disposed of.
    const HostShape temporary(current);
    if (savedShape && savedShape->Get() != 0) {
      qapi::HostCall<xtapi::xbgl::SetRecordShape>(record.Get(), savedShape->Get());
    }
    if (savedField) record->constraints = *savedField;
    Step(log, "STEP 2/2: ", "Restore original complex shape.");
  }
  // A shape of kind None reaches this point unchanged and is still written; a constraint violation
  // is only logged and does not change the result.
  std::int32_t violation = 0;
  const xtapi::XTStatus written = record.Write(&violation);
  if (violation != 0) {
    log << std::right << std::setw(16) << "WARNING: "
        << "Constraint violation for box " << box << ":\t" << violation << '\n';
  }
  log.flush();
  record.Unlock();
  // A box that refused its record did not take the bounds, constraint
  // violation or not; the caller must not restore what never changed.
  return written != xtapi::kNoError ? kWorkaroundWriteFailed : kWorkaroundDone;
}
