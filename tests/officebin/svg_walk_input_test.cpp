// A picture's SVG read for a walk without the HTML parse: it must hand over what the parse does,
// and hand anything it is not sure of to the parse.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "tests/officebin/SvgWalkPictures.h"

namespace svg_walk_input_test {

namespace {

using svg_walk_pictures::Difference;

TEST(SvgWalkInput, ReadsWhatTheParseReads) {
  struct Case {
    const char16_t* Markup;
    bool Direct;
  };
  const std::vector<Case> cases = {
      // The converters' own markup: head attributes, text with its style in quotes of both kinds.
      {u"<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"5\" viewbox=\"0 0 10 5\" "
       u"style=\"position: absolute;\"><text x=\"1\" y=\"2\"  style=\"fill:#000;font-family:'A "
       u"\\'B'\">A &amp; B &lt;c&gt; \"q\" 'a'</text></svg>",
       true},
      // References: numeric, hexadecimal, supplementary, the names the encoder writes.
      {u"<svg><text>&#65;&#x42;&#X43;&#x01F600;&euro;&trade;&rarr;&nbsp;&quot;&#1;&#8;</text></svg>",
       true},
      // Characters as they are: non-ASCII, a surrogate pair, and those the parse replaces.
      {u"<svg><text>Gr\u00FC\u00DFe \u4E2D\u6587 \U0001F600 \u0085\uFFFF\x0B\U0001FFFE</text></svg>",
       true},
      // CR LF and CR read as LF, in text and between elements.
      {u"<svg>\r\n<path d=\"M0 0\"/>\r\n<text>a\rb\r\nc\r</text>\r</svg>", true},
      // Empty text, empty elements, nested groups, clip paths and gradients with their ids.
      {u"<svg><text x=\"0\"></text><text/><g clip-path=\"url(#cl1)\"><g transform=\"s\"><text>in"
       u"</text> </g></g><defs><clipPath id=\"cl1\"><path d=\"M0 0z\"/></clipPath>"
       u"<linearGradient id=\"grad1\" x1=\"0\"> <stop offset=\"0%\"/><stop/></linearGradient>"
       u"</defs><rect fill=\"url(#grad1)\"/><ellipse cx=\"1\"/><image xlink:href=\"data:,\"/>"
       u"</svg>",
       true},
      // Attributes with no blank between them, unquoted, without value, in capitals, twice;
      // class and id decoded.
      {u"<SVG Class=\"a&amp;b\" id='p&#x41;' ID=\"q\"><Text x=\"1\"transform=\"r\"text-anchor=m "
       u"hidden>t</TEXT><g class=c CLASS=d /></SVG>",
       true},
      // Blanks or text around the picture, several pictures, nothing at all.
      {u" <svg></svg> ", true},
      {u"before <svg/><svg><text>x</text></svg>after", true},
      {u"", true},
      {u" \n", true},
      // Elements the converters do not write, or that end the picture for the parse.
      {u"<svg><foreignObject><div>x</div></foreignObject></svg>", false},
      {u"<svg><text>a<p>b</p></text></svg>", false},
      {u"<svg><font color=\"red\">x</font></svg>", false},
      {u"<div><svg></svg></div>", false},
      {u"<g><text>x</text></g>", false},
      // Markup not well nested or not ended.
      {u"<svg><text>a</svg>", false},
      {u"<svg><text>a</text>", false},
      {u"</svg><svg></svg>", false},
      {u"<svg><text x=\"1>a</text></svg>", false},
      // References it does not know or that the parse maps, and bare ampersands.
      {u"<svg><text>&copy;</text></svg>", false},
      {u"<svg><text>&amp</text></svg>", false},
      {u"<svg><text>a & b</text></svg>", false},
      {u"<svg><text>&#x80;</text></svg>", false},
      {u"<svg><text>&#13;</text></svg>", false},
      {u"<svg><text>&#0;</text></svg>", false},
      {u"<svg><text>&#xD800;</text></svg>", false},
      {u"<svg class=\"&lang;\"></svg>", false},
      // Also in an attribute the walk does not look at: the nodes built hold every value.
      {u"<svg><text style=\"a &bogus b\">t</text></svg>", false},
      {u"<svg><text x=\"1\" style=\"a\x01\">t</text></svg>", false},
      // Comments, raw '<', stray slashes and quotes, a NUL, raw controls.
      {u"<svg><!-- c --><text>a</text></svg>", false},
      {u"<svg><text>a < b</text></svg>", false},
      {u"<svg><text / x=\"1\">a</text></svg>", false},
      {u"<svg a\"b=\"1\"></svg>", false},
      {u"<svg><rect x=1 y=2/></svg>", false},
      {u"<svg><text>a\x01</text></svg>", false},
  };
  for (const Case& c : cases) {
    const UString markup(c.Markup);
    SCOPED_TRACE(Utf16ToUtf8(markup));
    EXPECT_EQ(ReadsSVGDirectly(markup), c.Direct);
    EXPECT_EQ(Difference(markup), "");
  }
  // A NUL, in text or in an attribute, goes through the parse.
  for (const UString& markup :
       {UString(u"<svg><text>a\0b</text></svg>", 27), UString(u"<svg style=\"\0\"></svg>", 21)}) {
    EXPECT_FALSE(ReadsSVGDirectly(markup));
    EXPECT_EQ(Difference(markup), "");
  }
}

// Built into nodes without the parse, every attribute has the name the parse gives it: the SVG
// names in mixed case as SVG spells them, whatever case they were written in, every other name in
// lower case; the first of a name counts.
TEST(SvgWalkInput, AttributesAreNamedAsTheParseNamesThem) {
  const std::string names =
      "attributeName attributeType baseFrequency baseProfile calcMode clipPathUnits "
      "diffuseConstant edgeMode filterUnits glyphRef gradientTransform gradientUnits kernelMatrix "
      "kernelUnitLength keyPoints keySplines keyTimes lengthAdjust limitingConeAngle markerHeight "
      "markerUnits markerWidth maskContentUnits maskUnits numOctaves pathLength "
      "patternContentUnits patternTransform patternUnits pointsAtX pointsAtY pointsAtZ "
      "preserveAlpha preserveAspectRatio primitiveUnits refX refY repeatCount repeatDur "
      "requiredExtensions requiredFeatures specularConstant specularExponent spreadMethod "
      "startOffset stdDeviation stitchTiles surfaceScale systemLanguage tableValues targetX "
      "targetY textLength viewBox viewTarget xChannelSelector yChannelSelector zoomAndPan "
      "Fill-Opacity STROKE xlink:HREF xml:space xmlns XMLNS:xlink clippathunit viewBoxes";
  std::string lower = names, upper = names;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const std::string& written : {names, lower, upper}) {
    std::string markup = "<svg";
    std::string name;
    for (const char c : written + " ") {
      if (c != ' ') {
        name += c;
        continue;
      }
      markup += " " + name + "=\"" + name + "\"";
      name.clear();
    }
    markup += " VIEWBOX=\"again\"><text viewbox=\"0\">t</text></svg>";
    SCOPED_TRACE(markup);
    EXPECT_TRUE(ReadsSVGDirectly(Utf8ToUtf16(markup)));
    EXPECT_EQ(Difference(Utf8ToUtf16(markup)), "");
  }
}

// What the readers hand over: text decoded, lower-case tags with class and id, blanks kept.
TEST(SvgWalkInput, HandsOverDecodedTextAndElements) {
  svg_walk_pictures::TEventLog log;
  WriteSVGAsWalkInput(
      u" <svg><defs><clipPath id=\"c&amp;1\"/></defs><g>\r\n<text>A&amp;&#x42;"
      u"&euro;\u00E9</text></g></svg>",
      log);
  EXPECT_EQ(log.Take(),
            "[ ]<svg . #><defs . #><clippath . #c&1></></><g . #>[\n]<text . #>[A&B\u20AC\u00E9]"
            "</></></>");
}

// Every metafile and PICT picture of the fixtures and the fuzz seeds.
TEST(SvgWalkInput, FixtureAndSeedPicturesReadAlike) {
  std::vector<svg_walk_pictures::TPicture> pictures =
      svg_walk_pictures::PicturesBelow(QUORLIN_FIXTURES);
  for (auto& picture : svg_walk_pictures::PicturesBelow(QUORLIN_SOURCE_DIR "/fuzz/seeds"))
    pictures.push_back(std::move(picture));
  // Picture files, the media of packages and the picture stores of binary documents.
  const auto from = [&pictures](const char* mark) {
    return std::count_if(pictures.begin(), pictures.end(),
                         [mark](const auto& p) { return p.Where.find(mark) != std::string::npos; });
  };
  EXPECT_GT(from("/media/"), 0);
  EXPECT_GT(from(" blip "), 0);
  EXPECT_GE(pictures.size(), 25u);
  svg_walk_pictures::ExpectPicturesReadDirectlyAlike(pictures);
}

}  // namespace

}  // namespace svg_walk_input_test
