/*
 * Indexes a ZIP of preset definitions by entry name when it is built, parses each definition the
 * first time it is asked for, and reads the ZIP under a lock so that concurrent first requests do
 * not share its reader. The process-wide library is a function-local static, so it is built on the
 * first ShapeLibrary call, and a build that throws is tried again on the next call.
 * DrawShapeGeometry picks the custom geometry or looks up the preset, runs TOOShape::ToSVG on it,
 * and turns any EHtException into no result.
 */
#include "drawing/geometry/OOShapeLibrary.h"

#include <string_view>
#include <utility>

#include "drawing/geometry/OOShape.h"
#include "platform/Exceptions.h"
#include "platform/Resources.h"
#include "platform/XMLNode.h"
#include "platform/ZipPackage.h"

namespace {

// A definition is a few kilobytes; anything far larger is not one.
constexpr int64_t kMaxDefinitionSize = int64_t{1} << 20;

}  // namespace

TOOShapeLibrary::TOOShapeLibrary(std::span<const uint8_t> zipBytes)
    : FZip(TZipFile::OpenMemory(zipBytes)) {
  // Only entries ending in ".xml" with a non-empty stem count, and the stem becomes the name:
  // "roundRect.xml" gives "roundRect" with its ZIP index.
  std::vector<std::pair<UString, int>> found;
  for (int i = 0; i < FZip->Count(); ++i) {
    const UString& entry = FZip->Name(i);
    if (entry.size() > 4 && entry.ends_with(u".xml"))
      found.emplace_back(entry.substr(0, entry.size() - 4), i);
  }
  // FEntries gets its final size here and never grows, because TEntry holds a once_flag, which
  // cannot be moved, and FByName stores indices into it.
  FEntries = std::vector<TEntry>(found.size());
  FByName.reserve(found.size());
  for (size_t i = 0; i < found.size(); ++i) {
    FEntries[i].Name = std::move(found[i].first);
    FEntries[i].ZipIndex = found[i].second;
    // emplace leaves an existing key alone, so a repeated name keeps its first entry.
    FByName.emplace(FEntries[i].Name, i);
  }
}

TOOShapeLibrary::~TOOShapeLibrary() = default;

const TOOShapeLibrary& TOOShapeLibrary::ShapeLibrary() {
  static const TOOShapeLibrary library = [] {
    auto bytes = FindResource("PRESETSHAPES");
    if (!bytes)
      throw EHtOfficeException("The preset shape definitions are missing from the program");
    return TOOShapeLibrary(*bytes);
  }();
  return library;
}

const THtXMLNode* TOOShapeLibrary::Shape(size_t index) const {
  const TEntry& entry = FEntries[index];
  // call_once parses each entry at most once, and other callers wait for it; if Parse throws, the
  // flag stays unset and a later request parses again.
  std::call_once(entry.Parsed, [&] {
    std::vector<uint8_t> xml;
    {
      const std::lock_guard<std::mutex> lock(FZipLock);
      // The size limit bounds what one entry can cost to read.
      xml = FZip->Bytes(entry.ZipIndex, kMaxDefinitionSize);
    }
    auto node = std::make_unique<THtXMLNode>();
    node->Parse(std::string_view(reinterpret_cast<const char*>(xml.data()), xml.size()));
    entry.Node = std::move(node);
  });
  return entry.Node.get();
}

const THtXMLNode* TOOShapeLibrary::FindShape(UStringView name) const {
  auto it = FByName.find(UString(name));
  if (it == FByName.end()) return nullptr;
  const THtXMLNode* definition = Shape(it->second);
  // An entry named for one element that holds another is not that definition.
  return definition->Tag() == name ? definition : nullptr;
}

std::optional<TShapeGeometrySVG> DrawShapeGeometry(const TShapeGeometryArgs& args,
                                                   int32_t& pictureCounter) {
  try {
    std::unique_ptr<TOOShape> shape;
    if (args.CustomGeometry) {
      // Custom geometry elements carry the "a:" prefix; library definitions have none.
      shape = std::make_unique<TOOShape>(*args.CustomGeometry, u"a:");
    } else {
      const THtXMLNode* definition = TOOShapeLibrary::ShapeLibrary().FindShape(args.PresetName);
      if (!definition) return std::nullopt;
      shape = std::make_unique<TOOShape>(*definition, u"");
    }
    shape->AdjustValues = args.AdjustValues;
    // The caller's counter is written back only after ToSVG returns, so a geometry that throws
    // leaves the document's picture numbering unchanged.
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
