#include "docconv/ooxml/DrawingMLFill.h"

#include <algorithm>
#include <cstdint>

#include "platform/Numbers.h"
#include "platform/XMLNode.h"

namespace {

const THtXMLNode* DirectChild(const THtXMLNode& node, UStringView tag) {
  for (size_t i = 0; i < node.ChildCount(); ++i)
    if (node.Child(i)->Tag() == tag) return node.Child(i);
  return nullptr;
}

}  // namespace

int32_t LinearGradientAngle(const THtXMLNode& gradFill) {
  const THtXMLNode* lin = DirectChild(gradFill, u"a:lin");
  if (!lin || lin->GetAttribute(u"ang").empty()) return 90;
  int64_t ang = 0;
  // An angle that is not a number reads as 0, as the integer readers of the package do.
  if (!TryParseInt(lin->GetAttribute(u"ang"), ang)) ang = 0;
  int64_t degrees = ang / 60000;
  // One step for any size: the loop the angle asks for would run for billions of turns on a
  // damaged value. The result is the same: the largest value below 270 in steps of 360.
  if (degrees >= 270) degrees -= ((degrees - 270) / 360 + 1) * 360;
  return static_cast<int32_t>(std::clamp<int64_t>(degrees + 90, INT32_MIN, INT32_MAX));
}

bool GetSrcRect(const THtXMLNode& fill, TRectF& crop) {
  const THtXMLNode* src = DirectChild(fill, u"a:srcRect");
  if (!src || src->AttributeCount() == 0) return false;
  auto percent = [&](UStringView name) {
    int64_t value = 0;
    if (!TryParseInt(src->GetAttribute(name), value)) value = 0;
    return static_cast<double>(value) / 1000.0;
  };
  crop = {percent(u"l"), percent(u"t"), percent(u"r"), percent(u"b")};
  return true;
}
