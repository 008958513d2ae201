#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "drawing/geometry/OOShape.h"
#include "drawing/geometry/OOShapeLibrary.h"
#include "drawing/geometry/ShapeGeometry.h"
#include "platform/Exceptions.h"
#include "platform/XMLNode.h"
#include "platform/ZipPackage.h"
#include "tests/presentation/svg_check.h"

namespace shape_library_test {

namespace {

TEST(ShapeLibrary, HoldsThePublishedDefinitions) {
  const TOOShapeLibrary& library = TOOShapeLibrary::ShapeLibrary();
  EXPECT_EQ(library.Count(), 187u);
  ASSERT_NE(library.FindShape(u"rect"), nullptr);
  EXPECT_EQ(library.FindShape(u"rect")->Tag(), u"rect");
  EXPECT_NE(library.FindShape(u"flowChartMagneticDisk"), nullptr);
  EXPECT_EQ(library.FindShape(u"Rect"), nullptr);
  EXPECT_EQ(library.FindShape(u""), nullptr);
  EXPECT_EQ(library.FindShape(u"presetShapeDefinitons"), nullptr);

  // Each definition, split from the published file at build time and parsed on its own when
  // first asked for, is the tree the whole file holds, in the file's order.
  const std::vector<uint8_t> xml =
      TZipFile::OpenFile(QUORLIN_SOURCE_DIR "/resources/shapes/presetShapeDefinitions.zip")
          ->Bytes(u"presetShapeDefinitions.xml", int64_t{16} << 20);
  THtXMLNode whole;
  whole.Parse(std::string_view(reinterpret_cast<const char*>(xml.data()), xml.size()));
  // The root's name is spelt as published.
  EXPECT_EQ(whole.Tag(), u"presetShapeDefinitons");
  ASSERT_EQ(whole.ChildCount(), library.Count());
  for (size_t i = 0; i < library.Count(); ++i) {
    EXPECT_EQ(library.Name(i), whole.Child(i)->Tag());
    EXPECT_EQ(library.Shape(i)->XMLText(), whole.Child(i)->XMLText()) << i;
  }
}

// A package holds one definition per "<name>.xml" entry, which may start with a byte-order mark;
// other entries are left alone. Names are compared exactly, an entry that holds another element
// than its name says is not found, and one that is not XML fails where it is asked for. Bytes
// that are no package fail at once.
TEST(ShapeLibrary, ReadsDefinitionPackages) {
  const std::vector<std::pair<std::string, std::string>> entries = {
      {"rect.xml", "<rect><pathLst/></rect>"},
      {"ellipse.xml", "\xEF\xBB\xBF<ellipse/>"},
      {"notes.txt", "<star5/>"},
      {"Wave.xml", "<wave/>"},
      {"broken.xml", "<broken>"},
  };
  auto writer = TZipWriter::ToMemory();
  for (const auto& [name, xml] : entries)
    writer->Add(Utf8ToUtf16(name), std::vector<uint8_t>(xml.begin(), xml.end()),
                TZipCompression::Deflated);
  const std::vector<uint8_t> zip = writer->Close();
  TOOShapeLibrary library(zip);
  EXPECT_EQ(library.Count(), 4u);
  EXPECT_EQ(library.Name(1), u"ellipse");
  ASSERT_NE(library.FindShape(u"ellipse"), nullptr);
  EXPECT_EQ(library.FindShape(u"ellipse")->Tag(), u"ellipse");
  EXPECT_EQ(library.FindShape(u"rect")->ChildCount(), 1u);
  EXPECT_EQ(library.FindShape(u"star5"), nullptr);
  EXPECT_EQ(library.FindShape(u"wave"), nullptr);
  EXPECT_EQ(library.FindShape(u"Wave"), nullptr);
  EXPECT_THROW(library.FindShape(u"broken"), EHtXML);
  const std::vector<uint8_t> notZip = {'P', 'K', 3, 4, 0};
  EXPECT_THROW(TOOShapeLibrary{notZip}, EHtOfficeException);
}

TEST(ShapeLibrary, FirstUseOnTwoThreadsGivesOneLibrary) {
  const TOOShapeLibrary* seen[2] = {};
  std::thread a([&] { seen[0] = &TOOShapeLibrary::ShapeLibrary(); });
  std::thread b([&] { seen[1] = &TOOShapeLibrary::ShapeLibrary(); });
  a.join();
  b.join();
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_EQ(seen[0], &TOOShapeLibrary::ShapeLibrary());
}

// Adjust values for every guide name the presets use, all set to one value.
std::unique_ptr<THtXMLNode> AdjustAll(int value) {
  std::string xml = "<a:avLst>";
  for (const char* name : {"adj", "adj1", "adj2", "adj3", "adj4", "adj5", "adj6", "adj7", "adj8"})
    xml += std::string("<a:gd name=\"") + name + "\" fmla=\"val " + std::to_string(value) + "\"/>";
  auto node = std::make_unique<THtXMLNode>();
  node->ParseText(Utf8ToUtf16(xml + "</a:avLst>"));
  return node;
}

// Every preset evaluates for ordinary, tiny, empty and lopsided boxes, with its own adjust values
// and with extreme ones: the SVG is well-formed, every path's data valid with finite numbers,
// and with the definition's own values the drawing stays near its box (callout tails and the
// like reach outside it, but not far).
TEST(ShapeLibrary, EveryPresetDrawsForAnyBoxAndAdjustValues) {
  const TOOShapeLibrary& library = TOOShapeLibrary::ShapeLibrary();
  const double sizes[][2] = {{100, 50}, {1, 1}, {0, 0}, {40, 400}, {3000, 7}};
  std::vector<std::unique_ptr<THtXMLNode>> adjustSets;
  adjustSets.push_back(nullptr);
  for (int value : {0, -50000, 100000, 2000000000}) adjustSets.push_back(AdjustAll(value));
  int drawn = 0;
  for (size_t i = 0; i < library.Count(); ++i) {
    const THtXMLNode& definition = *library.Shape(i);
    const std::string name = Utf16ToUtf8(definition.Tag());
    for (const auto& size : sizes) {
      for (const auto& adjust : adjustSets) {
        TOOShape shape(definition, u"");
        shape.AdjustValues = adjust.get();
        int32_t counter = 0;
        UString svg;
        ASSERT_NO_THROW(svg = shape.ToSVG({0, 0, size[0], size[1]}, u"#4080c0", u"#000000", u"1px",
                                          counter, {}, u"", u"", 0))
            << name;
        auto root = ParseSVG(svg);
        ASSERT_TRUE(root) << name;
        const std::string context =
            name + " " + std::to_string(size[0]) + "x" + std::to_string(size[1]) +
            (adjust ? " adj " + Utf16ToUtf8(adjust->Child(0)->GetAttribute(u"fmla")) : "");
        std::vector<THtXMLNode*> paths = root->SelectNodes(u"path");
        EXPECT_FALSE(paths.empty()) << context;
        double extent = std::max(size[0], size[1]);
        for (THtXMLNode* path : paths) {
          TPathCheck check = CheckPathData(Utf16ToUtf8(path->GetAttribute(u"d")));
          EXPECT_EQ(check.Error, "") << context;
          if (adjust || extent == 0) continue;
          for (const TPointF& p : check.Points) {
            EXPECT_TRUE(p.X >= -extent && p.X <= size[0] + extent && p.Y >= -extent &&
                        p.Y <= size[1] + extent)
                << context << ": " << p.X << "," << p.Y;
          }
        }
        const TRectF& text = shape.TextRect;
        EXPECT_TRUE(std::isfinite(text.Left) && std::isfinite(text.Top) &&
                    std::isfinite(text.Right) && std::isfinite(text.Bottom))
            << context;
        // Not ordered: the published pie's rectangle swaps its guides, and the tabs' insets pass
        // each other in narrow boxes.
        if (!adjust) {
          EXPECT_TRUE(text.Left >= -extent && text.Right <= size[0] + extent &&
                      text.Top >= -extent && text.Bottom <= size[1] + extent)
              << context << " text " << text.Left << ".." << text.Right;
        }
        ++drawn;
      }
    }
  }
  EXPECT_EQ(drawn, 187 * 5 * 5);
}

// Hand-checked presets at 100 x 50 pixels with their default adjust values.
TEST(ShapeLibrary, PresetsFollowTheirFormulas) {
  struct Case {
    const char16_t* Name;
    std::vector<std::string> Paths;
    TRectF Text;
  } cases[] = {
      {u"rect", {"M0 0 100 0 100 50 0 50z "}, {0, 0, 100, 50}},
      // Corner radius ss * 16667 / 100000 = 8.3335 px; the text inset is 29289/100000 of it.
      {u"roundRect",
       {"M0 8.33A8.3335 8.3335 0 0 1 8.3335 0 L91.67 0A8.3335 8.3335 0 0 1 100 8.3335 L100 41.67A8.3335 8.3335 "
        "0 0 1 91.6665 50 L8.33 50A8.3335 8.3335 0 0 1 0 41.6665 z "},
       {2.4408, 2.4408, 97.5592, 47.5592}},
      // Four quarter arcs; the text rectangle is the inscribed one at 45 degrees.
      {u"ellipse",
       {"M0 25A50 25 0 0 1 50 0 50 25 0 0 1 100 25 50 25 0 0 1 50 50 50 25 0 0 1 0 25 z "},
       {14.6447, 7.3223, 85.3553, 42.6777}},
      // Shaft half the height, head ss * 50000 / 100000 = 25 px long.
      {u"rightArrow",
       {"M0 12.5 75 12.5 75 0 100 25 75 50 75 37.5 0 37.5z "},
       {0, 12.5, 87.5, 37.5}},
      // The tail's point at hc + w * -20833 / 100000, vc + h * 62500 / 100000.
      {u"wedgeRectCallout",
       {"M0 0 16.67 0 16.67 0 41.67 0 100 0 100 29.17 100 29.17 100 41.67 100 50 41.67 50 29.17 56.25 16.67 50 0 "
        "50 0 41.67 0 29.17 0 29.17z "},
       {0, 0, 100, 50}},
      // A quarter of the ellipse from 270 degrees: one filled wedge, one stroked arc.
      {u"arc",
       {"M50 0A50 25 0 0 1 100 25 L50 25z ", "M50 0A50 25 0 0 1 100 25 "},
       {50, 0, 100, 25}},
  };
  for (const Case& c : cases) {
    const THtXMLNode* definition = TOOShapeLibrary::ShapeLibrary().FindShape(c.Name);
    ASSERT_NE(definition, nullptr);
    TOOShape shape(*definition, u"");
    int32_t counter = 0;
    auto root = ParseSVG(
        shape.ToSVG({0, 0, 100, 50}, u"#000000", u"#000000", u"1px", counter, {}, u"", u"", 0));
    ASSERT_TRUE(root);
    std::vector<std::string> paths;
    for (THtXMLNode* path : root->SelectNodes(u"path"))
      paths.push_back(Utf16ToUtf8(path->GetAttribute(u"d")));
    EXPECT_EQ(paths, c.Paths) << Utf16ToUtf8(c.Name);
    EXPECT_NEAR(shape.TextRect.Left, c.Text.Left, 1e-3) << Utf16ToUtf8(c.Name);
    EXPECT_NEAR(shape.TextRect.Top, c.Text.Top, 1e-3) << Utf16ToUtf8(c.Name);
    EXPECT_NEAR(shape.TextRect.Right, c.Text.Right, 1e-3) << Utf16ToUtf8(c.Name);
    EXPECT_NEAR(shape.TextRect.Bottom, c.Text.Bottom, 1e-3) << Utf16ToUtf8(c.Name);
  }
}

// The package readers reach the geometry through the hook the reader start-up installs; a shape
// whose geometry cannot be drawn gives nothing, and the caller writes its text alone.
TEST(ShapeLibrary, DrawerForThePackageReaders) {
  THtXMLNode custom;
  custom.ParseText(
      u"<a:custGeom><a:gdLst><a:gd name=\"x\" fmla=\"foo 1\"/></a:gdLst><a:pathLst><a:path>"
      u"<a:moveTo><a:pt x=\"x\" y=\"0\"/></a:moveTo></a:path></a:pathLst></a:custGeom>");
  THtXMLNode avLst;
  avLst.ParseText(
      u"<a:avLst><a:gd name=\"adj1\" fmla=\"val 0\"/><a:gd name=\"adj2\" fmla=\"val 0\"/></a:avLst>");
  TShapeGeometryArgs args;
  args.Rect = {0, 0, 100, 50};
  args.Fill = u"data:image/png;base64,AA==";
  args.StrokeWidth = u"1px";
  args.InnerHTML = u"<p>Label</p>";
  int32_t counter = 7;

  args.PresetName = u"wedgeRectCallout";
  auto drawn = DrawShapeGeometry(args, counter);
  ASSERT_TRUE(drawn);
  EXPECT_EQ(
      drawn->SVG.rfind(
          u"<svg style=\"\" class=\"oo-shape\" shape-type=\"wedgeRectCallout\" shape-fill=\"url(#img8)\"",
          0),
      0u);
  EXPECT_NE(drawn->SVG.find(u"><p>Label</p></foreignObject></svg>"), UString::npos);
  EXPECT_EQ(counter, 8);
  EXPECT_EQ(drawn->TextRect.Right, 100);

  // The shape's own adjust values: the callout's tail moves to the centre.
  args.AdjustValues = &avLst;
  drawn = DrawShapeGeometry(args, counter);
  ASSERT_TRUE(drawn);
  EXPECT_NE(drawn->SVG.find(u"0 20.83 50 25 0 8.33"), UString::npos) << Utf16ToUtf8(drawn->SVG);

  args.PresetName = u"noSuchShape";
  EXPECT_FALSE(DrawShapeGeometry(args, counter));
  args.CustomGeometry = &custom;
  EXPECT_FALSE(DrawShapeGeometry(args, counter));
  EXPECT_EQ(counter, 9) << "a failed drawing leaves the counter";
}

}  // namespace

}  // namespace shape_library_test
