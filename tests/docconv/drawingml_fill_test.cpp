/*
 * Checks two DrawingML fill readers against fills parsed from literal XML: the CSS-style angle of
 * a linear gradient, and the crop rectangle of a picture fill. Each case parses its own node and
 * compares the results with expected numbers.
 */
#include <gtest/gtest.h>

#include "docconv/ooxml/DrawingMLFill.h"
#include "platform/XMLNode.h"

namespace drawingml_fill_test {

namespace {

// Angles are in 60000ths of a degree, and the result is that angle plus 90, modulo 360. So 2700000
// (45 degrees) gives 135, 16200000 gives 0, and 21599999 gives 359 plus 90, which is 89. A
// missing, empty or unreadable angle gives 90, as 0 does.
TEST(DrawingMLFill, LinearGradientAngle) {
  struct Case {
    const char16_t* Fill;
    int32_t Angle;
  } cases[] = {
      {u"<a:gradFill><a:gsLst/></a:gradFill>", 90},
      {u"<a:gradFill><a:lin ang=\"\"/></a:gradFill>", 90},
      {u"<a:gradFill><a:lin ang=\"0\"/></a:gradFill>", 90},
      {u"<a:gradFill><a:lin ang=\"2700000\" scaled=\"0\"/></a:gradFill>", 135},
      {u"<a:gradFill><a:lin ang=\"5400000\"/></a:gradFill>", 180},
      {u"<a:gradFill><a:lin ang=\"10800000\"/></a:gradFill>", 270},
      {u"<a:gradFill><a:lin ang=\"16200000\"/></a:gradFill>", 0},
      {u"<a:gradFill><a:lin ang=\"21599999\"/></a:gradFill>", 89},
      // A damaged angle: many turns are taken off at once, never one by one.
      {u"<a:gradFill><a:lin ang=\"9000000000000000000\"/></a:gradFill>", 330},
      {u"<a:gradFill><a:lin ang=\"x\"/></a:gradFill>", 90},
      // Only a direct child counts.
      {u"<a:gradFill><a:gsLst><a:lin ang=\"5400000\"/></a:gsLst></a:gradFill>", 90},
  };
  for (const Case& c : cases) {
    THtXMLNode fill;
    fill.ParseText(c.Fill);
    EXPECT_EQ(LinearGradientAngle(fill), c.Angle) << Utf16ToUtf8(c.Fill);
  }
}

// Attributes are in thousandths of a percent: 25000 gives 25, and -2000 gives -2, keeping its
// sign. An unreadable value gives 0. With no srcRect, or one without attributes, the function
// returns false and leaves the rectangle untouched.
TEST(DrawingMLFill, SourceRectangleCrop) {
  struct Case {
    const char16_t* Fill;
    bool Found;
    TRectF Crop;
  } cases[] = {
      {u"<a:blipFill><a:blip/><a:srcRect l=\"25000\"/></a:blipFill>", true, {25, 0, 0, 0}},
      {u"<a:blipFill><a:srcRect l=\"1500\" t=\"-2000\" r=\"x\" b=\"100000\"/></a:blipFill>",
       true,
       {1.5, -2, 0, 100}},
      {u"<a:blipFill><a:srcRect/></a:blipFill>", false, {7, 7, 7, 7}},
      {u"<a:blipFill><a:stretch/></a:blipFill>", false, {7, 7, 7, 7}},
  };
  for (const Case& c : cases) {
    THtXMLNode fill;
    fill.ParseText(c.Fill);
    // Seeded with 7s, so a case that finds nothing can be shown to leave every side unchanged.
    TRectF crop{7, 7, 7, 7};
    EXPECT_EQ(GetSrcRect(fill, crop), c.Found) << Utf16ToUtf8(c.Fill);
    EXPECT_EQ(crop.Left, c.Crop.Left) << Utf16ToUtf8(c.Fill);
    EXPECT_EQ(crop.Top, c.Crop.Top) << Utf16ToUtf8(c.Fill);
    EXPECT_EQ(crop.Right, c.Crop.Right) << Utf16ToUtf8(c.Fill);
    EXPECT_EQ(crop.Bottom, c.Crop.Bottom) << Utf16ToUtf8(c.Fill);
  }
}

}  // namespace

}  // namespace drawingml_fill_test
