/*
 * Tests THtSVGWriter's stroke text, as SVG attributes and as CSS declarations, built from an
 * AARRGGBB colour, a width, a dash kind and dash lengths.
 */
#include <gtest/gtest.h>

#include "platform/SvgWriter.h"

namespace svg_writer_test {

TEST(SvgWriter, StrokeAsAttributesAndAsDeclarations) {
  struct Case {
    TColor32 color;
    double width;
    uint8_t dashKind;
    std::vector<float> dashes;
    const char16_t* attributes;
    const char16_t* css;
  };
  // Opaque colours print as six hex digits, others put alpha last (0x80FF0000 → #ff000080); width
  // keeps two decimals; dash kind 0 drops the dashes, and an empty dash list writes no dasharray.
  const Case cases[] = {
      {0xFF000000,
       1,
       0,
       {},
       u"stroke=\"#000000\" stroke-width=\"1\"",
       u"fill:none;stroke:#000000;stroke-width:1"},
      {0x80FF0000,
       0.754,
       1,
       {3, 3},
       u"stroke=\"#ff000080\" stroke-width=\"0.75\" stroke-dasharray=\"3,3\"",
       u"fill:none;stroke:#ff000080;stroke-width:0.75;stroke-dasharray:3,3"},
      {0xFF0000FF,
       2,
       3,
       {4.5f, 1.25f},
       u"stroke=\"#0000ff\" stroke-width=\"2\" stroke-dasharray=\"4.5,1.25\"",
       u"fill:none;stroke:#0000ff;stroke-width:2;stroke-dasharray:4.5,1.25"},
      {0xFF000000,
       1,
       0,
       {2, 2},
       u"stroke=\"#000000\" stroke-width=\"1\"",
       u"fill:none;stroke:#000000;stroke-width:1"},
      {0xFF000000,
       1,
       1,
       {},
       u"stroke=\"#000000\" stroke-width=\"1\"",
       u"fill:none;stroke:#000000;stroke-width:1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(THtSVGWriter::StrokeStyle(c.color, c.width, c.dashKind, c.dashes), c.attributes);
    EXPECT_EQ(THtSVGWriter::StrokeStyleCSS(c.color, c.width, c.dashKind, c.dashes), c.css);
  }
}

}  // namespace svg_writer_test
