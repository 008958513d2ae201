// Small readers and writers the DrawingML slide and shape code shares: lenient integer
// attributes, the numbering of a text body's paragraphs and the CSS and SVG forms of a gradient
// fill.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/UString.h"
#include "platform/XMLNode.h"

// The attribute as an integer; `absent` when it is missing or not an integer. Values are held to
// +-2^40, far beyond any real length in EMU, so sums of them cannot overflow.
int64_t IntAttr(const THtXMLNode& node, UStringView name, int64_t absent = 0);
// IntAttr of the element at `path` below `node` (0 when it is missing).
int64_t IntAttrAt(const THtXMLNode* node, UStringView path, UStringView name);

// Calls `paragraph` for each a:p of a text body with its number: a numbered paragraph counts on
// from the numbered paragraph before it, or from its list's start; other paragraphs between them
// begin the count again.
void ForEachNumberedParagraph(const THtXMLNode& body,
                              const std::function<void(const THtXMLNode&, int32_t)>& paragraph);

// The colour of one gradient stop (an a:gs element).
using TGradientStopColor = std::function<UString(const THtXMLNode& stop)>;
// A gradient fill as an SVG linearGradient or radialGradient element with that id.
UString DrawingMLGradientToSVG(const THtXMLNode& gradFill, int32_t id,
                               const TGradientStopColor& stopColor);
// A gradient fill as a CSS linear-gradient() or radial-gradient() value.
UString DrawingMLGradientToCSS(const THtXMLNode& gradFill, const TGradientStopColor& stopColor);
