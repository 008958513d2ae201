// What the two ways of writing a shape share: the HTML writer (OfficeArtHTML.cpp) and the walk
// (OfficeArtWalk.cpp) take the same steps up to the markup, each step handing on what it works
// out in one state; the owner's picture options decide what those steps draw.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "officebin/officeart/OfficeArtShape.h"
#include "platform/UString.h"

namespace office_art {

// The document's picture options; an owner without a document embeds nothing.
struct TPictureOptions {
  bool Images = false;
  bool Embed = false;
  UString Prefix;
};

TPictureOptions PictureOptions(TOfficeObject* owner);

}  // namespace office_art

// What the steps of writing one shape work out and hand on to the next.
struct TOfficeArtShape::THTMLState {
  TOfficeObject* Owner = nullptr;
  // Where the declarations go: classes of this style sheet, or style attributes when null.
  TStyleIndexer* Classes = nullptr;
  office_art::TPictureOptions Pictures;
  uint32_t GeometryFlags = 0;  // GeometryBooleans
  uint32_t FillFlags = 0;      // FillStyleBooleans
  bool LineAllowed = true;
  bool FillAllowed = true;
  // The box in pixels; after a preset geometry is drawn, the geometry's text rectangle.
  TOfficeArtRect Rect;
  double Angle = 0;
  bool Turned = false;
  // The fill as CSS (a colour, a gradient, or a picture's data URI) and the size of a picture
  // fill's picture.
  UString Fill;
  int32_t FillPictureWidth = 0;
  int32_t FillPictureHeight = 0;
  // The line: its CSS colour ("" for none), style, width and dash kind (0 solid, 1 dashed,
  // 2 dotted).
  UString Line;
  UString LineStyle;
  double LineWidth = 0;
  int DashKind = 0;
  // A preset or freeform geometry draws the shape; its box then carries no fill or border.
  bool Geometry = false;
  bool HasContent = false;
  // Written for a walk: the pictures' drawings are kept rather than written, for the walk to read
  // them. Whether a picture fill shows, its metafile's SVG, and the metafile pictures' SVGs in the
  // order they are shown, then the embedded object's.
  bool ForWalk = false;
  bool FillShown = false;
  std::shared_ptr<const UString> FillSVG;
  bool FillImage = false;  // the fill shows an image (pictures on, no metafile)
  // Null for a picture shown as an image.
  std::vector<std::shared_ptr<const UString>> PictureSVGs;
};