// Small readers and writers the DrawingML slide and shape code shares: lenient integer
// attributes, the numbering of a text body's paragraphs and the CSS and SVG forms of a gradient
// fill.
#pragma once

#include <algorithm>
#include <cstddef>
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
// begin the count again. `paragraph` is called as it is given, not through a std::function: this
// runs for every text box of every shape.
template <class TParagraph>
void ForEachNumberedParagraph(const THtXMLNode& body, TParagraph&& paragraph) {
  int64_t number = 0;
  bool counting = false;
  for (size_t i = 0; i < body.ChildCount(); ++i) {
    const THtXMLNode& p = *body.Child(i);
    if (p.Tag() != u"a:p") continue;
    const THtXMLNode* autoNum = p.NodebyName(u"a:pPr/a:buAutoNum");
    if (autoNum)
      number =
          counting ? number + 1 : std::clamp<int64_t>(IntAttr(*autoNum, u"startAt", 1), 1, 32767);
    counting = autoNum != nullptr;
    paragraph(p, static_cast<int32_t>(number));
  }
}

// The colour of one gradient stop (an a:gs element).
using TGradientStopColor = std::function<UString(const THtXMLNode& stop)>;
// A gradient fill as an SVG linearGradient or radialGradient element with that id.
UString DrawingMLGradientToSVG(const THtXMLNode& gradFill, int32_t id,
                               const TGradientStopColor& stopColor);
// A gradient fill as a CSS linear-gradient() or radial-gradient() value.
UString DrawingMLGradientToCSS(const THtXMLNode& gradFill, const TGradientStopColor& stopColor);
