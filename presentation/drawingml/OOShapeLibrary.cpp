/*
 * Loads the preset geometry definitions from a ZIP in the program's resources. One expat pass
 * records the name and byte range of each child of the root, and no tree is built at load. Each
 * definition is parsed from its slice of the stored UTF-8 text only on its first request, guarded
 * by that entry's once_flag. DrawShapeGeometry takes a custom geometry or looks up a preset by
 * name, then draws it through TOOShape. An EHtException becomes no result.
 */
#include "presentation/drawingml/OOShapeLibrary.h"

#include <algorithm>
#include <string_view>

#include "platform/Exceptions.h"
#include "platform/Resources.h"
#include "platform/XMLExpat.h"
#include "platform/XMLNode.h"
#include "platform/ZipPackage.h"
#include "presentation/drawingml/OOShape.h"

namespace {

// The published file is about 540 KB; anything far larger is not it.
constexpr int64_t kMaxDefinitionsSize = int64_t{16} << 20;

// Finds the byte range of each child of the root in one pass that builds no tree.
class TDefinitionScan : public TXMLExpatSession {
 public:
  // Offset and End are byte positions in the UTF-8 text that the scan ran over.
  struct TRange {
    UString Name;
    size_t Offset = 0, End = 0;
  };
  UString RootName;
  std::vector<TRange> Ranges;

 protected:
  // FDepth counts the open elements: depth 0 is the root and depth 1 is a definition. End starts
  // at the close of the start tag, so a definition with no end tag of its own is still covered.
  void OnStartElement(const UString& name, std::vector<TAttribute>&) override {
    if (FDepth == 0) RootName = name;
    if (FDepth == 1) {
      const size_t offset = static_cast<size_t>(EventOffset());
      Ranges.push_back({name, offset, offset + static_cast<size_t>(EventLength())});
    }
    ++FDepth;
  }
  void OnEndElement(const UString&) override {
    // The decrement comes first, so closing a definition takes FDepth from 2 to 1. Deeper elements
    // add no range, so back() is that definition, and End grows to the end of its end tag.
    if (--FDepth == 1)
      Ranges.back().End =
          std::max(Ranges.back().End, static_cast<size_t>(EventOffset() + EventLength()));
  }
  // Text is not kept; only the ranges are needed.
  void OnText(UString&&) override {}

 private:
  int FDepth = 0;
};

}  // namespace

TOOShapeLibrary::TOOShapeLibrary(std::span<const uint8_t> zipBytes) {
  std::unique_ptr<TZipFile> zip = TZipFile::OpenMemory(zipBytes);
  std::vector<uint8_t> xml = zip->Bytes(u"presetshapedefinitions.xml", kMaxDefinitionsSize);
  // The parser takes a byte-order mark when there is one; the published file has none.
  std::string storage;
  const std::string_view utf8 = XMLBytesToUtf8(
      std::string_view(reinterpret_cast<const char*>(xml.data()), xml.size()), storage);
  // assign copies the text, so FText holds its own bytes whether the view points into `xml` or
  // into `storage`.
  FText.assign(utf8);
  TDefinitionScan scan;
  // The scan runs over FText itself, so its offsets index the text that Shape slices later.
  scan.Run(FText);
  FRootName = std::move(scan.RootName);
  // TEntry holds a once_flag, which can be neither copied nor moved. The vector is therefore built
  // at its final size instead of being grown.
  FEntries = std::vector<TEntry>(scan.Ranges.size());
  FByName.reserve(FEntries.size());
  for (size_t i = 0; i < FEntries.size(); ++i) {
    TEntry& entry = FEntries[i];
    entry.Name = std::move(scan.Ranges[i].Name);
    entry.Offset = scan.Ranges[i].Offset;
    entry.Length = scan.Ranges[i].End - scan.Ranges[i].Offset;
    // emplace keeps the first index when a name repeats.
    FByName.emplace(entry.Name, i);
  }
}

TOOShapeLibrary::~TOOShapeLibrary() = default;

const TOOShapeLibrary& TOOShapeLibrary::ShapeLibrary() {
  // The function-local static is built once, even with several threads calling. If the lambda
  // throws, the next call runs it again.
  static const TOOShapeLibrary library = [] {
    auto bytes = FindResource("PRESETSHAPEDEFINITIONS");
    if (!bytes)
      throw EHtOfficeException("The preset shape definitions are missing from the program");
    return TOOShapeLibrary(*bytes);
  }();
  return library;
}

const THtXMLNode* TOOShapeLibrary::Shape(size_t index) const {
  // index must be below Count().
  const TEntry& entry = FEntries[index];
  // The whole file parsed as XML before, so each definition is well-formed on its own.
  std::call_once(entry.Parsed, [&] {
    auto node = std::make_unique<THtXMLNode>();
    node->Parse(std::string_view(FText).substr(entry.Offset, entry.Length));
    entry.Node = std::move(node);
  });
  return entry.Node.get();
}

const THtXMLNode* TOOShapeLibrary::FindShape(UStringView name) const {
  auto it = FByName.find(UString(name));
  return it == FByName.end() ? nullptr : Shape(it->second);
}

std::optional<TShapeGeometrySVG> DrawShapeGeometry(const TShapeGeometryArgs& args,
                                                   int32_t& pictureCounter) {
  try {
    std::unique_ptr<TOOShape> shape;
    // Custom geometry elements carry the "a:" prefix; the library's definitions are read without
    // one.
    if (args.CustomGeometry) {
      shape = std::make_unique<TOOShape>(*args.CustomGeometry, u"a:");
    } else {
      const THtXMLNode* definition = TOOShapeLibrary::ShapeLibrary().FindShape(args.PresetName);
      if (!definition) return std::nullopt;
      shape = std::make_unique<TOOShape>(*definition, u"");
    }
    shape->AdjustValues = args.AdjustValues;
    // The caller's counter is written back only after ToSVG returns, so a throw leaves it
    // unchanged.
    int32_t counter = pictureCounter;
    TShapeGeometrySVG result;
    result.SVG = shape->ToSVG(args.Rect, args.Fill, args.Stroke, args.StrokeWidth, counter,
                              args.Crop, args.Style, args.InnerHTML, args.Dash, args.FillIsPicture);
    result.TextRect = shape->TextRect;
    pictureCounter = counter;
    return result;
  } catch (const EHtException&) {
    // An unknown formula, or a library that cannot be read: no geometry for this shape.
    return std::nullopt;
  }
}
