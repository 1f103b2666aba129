/*
 * Turns a layout's pages into canvas calls. DocumentPages assigns each top-level item (groups
 * opened into their members) to the page that holds its centre, and DrawPage hands each of a
 * page's items to an ItemDrawer, which shifts the item by the page's left edge. Text boxes get
 * their lines from a ChainLines shared by every page of one output, so a chain is laid out once
 * and every box in it finds its lines there. Anchored items are drawn through the same Draw, one
 * level deeper each time.
 */
#include "model/PageDrawing.h"

#include <algorithm>
#include <cmath>

#include "model/Geometry.h"

namespace xthost::model {
namespace {

// A picture box without a frame of its own is outlined this wide, its cross
// this wide in this grey.
constexpr double kPictureOutline = 0.5;
constexpr double kCrossWidth = 0.5;
constexpr double kCrossGray = 0.5;
// A line item without a width of its own.
constexpr double kLineWidth = 1;
// The overflow mark: a square this wide, this far in from the corner.
constexpr double kOverflowMark = 8;
constexpr double kOverflowInset = 1;
// A shadow falls this part of the size right and down, in this grey.
constexpr double kShadowOffset = 0.05;
constexpr double kShadowGray = 0.6;
// Anchored items hold anchored items of their own only this deep.
constexpr int kMaxAnchorDepth = 8;

// Paint's defaults are the gray model at level 0, which the Paint comment makes black.
constexpr Paint kBlack{};

double Points(Fixed value) { return FixedToPoints(value); }

// Only the first value matters for the gray model: 1 is white, so Gray(1) is the white fill under
// the overflow mark.
Paint Gray(double level) {
  Paint paint;
  paint.values[0] = level;
  return paint;
}

// An item whose layer is negative or past the end of the layout's layers counts as visible; only a
// known layer marked hidden hides it.
bool OnVisibleLayer(const Layout& layout, const Item& item) {
  return item.layer < 0 || static_cast<std::size_t>(item.layer) >= layout.layers.size() ||
         layout.layers[static_cast<std::size_t>(item.layer)].visible;
}

// Flattens a group into its non-group members, depth first and in member order, so a page lists
// the items that actually draw; ids that resolve to no item are dropped.
void AddItems(const Project& project, std::int32_t id, std::vector<std::int32_t>& out, std::size_t depth) {
  const Item* const item = project.FindItem(id);
  // The depth limit (the project's item count) stops a group that contains itself, directly or
  // through others, from recursing without end.
  if (!item || depth > project.items.size()) return;
  if (item->kind == ItemKind::Group) {
    for (const std::int32_t member : item->members) AddItems(project, member, out, depth + 1);
  } else {
    out.push_back(id);
  }
}

// Draws items: `dx`, `dy` move an item's bounds onto the page.
class ItemDrawer {
 public:
  ItemDrawer(const Project& project, ChainLines& chains, Canvas& canvas)
      : project_(project), chains_(chains), canvas_(canvas) {}

  // Draws one item at its bounds moved by (dx, dy); `depth` counts how many anchored characters
  // led here, capped by kMaxAnchorDepth in DrawLine.
  void Draw(const Item& item, double dx, double dy, int depth) {
    if (item.suppressOutput) return;
    const double left = Points(item.bounds.left) + dx, top = Points(item.bounds.top) + dy;
    const double right = Points(item.bounds.right) + dx, bottom = Points(item.bounds.bottom) + dy;
    const double angle = Points(item.angle);
    // The Save/Restore pair keeps the rotation to this item; the Restore at the end of Draw
    // matches this Save only when the angle is not 0.
    if (angle != 0) {
      canvas_.Save();
      canvas_.Rotate((left + right) / 2, (top + bottom) / 2, angle);
    }
    // A frame is drawn no wider than 100 points; 0 or a negative width means the item has no frame
    // of its own.
    const double frame = std::min(Points(item.frameWidth), 100.0);
    switch (item.kind) {
      case ItemKind::Picture: {
        // A picture box always gets an outline: its own frame width, or kPictureOutline without
        // one.
        Outline(item, dx, dy, frame > 0 ? frame : kPictureOutline);
        // The cross stays inside the box's shape.
        const bool oval = item.shape == Shape::Oval;
        const bool polygon = !oval && IsComplexShape(item.shape) && item.points.size() >= 3;
        // Clipping needs its own Save so that the Restore below ends the clip before anything else
        // is drawn; a plain rectangle needs no clip because the cross runs exactly corner to
        // corner of its bounds.
        if (oval || polygon) {
          canvas_.Save();
          if (oval) {
            canvas_.ClipEllipse((left + right) / 2, (top + bottom) / 2, (right - left) / 2, (bottom - top) / 2);
          } else {
            canvas_.ClipLines(PointList(item, dx, dy));
          }
        }
        const Paint grey = Gray(kCrossGray);
        canvas_.StrokeLines({left, top, right, bottom}, false, kCrossWidth, grey);
        canvas_.StrokeLines({left, bottom, right, top}, false, kCrossWidth, grey);
        if (oval || polygon) canvas_.Restore();
        break;
      }
      case ItemKind::Line:
        // A line with two or more points follows them; otherwise it runs from the top-left to the
        // bottom-right corner of its bounds.
        if (item.points.size() >= 2) {
          canvas_.StrokeLines(PointList(item, dx, dy), false, frame > 0 ? frame : kLineWidth, kBlack);
        } else {
          canvas_.StrokeLines({left, top, right, bottom}, false, frame > 0 ? frame : kLineWidth, kBlack);
        }
        break;
      case ItemKind::Text:
        if (frame > 0) Outline(item, dx, dy, frame);
        // The frame is drawn before the text, so the text lies on top of it.
        DrawText(item, left, top, right, bottom, depth);
        break;
      case ItemKind::Empty:
      case ItemKind::Group:
        if (frame > 0) Outline(item, dx, dy, frame);
        break;
    }
    if (angle != 0) canvas_.Restore();
  }

 private:
  // Item points flattened to x0, y0, x1, y1, ... in points and moved by (dx, dy), the form
  // StrokeLines and ClipLines take.
  std::vector<double> PointList(const Item& item, double dx, double dy) const {
    std::vector<double> points;
    for (const Point& point : item.points) {
      points.push_back(Points(point.x) + dx);
      points.push_back(Points(point.y) + dy);
    }
    return points;
  }

  // Strokes the item's shape: an ellipse inside the bounds for an oval, a closed polygon through
  // its points for a complex shape with at least three, and otherwise the closed rectangle of the
  // bounds.
  void Outline(const Item& item, double dx, double dy, double width) {
    const double left = Points(item.bounds.left) + dx, top = Points(item.bounds.top) + dy;
    const double right = Points(item.bounds.right) + dx, bottom = Points(item.bounds.bottom) + dy;
    if (item.shape == Shape::Oval) {
      canvas_.StrokeEllipse((left + right) / 2, (top + bottom) / 2, (right - left) / 2, (bottom - top) / 2, width,
                            kBlack);
    } else if (IsComplexShape(item.shape) && item.points.size() >= 3) {
      canvas_.StrokeLines(PointList(item, dx, dy), true, width, kBlack);
    } else {
      canvas_.StrokeLines({left, top, right, top, right, bottom, left, bottom}, true, width, kBlack);
    }
  }

  // Draws the lines laid out for this box. The box's neighbours in its chain are given to the
  // LinePlacer because placing a line depends on where the box sits in its chain; lines that were
  // laid out but not placed are left out and only trigger the overflow mark.
  void DrawText(const Item& box, double left, double top, double right, double bottom, int depth) {
    const Story* const story = project_.FindStory(box.story);
    if (!story) return;
    const ChainLines::Box chain = chains_.Of(box.id);
    // The placer shares the chain's PlaceIndex, which is where page-number characters find their
    // page.
    LinePlacer placer(project_, *story, &chains_.Places());
    placer.SetBox(box, chain.previous, chain.next);
    bool overflows = false;
    for (const LaidLine& line : chain.lines->lines) {
      if (!line.placed) {
        overflows = true;
        continue;
      }
      DrawLine(placer, line, left, top, depth);
    }
    if (overflows) {
      // The mark sits kOverflowInset in from the bottom-right corner: for a box ending at (300,
      // 400) the square spans x 291..299 and y 391..399, filled white so text under it does not
      // show, then outlined and crossed.
      const double x = right - kOverflowInset - kOverflowMark, y = bottom - kOverflowInset - kOverflowMark;
      const double r = x + kOverflowMark, b = y + kOverflowMark;
      canvas_.FillRect(x, y, kOverflowMark, kOverflowMark, Gray(1));
      canvas_.StrokeLines({x, y, r, y, r, b, x, b}, true, kCrossWidth, kBlack);
      canvas_.StrokeLines({x, y, r, b}, false, kCrossWidth, kBlack);
      canvas_.StrokeLines({x, b, r, y}, false, kCrossWidth, kBlack);
    }
  }

  // Text of one style gathered to be drawn as one piece.
  struct Pending {
    const TextStyle* style = nullptr;
    bool small = false;
    double x = 0;
    std::u16string text;
  };

  // Gathers consecutive glyphs and spaces of one style into one Pending piece and draws every
  // other kind of setting on its own; each flush draws what has been gathered. The baseline is the
  // box top plus the line's top plus the line's baseline offset.
  void DrawLine(LinePlacer& placer, const LaidLine& line, double left, double top, int depth) {
    const std::vector<PlacedChar> chars = placer.Place(line);
    const StorySetter& setter = placer.Setter();
    const double baseline = top + Points(line.top) + Points(line.baseline);
    // What shows ends before trailing spaces and the break.
    std::size_t inked = chars.size();
    while (inked > 0 &&
           (chars[inked - 1].set.setting == Setting::Space || chars[inked - 1].set.setting == Setting::LineBreak ||
            chars[inked - 1].set.setting == Setting::Nothing))
      --inked;
    Pending pending;
    // Draws the gathered piece at the x of its first character and clears it; called before
    // anything that is not gathered, so pieces appear in line order.
    const auto flush = [&] {
      if (pending.style && !pending.text.empty())
        Show(*pending.style, pending.small, pending.x, baseline, pending.text);
      pending = {};
    };
    for (std::size_t k = 0; k < chars.size(); ++k) {
      const PlacedChar& placed = chars[k];
      const TextStyle& style = *placed.style;
      const double x = left + Points(placed.x);
      switch (placed.set.setting) {
        case Setting::Glyph:
        case Setting::Space:
          // When the line spreads extra space between words, or the space trails the line, the
          // space is not shown but ends the piece; the next glyph then begins a new piece at its
          // own laid-out x instead of the natural advance of the space.
          if (placed.set.setting == Setting::Space && (line.spaceExtra != 0 || k >= inked)) {
            flush();
            break;
          }
          // A piece holds one TextStyle (compared by address) and one small-caps state; any change
          // starts a new piece at this character's x.
          if (pending.style != &style || pending.small != placed.set.small) {
            flush();
            pending.style = &style;
            pending.small = placed.set.small;
            pending.x = x;
          }
          pending.text += placed.set.shown;
          break;
        case Setting::PageNumber:
          flush();
          Show(style, false, x, baseline, std::u16string(placed.set.text));
          break;
        case Setting::Tab:
          flush();
          Fill(style, x, Points(placed.set.advance), baseline, placed.set.shown);
          break;
        case Setting::SoftHyphen:
          flush();
          // A soft hyphen shows as "-" only when the line was broken with a hyphen and it is the
          // line's last character.
          if (line.hyphen && k + 1 == chars.size()) Show(style, false, x, baseline, u"-");
          break;
        case Setting::Anchor:
          flush();
          // The anchored item is moved so that its left edge lands on the character's x and its
          // bottom edge on the baseline: for bounds top 10, bottom 40, left 5, at x 100 and
          // baseline 200, dx is 95 and dy is 200 - 30 - 10 = 160, giving top 170 and bottom 200.
          if (const Item* const item = project_.FindItem(placed.set.item); item && depth < kMaxAnchorDepth) {
            const double height = Points(item->bounds.bottom) - Points(item->bounds.top);
            Draw(*item, x - Points(item->bounds.left), baseline - height - Points(item->bounds.top), depth + 1);
          }
          break;
        case Setting::LineBreak:
        case Setting::IndentHere:
        case Setting::Nothing:
          flush();
          break;
      }
    }
    flush();
    // Decoration comes after all the text, and only when the setter reports ruled text; it sees
    // only the first `inked` characters.
    if (setter.Ruled()) Decorate(chars, inked, left, baseline);
  }

  // A tab's fill characters, as many as fit, ending at the tab's end.
  void Fill(const TextStyle& style, double x, double width, double baseline, char16_t fill) {
    // Nothing is drawn for no fill character, a space, a fill with no advance, or a tab too narrow
    // for one. For a tab 30 points wide and a fill 4 wide, floor(30 / 4) = 7 copies start at x +
    // 2, so the last one ends exactly at the tab's end.
    if (fill == 0 || fill == u' ') return;
    const double each = Points(style.Advance(fill, false));
    if (each <= 0) return;
    const auto count = static_cast<std::size_t>(std::floor(width / each));
    if (count == 0) return;
    Show(style, false, x + width - each * static_cast<double>(count), baseline, std::u16string(count, fill));
  }

  // Small characters use the style's caps size and others its glyph size; a size of 0 or less
  // draws nothing.
  void Show(const TextStyle& style, bool small, double x, double baseline, const std::u16string& text) {
    const double size = small ? style.capsSize : style.glyphSize;
    if (size <= 0 || text.empty()) return;
    TextPiece piece;
    piece.face = style.face;
    piece.size = size;
    piece.x = x;
    // The rise lifts the text: with y pointing down, a positive rise makes the baseline smaller.
    piece.baseline = baseline - style.rise;
    piece.scale = style.scale;
    piece.tracking = style.tracking;
    piece.text = text;
    piece.outline = (style.style & kOutline) != 0;
    // The shadow is drawn first so the text covers it; at size 20 it sits 1 point right of and 1
    // point below the text.
    if (style.style & kShadow) {
      TextPiece shadow = piece;
      const double offset = size * kShadowOffset;
      shadow.x += offset;
      shadow.baseline += offset;
      shadow.paint = Gray(kShadowGray);
      canvas_.Text(shadow);
    }
    // The text's own paint is set only after the shadow copy has been made, so the shadow always
    // stays grey.
    piece.paint = PaintOf(project_, style.colour, style.shade);
    canvas_.Text(piece);
  }

  // Underlines and strike-throughs under (and through) what shows of a
  // line: single underlines run on under spaces and tabs, underlines by word
  // do not.
  void Decorate(const std::vector<PlacedChar>& chars, std::size_t inked, double left, double baseline) {
    // A span is a run of marked characters in one style, from the first one's x to the last one's
    // end.
    struct Span {
      const TextStyle* style = nullptr;
      double from = 0, to = 0;
    };
    // Two passes over the same characters: underlines first, then strike-throughs, each with its
    // own spans.
    for (const bool strike : {false, true}) {
      Span span;
      const auto flush = [&] {
        if (span.style && span.to > span.from) Rule(*span.style, strike, span.from, span.to, baseline);
        span = {};
      };
      for (std::size_t k = 0; k < inked; ++k) {
        const PlacedChar& placed = chars[k];
        const TextStyle& style = *placed.style;
        const Setting setting = placed.set.setting;
        const bool shows = setting == Setting::Glyph || setting == Setting::PageNumber || setting == Setting::Space ||
                           setting == Setting::Tab;
        const bool gap = setting == Setting::Space || setting == Setting::Tab;
        // Word underline leaves out spaces and tabs, so the span ends at each gap and a
        // word-underlined phrase gets one rule per word, while a single underline runs straight
        // across the gaps.
        const bool marked = strike ? (style.style & kStrikeThrough) != 0
                                   : (style.style & kUnderline) != 0 || ((style.style & kWordUnderline) != 0 && !gap);
        // A span also ends where the style changes, so each rule is drawn in the colour, size and
        // rise of one style.
        if (!shows || !marked || (span.style && span.style != &style)) flush();
        if (!shows || !marked) continue;
        const double x = left + Points(placed.x);
        // A new span starts at this character's x; each marked character then moves the span's end
        // to its own right edge.
        if (!span.style) span = {&style, x, x};
        span.to = x + Points(placed.set.advance);
      }
      flush();
    }
  }

  // Position and thickness come from the face in thousandths of the size (the glyph size for a
  // strike, the style's size for an underline), with 250, -100 and 50 used when there is no face.
  // With no face at size 10, an underline lies 1 point below the baseline and is 0.5 thick;
  // thickness never drops below 0.1.
  void Rule(const TextStyle& style, bool strike, double from, double to, double baseline) {
    const TrueTypeFace* const face = style.face;
    const double size = strike ? style.glyphSize : style.size;
    const double position =
        (face ? (strike ? face->StrikeoutPosition() : face->UnderlinePosition()) : (strike ? 250 : -100)) / 1000.0 *
        size;
    const double thickness =
        std::max(0.1, (face ? (strike ? face->StrikeoutThickness() : face->UnderlineThickness()) : 50) / 1000.0 * size);
    // Only strike-throughs follow the rise; an underline stays at the line's baseline, and
    // subtracting the negative position puts it below.
    const double y = (strike ? baseline - style.rise : baseline) - position;
    canvas_.FillRect(from, y, to - from, thickness, PaintOf(project_, style.colour, style.shade));
  }

  const Project& project_;
  ChainLines& chains_;
  Canvas& canvas_;
};

}  // namespace

// The shade, clamped to 0..100, scales the colour. RGB 255,0,0 at 40 gives 1, 0.6, 0.6, mixed
// toward white; CMYK 100,0,0,0 at 40 gives inks 0.4, 0, 0, 0.
Paint PaintOf(const Project& project, std::int16_t colour, std::int16_t shade) {
  const double amount = std::clamp<double>(shade, 0, 100) / 100;
  const auto found = project.colours.find(colour);
  // A colour not in the project becomes gray 1 - shade: black at 100, 0.6 at 40, white at 0.
  if (found == project.colours.end()) return Gray(1 - amount);
  const Colour& c = found->second;
  const auto value = [&c](std::size_t i, double full) {
    // Values past the end of the colour's list count as 0, and the rest are clamped to 0..1 after
    // division by their full value (100 for CMYK, 255 for RGB).
    return i < c.values.size() ? std::clamp(c.values[i] / full, 0.0, 1.0) : 0.0;
  };
  Paint paint;
  if (c.model == ColourModel::Cmyk) {
    paint.model = Paint::Model::Cmyk;
    for (std::size_t i = 0; i < 4; ++i) paint.values[i] = value(i, 100) * amount;
  } else {
    paint.model = Paint::Model::Rgb;
    for (std::size_t i = 0; i < 3; ++i) paint.values[i] = 1 - amount * (1 - value(i, 255));
  }
  return paint;
}

ChainLines::ChainLines(const Project& project) : project_(project), previous_(PreviousBoxes(project)) {}

// The first request for any box of a chain lays out the whole chain and stores the lines and
// neighbours of every box in it, so later boxes of that chain are looked up without further
// layout.
ChainLines::Box ChainLines::Of(std::int32_t box) {
  if (!lines_.count(box)) {
    const std::vector<std::int32_t> chain = ChainOf(project_, box, previous_);
    std::vector<BoxLines> laid = LayOutChain(project_, chain, &places_);
    for (std::size_t k = 0; k < laid.size(); ++k) {
      // Neighbours come from the chain order at the same position k; 0 means no box before or
      // after.
      neighbours_[laid[k].box] = {k > 0 ? chain[k - 1] : 0, k + 1 < chain.size() ? chain[k + 1] : 0};
      lines_[laid[k].box] = std::move(laid[k]);
    }
    // A box that the layout did not return gets an empty entry, so `lines` below always points at
    // stored lines and the call never lays out the chain again.
    if (!lines_.count(box)) lines_[box] = BoxLines{box, 0, {}};
  }
  const auto neighbours = neighbours_.find(box);
  Box found;
  // The pointer stays usable after later chains are added, since inserting into an unordered_map
  // does not move its elements.
  found.lines = &lines_.at(box);
  if (neighbours != neighbours_.end()) std::tie(found.previous, found.next) = neighbours->second;
  return found;
}

// Each spread adds one entry per page, in spread order, before its items are sorted into them. A
// spread with no pages adds nothing and skips its items.
std::vector<DocumentPage> DocumentPages(const Project& project, const Layout& layout) {
  std::vector<DocumentPage> pages;
  const double width = Points(layout.pageWidth);
  for (const Spread& spread : layout.spreads) {
    const std::size_t first = pages.size();
    for (std::size_t p = 0; p < spread.pages.size(); ++p) pages.push_back({&spread, p, {}});
    if (spread.pages.empty()) continue;
    for (const std::int32_t id : spread.items) {
      const Item* const item = project.FindItem(id);
      if (!item) continue;
      const double centre = (Points(item->bounds.left) + Points(item->bounds.right)) / 2;
      // The page is the centre's x divided by the page width, truncated and clamped to the spread:
      // with width 612, a centre at 700 on a two-page spread gives 1.14, so page 1; a negative
      // centre goes to page 0 and anything past the end to the last page.
      const double index = width > 0 ? centre / width : 0;
      const auto page = static_cast<std::size_t>(std::clamp(index, 0.0, static_cast<double>(spread.pages.size() - 1)));
      std::vector<std::int32_t> shown;
      AddItems(project, id, shown, 0);
      for (const std::int32_t member : shown) {
        const Item* const each = project.FindItem(member);
        // Group members all go to the page of their group's centre; each is filtered by its own
        // layer, and ids that no longer resolve are dropped.
        if (each && OnVisibleLayer(layout, *each)) pages[first + page].items.push_back(member);
      }
    }
  }
  return pages;
}

// Every item is shifted left by its page's left edge so that page coordinates start at 0; y is not
// shifted. A fresh ItemDrawer is made per page, but the chains are the caller's and shared.
void DrawPage(const Project& project, const Layout& layout, const DocumentPage& page, ChainLines& chains,
              Canvas& canvas) {
  ItemDrawer drawer(project, chains, canvas);
  const double pageLeft = Points(PageRect(layout, page.index).left);
  for (const std::int32_t id : page.items) {
    if (const Item* const item = project.FindItem(id)) drawer.Draw(*item, -pageLeft, 0, 0);
  }
}

}  // namespace xthost::model
