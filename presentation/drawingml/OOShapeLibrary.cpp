#include "presentation/drawingml/OOShapeLibrary.h"

#include "platform/Exceptions.h"
#include "platform/Resources.h"
#include "platform/XMLNode.h"
#include "platform/ZipPackage.h"
#include "presentation/drawingml/OOShape.h"

namespace {

// The published file is about 540 KB; anything far larger is not it.
constexpr int64_t kMaxDefinitionsSize = int64_t{16} << 20;

}  // namespace

TOOShapeLibrary::TOOShapeLibrary(std::span<const uint8_t> zipBytes)
    : FRoot(std::make_unique<THtXMLNode>()) {
  std::unique_ptr<TZipFile> zip = TZipFile::OpenMemory(zipBytes);
  std::vector<uint8_t> xml = zip->Bytes(u"presetshapedefinitions.xml", kMaxDefinitionsSize);
  // The parser takes a byte-order mark when there is one; the published file has none.
  FRoot->Parse(std::string_view(reinterpret_cast<const char*>(xml.data()), xml.size()));
  FByName.reserve(FRoot->ChildCount());
  for (size_t i = 0; i < FRoot->ChildCount(); ++i)
    FByName.emplace(FRoot->Child(i)->Tag(), FRoot->Child(i));
}

TOOShapeLibrary::~TOOShapeLibrary() = default;

const TOOShapeLibrary& TOOShapeLibrary::ShapeLibrary() {
  static const TOOShapeLibrary library = [] {
    auto bytes = FindResource("PRESETSHAPEDEFINITIONS");
    if (!bytes)
      throw EHtOfficeException("The preset shape definitions are missing from the program");
    return TOOShapeLibrary(*bytes);
  }();
  return library;
}

const THtXMLNode* TOOShapeLibrary::FindShape(UStringView name) const {
  auto it = FByName.find(UString(name));
  return it == FByName.end() ? nullptr : it->second;
}

std::optional<TShapeGeometrySVG> DrawShapeGeometry(const TShapeGeometryArgs& args,
                                                   int32_t& pictureCounter) {
  try {
    std::unique_ptr<TOOShape> shape;
    if (args.CustomGeometry) {
      shape = std::make_unique<TOOShape>(*args.CustomGeometry, u"a:");
    } else {
      const THtXMLNode* definition = TOOShapeLibrary::ShapeLibrary().FindShape(args.PresetName);
      if (!definition) return std::nullopt;
      shape = std::make_unique<TOOShape>(*definition, u"");
    }
    shape->AdjustValues = args.AdjustValues;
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
