// Box records as a plug-in uses them: fields at their offsets, changes
// written back (and refused by locks or bad bounds), shapes as values that
// are disposed of exactly once, the eight box queries, type codes and layers.
#include "xtapi/box_records.h"

#include <cstring>

#include "geometry_fixture.h"
#include "xtapi/boxes.h"

namespace {

using host_geometry::GeometryTest;
using namespace xthost::model;
using xtapi::XTBoxRecord;

// Reads a field by byte offset with memcpy rather than through a cast pointer, because offsets
// such as 0x2A are not aligned for a 32-bit read; copying the bytes works at any offset.
template <typename T>
T At(const XTBoxRecord* record, std::size_t offset) {
  T value;
  std::memcpy(&value, reinterpret_cast<const std::uint8_t*>(record) + offset, sizeof value);
  return value;
}

class BoxRecords : public GeometryTest {
 protected:
  // A failed lock is reported with the box id but does not stop the test, so callers get nullptr
  // back and must check it before use.
  XTBoxRecord* Lock(std::int32_t box) {
    XTBoxRecord* record = nullptr;
    EXPECT_EQ(Entry<xtapi::xbgl::LockBoxRecord>()(0, box, 1, &record), 0) << box;
    return record;
  }
  xtapi::XTStatus Write(XTBoxRecord* record, std::int32_t* violation) {
    return Entry<xtapi::xbgl::WriteBoxRecord>()(record, violation);
  }
  void Unlock(XTBoxRecord* record) { EXPECT_EQ(Entry<xtapi::xbgl::UnlockBoxRecord>()(record, 0), 0); }
  // Reads the item straight from the front document's project, so writes through a record can be
  // checked against the model after unlock.
  Item& ItemOf(std::int32_t id) { return host.State().documents.Front()->project.items.at(id); }
};

TEST_F(BoxRecords, FieldsStandAtTheirOffsetsAndChangesAreWrittenBack) {
  OpenSample();
  // The record is filled from the item when it is locked, so this width set beforehand is what
  // shows up at offset 0x32 below.
  ItemOf(26).frameWidth = FixedFromInt(1);
  XTBoxRecord* const record = Lock(26);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(At<std::int32_t>(record, 0x2A), FixedFromInt(4));  // the sample's text inset
  EXPECT_EQ(At<std::int32_t>(record, 0x32), FixedFromInt(1));
  EXPECT_EQ(At<std::int32_t>(record, 0x92), FixedFromInt(420));
  EXPECT_EQ(At<std::int32_t>(record, 0x96), FixedFromInt(700));
  EXPECT_EQ(At<std::int32_t>(record, 0x9A), FixedFromInt(560));
  EXPECT_EQ(At<std::int32_t>(record, 0x9E), FixedFromInt(1100));
  EXPECT_EQ(record->shapeCode, xtapi::kShapeRectangle);
  EXPECT_EQ(record->typeCode, xtapi::kBoxTypeText);
  EXPECT_EQ(record->itemKind, xtapi::TypeCode("TEXT"));
  EXPECT_EQ(record->onMasterPage, 0);

  // The values a working box is made with.
  record->suppressOutput = 1;
  record->textInset = FixedFromInt(4);
  record->frameWidth = FixedFromInt(1);
  record->runaround = 6;
  record->verticalAlign = 0;
  record->bottom = FixedFromInt(600);
  // Starting at -1 shows that Write really stores the violation code, here 0, and does not leave
  // the slot untouched.
  std::int32_t violation = -1;
  EXPECT_EQ(Write(record, &violation), 0);
  EXPECT_EQ(violation, 0);
  Unlock(record);
  // Checked after Unlock, where the written fields are seen on the item.
  EXPECT_EQ(ItemOf(26).bounds.bottom, FixedFromInt(600));
  EXPECT_EQ(ItemOf(26).runaround, 6);
  EXPECT_TRUE(ItemOf(26).suppressOutput);
  EXPECT_TRUE(host.State().documents.Front()->changed);
  // Unlocking lets go of the record and the shape it held, so no records and no shapes are left
  // over.
  EXPECT_TRUE(host.State().boxRecords.empty());
  EXPECT_EQ(host.State().objects.shapes.Count(), 0u);
  // The journal keeps one line per write-back: item id, mode, status and violation code.
  EXPECT_EQ(host.GetJournal().Details("write-box-record"),
            (std::vector<std::string>{"26 mode=0 result=0 violation=0"}));

  // Item 104 lies on a master page, so it names no master item of its own.
  XTBoxRecord* const master = Lock(104);
  EXPECT_EQ(master->onMasterPage, 1);
  EXPECT_EQ(master->masterItem, 0);
  Unlock(master);
  // Item 24 is a copy of a master item and its record names that item, 104.
  XTBoxRecord* const copy = Lock(24);
  EXPECT_EQ(copy->masterItem, 104);
  Unlock(copy);
  // The record was already unlocked, so a second unlock of the same pointer is refused; its fields
  // must not be read after this point.
  EXPECT_EQ(Entry<xtapi::xbgl::UnlockBoxRecord>()(copy, 0), xtapi::kParamError);
}

TEST_F(BoxRecords, LocksAndBadBoundsRefuseAWriteBackAndChangeNothing) {
  OpenSample();
  // Both locks are set on the item, so every record locked in the loop starts with them until a
  // case overwrites the constraints.
  ItemOf(14).constraints = xtapi::kLockPosition | xtapi::kLockSize;
  struct Case {
    std::uint32_t constraints;
    Fixed top, left, bottom, right;
    xtapi::XTStatus status;
    std::int32_t violation;
  };
  // Fixed is 16.16, so t + 1 is one raw unit, a 65536th of a point. In the second case top and
  // bottom both move by one unit: the height stays and only the position changes, which gives a
  // position violation. In the first case the bottom grows by 18 points, which is a size
  // violation.
  const Fixed t = FixedFromInt(700), l = FixedFromInt(72), b = FixedFromInt(740), r = FixedFromInt(540);
  const Case cases[] = {
      {3, t, l, b + FixedFromInt(18), r, xtapi::kConstraintViolation, xtapi::kViolationSize},
      {3, t + 1, l, b + 1, r, xtapi::kConstraintViolation, xtapi::kViolationPosition},
      {xtapi::kLockPosition, t, l, b, r + FixedFromInt(18), 0, 0},  // only the size changes
      {0, t, l, t - 1, r, xtapi::kParamError, 0},                   // bottom above top
      {0, t, l, b, l - 1, xtapi::kParamError, 0},
      {0, t + 2, l, b, r, 0, 0},  // the lock was cleared in the record
  };
  for (const Case& c : cases) {
    // A copy taken before each attempt, so a refused write can be shown to leave the item exactly
    // as it was.
    const Item before = ItemOf(14);
    XTBoxRecord* const record = Lock(14);
    record->constraints = c.constraints;
    record->top = c.top;
    record->left = c.left;
    record->bottom = c.bottom;
    record->right = c.right;
    std::int32_t violation = -1;
    EXPECT_EQ(Write(record, &violation), c.status);
    EXPECT_EQ(violation, c.violation);
    Unlock(record);
    // Only refused writes are compared: accepted cases change the item, and the next case starts
    // from that changed item.
    if (c.status != 0) {
      EXPECT_EQ(ItemOf(14), before);
    }
  }
  // The last case cleared the constraints in the record and moved top by two units. Its write went
  // through, so both show on the item.
  EXPECT_EQ(ItemOf(14).bounds.top, t + 2);
  EXPECT_EQ(ItemOf(14).constraints, 0u);

  XTBoxRecord* const record = Lock(14);
  // The scripted list holds one result, so only the next write fails. It still sets the violation
  // to 0, and the write after it runs normally.
  host.GetFaults().scriptedResults["write-box-record"] = {xtapi::kNotAvailable};
  std::int32_t violation = -1;
  EXPECT_EQ(Write(record, &violation), xtapi::kNotAvailable);
  EXPECT_EQ(violation, 0);
  // With the scripted failure used up, this write is refused only because masterItem names a box
  // that is not on a master page.
  record->masterItem = 14;  // not an item of a master page
  EXPECT_EQ(Write(record, &violation), xtapi::kParamError);
  Unlock(record);
}

TEST_F(BoxRecords, ShapesAreValuesDisposedOfOnce) {
  OpenSample("two-layouts.qxp");
  // Item 21 is a spline picture box.
  const Item spline = ItemOf(21);
  // The shape handed back is a value of its own: it outlives the edits below and is disposed of by
  // the test at the end.
  std::uint32_t saved = 0;
  ASSERT_EQ(Entry<xtapi::xbgl::GetBoxShape>()(21, &saved), 0);
  std::uint8_t code = 0;
  std::int32_t count = 0;
  xtapi::XTShapePoint points[8] = {};
  // Room is given for 8 points, and count reports the 4 the spline has.
  ASSERT_EQ(Entry<xtapi::xbgl::GetShapeInfo>()(saved, &code, points, 8, &count), 0);
  EXPECT_EQ(code, xtapi::kShapeSpline);
  ASSERT_EQ(count, 4);
  EXPECT_EQ(points[0].h, FixedFromInt(320));
  EXPECT_EQ(points[0].v, FixedFromInt(420));

  // A five-point rectangle for the spline; the record takes its bounds.
  const xtapi::XTShapePoint rectangle[] = {{FixedFromInt(11), FixedFromInt(21)},
                                           {FixedFromInt(11), FixedFromInt(101)},
                                           {FixedFromInt(61), FixedFromInt(101)},
                                           {FixedFromInt(61), FixedFromInt(21)},
                                           {FixedFromInt(11), FixedFromInt(21)}};
  std::uint32_t polygon = 0;
  // The outline repeats its first point at the end, so five points make a closed rectangle.
  ASSERT_EQ(Entry<xtapi::xbgl::NewPolygonShape>()(rectangle, 5, &polygon), 0);
  XTBoxRecord* record = Lock(21);
  // Setting the shape also replaces the record's bounds with the outline's extent, so 0x96 and
  // 0x9A now read 21 and 61.
  ASSERT_EQ(Entry<xtapi::xbgl::SetRecordShape>()(record, polygon), 0);
  EXPECT_EQ(record->shapeCode, xtapi::kShapePolygon);
  EXPECT_EQ(At<std::int32_t>(record, 0x96), FixedFromInt(21));
  EXPECT_EQ(At<std::int32_t>(record, 0x9A), FixedFromInt(61));
  std::int32_t violation = 0;
  ASSERT_EQ(Write(record, &violation), 0);
  Unlock(record);
  // The polygon is disposed of only after the write and unlock. The item keeps its five points, so
  // the write took its own copy of them.
  EXPECT_EQ(Entry<xtapi::xbgl::DisposeShape>()(polygon), 0);
  EXPECT_EQ(ItemOf(21).shape, Shape::Polygon);
  EXPECT_EQ(ItemOf(21).points.size(), 5u);
  EXPECT_EQ(ItemOf(21).bounds, (Bounds{FixedFromInt(11), FixedFromInt(21), FixedFromInt(61), FixedFromInt(101)}));

  // And back to the spline, value-equal.
  record = Lock(21);
  // The record's own shape handle is owned by the record: disposing of it is refused now, and
  // again after unlock, once it has gone with the record.
  const std::uint32_t own = record->shape;
  EXPECT_EQ(Entry<xtapi::xbgl::DisposeShape>()(own), xtapi::kParamError);  // the record's own shape
  ASSERT_EQ(Entry<xtapi::xbgl::SetRecordShape>()(record, saved), 0);
  ASSERT_EQ(Write(record, &violation), 0);
  Unlock(record);
  // The first dispose of the saved shape succeeds and the second is refused. The journal below
  // lists each attempt in order, with refusals marked.
  EXPECT_EQ(Entry<xtapi::xbgl::DisposeShape>()(saved), 0);
  EXPECT_EQ(Entry<xtapi::xbgl::DisposeShape>()(saved), xtapi::kParamError);
  EXPECT_EQ(Entry<xtapi::xbgl::DisposeShape>()(own), xtapi::kParamError);  // gone with its record
  // After the round trip through a polygon, the item compares equal to the original spline.
  EXPECT_EQ(ItemOf(21), spline);
  EXPECT_EQ(host.State().objects.shapes.Count(), 0u);
  EXPECT_EQ(host.GetJournal().Details("dispose-shape"),
            (std::vector<std::string>{std::to_string(polygon), std::to_string(own) + " refused", std::to_string(saved),
                                      std::to_string(saved) + " refused", std::to_string(own) + " refused"}));

  // Outlines need three points; a simple shape no points.
  EXPECT_EQ(Entry<xtapi::xbgl::NewPolygonShape>()(rectangle, 2, &polygon), xtapi::kParamError);
  // An oval has no points, so switching it to a spline, which needs points, is refused, and so is
  // an unknown shape code. A rectangle needs no points and is accepted.
  record = Lock(2);  // an oval
  record->shapeCode = xtapi::kShapeSpline;
  EXPECT_EQ(Write(record, &violation), xtapi::kParamError);
  record->shapeCode = 13;
  EXPECT_EQ(Write(record, &violation), xtapi::kParamError);
  record->shapeCode = xtapi::kShapeRectangle;
  EXPECT_EQ(Write(record, &violation), 0);
  Unlock(record);
  EXPECT_EQ(ItemOf(2).shape, Shape::Rectangle);
}

TEST_F(BoxRecords, TheEightQueriesTypeCodesAndLayers) {
  OpenSample("two-layouts.qxp");
  // Bits in query order: text, picture, line, group, no content, master
  // page, text flows on, anchored.
  const std::pair<std::int32_t, std::uint32_t> cases[] = {{1, 0b01000001},   {4, 0b00000001}, {2, 0b00000010},
                                                          {7, 0b00000100},   {9, 0b00001000}, {8, 0b00010000},
                                                          {100, 0b00100001}, {6, 0b10000001}, {999, 0}};
  // The queries after the text query sit at consecutive indices from IsPictureBox::kIndex. The
  // table is built for selectors 1..17 so that all of them are bound.
  const xtapi::XTTable table = [&] {
    std::vector<std::uint32_t> list = {xtapi::kSelectorListHeader};
    for (std::uint32_t k = 1; k <= 17; ++k) list.push_back(k);
    return host.Tables().Build(xtapi::xbgl::kCode, list.data(), static_cast<std::uint32_t>(list.size()));
  }();
  for (const auto& [box, bits] : cases) {
    // The text query comes from another table and fills bit 0. Queries 1..7 fill bits 1..7. For
    // example, box 100 gives 0b00100001: a text box on a master page.
    std::uint32_t answers = Entry<xtapi::xbyl::IsTextBox>()(box);
    for (int query = 1; query < 8; ++query) {
      const auto entry =
          xtapi::TableEntry<std::uint8_t (*)(std::int32_t)>(table, xtapi::xbgl::IsPictureBox::kIndex + query - 1);
      answers |= static_cast<std::uint32_t>(entry(box)) << query;
    }
    EXPECT_EQ(answers, bits) << box;
    // IsMasterItem must agree with bit 5, the master-page query. Box 999 gives 0 on every query.
    EXPECT_EQ(Entry<xtapi::xbgl::IsMasterItem>()(box, 0), (bits >> 5) & 1) << box;
  }
  std::int16_t code = 0;
  for (const auto& [box, type] : std::vector<std::pair<std::int32_t, std::int16_t>>{{1, xtapi::kBoxTypeText},
                                                                                    {2, xtapi::kBoxTypePicture},
                                                                                    {7, xtapi::kBoxTypeLine},
                                                                                    {8, xtapi::kBoxTypeEmpty},
                                                                                    {9, xtapi::kBoxTypeGroup}}) {
    ASSERT_EQ(Entry<xtapi::xbgl::GetBoxTypeCode>()(box, &code), 0);
    EXPECT_EQ(code, type) << box;
  }
  EXPECT_EQ(Entry<xtapi::xbgl::GetBoxTypeCode>()(999, &code), xtapi::kParamError);

  // Item 2 is on the second layer, "Notes".
  std::int32_t layer = 0;
  ASSERT_EQ(Entry<xtapi::xbgl::GetBoxLayerId>()(2, &layer), 0);
  // Layer ids count from 1, so layer 2 is layers[1], the one hidden below.
  EXPECT_EQ(layer, 2);
  std::uint32_t name = 0;
  ASSERT_EQ(Entry<xtapi::xbgl::GetLayerName>()(layer, &name), 0);
  EXPECT_EQ(*host.State().objects.strings.Find(name), u"Notes");
  EXPECT_EQ(Entry<xtapi::xbgl::GetLayerName>()(3, &name), xtapi::kParamError);
  // Starting at 9 shows that the call stores 1 or 0 and does not leave the value unwritten.
  std::uint8_t visible = 9;
  ASSERT_EQ(Entry<xtapi::xbgl::IsBoxOnVisibleLayer>()(2, &visible), 0);
  EXPECT_EQ(visible, 1);
  host.State().documents.Front()->project.layouts[0].layers[1].visible = false;
  ASSERT_EQ(Entry<xtapi::xbgl::IsBoxOnVisibleLayer>()(2, &visible), 0);
  EXPECT_EQ(visible, 0);
}

}  // namespace
