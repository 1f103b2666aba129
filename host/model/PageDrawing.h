// What a document page shows, drawn onto a canvas: each item the page holds,
// in the spread's order, as the host prints it.
// - Text boxes: their laid-out lines (model/LineLayout.h), each run of one
//   style in its face and size at its laid-out place; underline (single or
//   by word), strike-through, outline and shadow; colours in their own model
//   (RGB or CMYK) with their shade. Anchored items stand on the baseline
//   where their character is, with their own text. A box whose text does not
//   fit (the last box of its chain) carries the overflow mark, a small
//   crossed square, in its bottom right corner.
// - Picture boxes: their outline with a cross from corner to corner of
//   their bounds, within their shape (an oval's, a polygon's). Frames
//   of a width above 0 on every box; line items as lines.
// - Turned items turn about their centre.
// - Never shown: boxes whose output is suppressed, items on hidden layers,
//   hidden content and whatever does not fit its box.
// Coordinates are points from the page's top-left corner, y down.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/LineLayout.h"
#include "model/Project.h"

namespace xthost::model {

// A colour as the canvas fills or strokes with it.
struct Paint {
  enum class Model : std::uint8_t { Gray, Rgb, Cmyk };
  Model model = Model::Gray;
  double values[4] = {0, 0, 0, 0};  // 0..1 each; gray: 1 is white
  bool operator==(const Paint&) const = default;
};
// A project colour with a shade (percent): RGB colours mix with white, CMYK
// colours scale their inks; an unknown colour is black.
Paint PaintOf(const Project& project, std::int16_t colour, std::int16_t shade);

// A run of text in one face, size and style on one baseline.
struct TextPiece {
  const TrueTypeFace* face = nullptr;  // nullptr: the fallback (Courier)
  double size = 0;
  double x = 0;         // where its first character begins
  double baseline = 0;  // y of its baseline
  double scale = 1;     // horizontal
  double tracking = 0;  // points after each character, before the scale
  std::u16string text;  // characters of the Basic Multilingual Plane
  Paint paint;
  bool outline = false;
};

class Canvas {
 public:
  virtual ~Canvas() = default;
  virtual void Save() = 0;
  virtual void Restore() = 0;
  // Turns what follows by `degrees` (counter-clockwise) about a point.
  virtual void Rotate(double x, double y, double degrees) = 0;
  virtual void Text(const TextPiece& piece) = 0;
  virtual void FillRect(double x, double y, double width, double height, const Paint& paint) = 0;
  // A polyline through the points (x0, y0, x1, y1, ...), closed or not.
  virtual void StrokeLines(const std::vector<double>& points, bool closed, double width, const Paint& paint) = 0;
  virtual void StrokeEllipse(double x, double y, double radiusX, double radiusY, double width,
                             const Paint& paint) = 0;
  // Limits what is drawn until the next Restore to the inside of a closed
  // polygon through the points, or of an ellipse.
  virtual void ClipLines(const std::vector<double>& points) = 0;
  virtual void ClipEllipse(double x, double y, double radiusX, double radiusY) = 0;
};

// The laid-out lines of every text chain, made a chain at a time when one
// of its boxes is first drawn, with each box's neighbours in its chain.
class ChainLines {
 public:
  explicit ChainLines(const Project& project);
  struct Box {
    const BoxLines* lines = nullptr;
    std::int32_t previous = 0;
    std::int32_t next = 0;
  };
  Box Of(std::int32_t box);
  // Where items stand, for the page numbers of every chain.
  PlaceIndex& Places() { return places_; }

 private:
  const Project& project_;
  PlaceIndex places_;
  std::unordered_map<std::int32_t, std::int32_t> previous_;
  std::unordered_map<std::int32_t, BoxLines> lines_;
  std::unordered_map<std::int32_t, std::pair<std::int32_t, std::int32_t>> neighbours_;
};

// The document pages of a layout with the items each one shows (groups
// opened), in page order: an item belongs to the page that holds its centre.
struct DocumentPage {
  const Spread* spread = nullptr;
  std::size_t index = 0;  // on its spread
  std::vector<std::int32_t> items;
};
std::vector<DocumentPage> DocumentPages(const Project& project, const Layout& layout);

// Draws one page's items.
void DrawPage(const Project& project, const Layout& layout, const DocumentPage& page, ChainLines& chains,
              Canvas& canvas);

}  // namespace xthost::model
