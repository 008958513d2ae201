// Two readings of DrawingML fill elements that the PPTX shapes and the DOCX drawing shapes share:
// the direction of a linear gradient and the crop of a picture fill.
#pragma once

#include <cstdint>

#include "platform/Matrix.h"

class THtXMLNode;

// The CSS-style angle in degrees of a gradient fill (`a:gradFill`): with an `a:lin` child whose
// `ang` is not empty, ang div 60000 brought below 270 by steps of 360, plus 90; otherwise 90
// (top to bottom). So 0 gives 90, 5400000 gives 180 and 16200000 gives 0.
int32_t LinearGradientAngle(const THtXMLNode& gradFill);

// The crop of a picture fill (`a:blipFill`, or any element holding an `a:srcRect`): when it has an
// `a:srcRect` child that carries attributes, `crop` becomes its l, t, r, b (integers, 0 when not a
// number) divided by 1000, in percent, as left, top, right, bottom, and the result is true.
// Otherwise false, and `crop` is left as it was.
bool GetSrcRect(const THtXMLNode& fill, TRectF& crop);
