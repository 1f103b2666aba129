// Subsets of a TrueType face for embedding: a small TrueType file that holds
// only the glyphs some characters show (and the glyphs those are composed
// of), so that a PDF carries a few kilobytes of each face it uses instead of
// the whole face. Metrics, hinting and the face's names stay as they are.
#pragma once

#include <string>
#include <vector>

#include "model/TrueTypeFace.h"

namespace xthost::model {

// The subset of `face` for the characters (of the Basic Multilingual Plane)
// in `characters`, in any order: a complete TrueType file whose glyphs are
// the missing glyph followed by the characters' glyphs in character order,
// then the glyphs they are composed of; its character map maps exactly the
// characters the face has.
std::string SubsetFace(const TrueTypeFace& face, std::vector<char16_t> characters);

}  // namespace xthost::model
