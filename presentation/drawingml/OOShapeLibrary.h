// The preset shape geometries of DrawingML ("rect", "roundRect", "rightArrow", ... 187 in all),
// compiled into the program as the ZIP resource "PRESETSHAPEDEFINITIONS". The library is read
// once per process, on first use, and only read afterwards, so readers on several threads share
// it: the definitions file is inflated and its definitions located, and each definition is parsed
// the first time a shape asks for it. A deck that draws three presets parses three. Also the
// drawer that the package readers reach through docconv/base/ShapeGeometry.h.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "docconv/base/ShapeGeometry.h"
#include "platform/UString.h"

class THtXMLNode;

class TOOShapeLibrary {
 public:
  // The process-wide library, read on the first call (any thread). A missing or damaged
  // resource raises EHtOfficeException; the next call tries again.
  static const TOOShapeLibrary& ShapeLibrary();

  // The definition whose element name is `name`, compared exactly ("Rect" is not "rect"), or
  // null. Parsed on its first request; the node lives as long as the library.
  const THtXMLNode* FindShape(UStringView name) const;
  // The definitions in the order of the file, and the name of the element that holds them.
  size_t Count() const { return FEntries.size(); }
  const UString& Name(size_t index) const { return FEntries[index].Name; }
  const THtXMLNode* Shape(size_t index) const;
  const UString& RootName() const { return FRootName; }

  // Reads a library from the bytes of a ZIP holding "presetShapeDefinitions.xml" (the entry
  // name compared without regard to case). Text that is not well-formed XML raises EHtXML.
  explicit TOOShapeLibrary(std::span<const uint8_t> zipBytes);
  ~TOOShapeLibrary();
  TOOShapeLibrary(const TOOShapeLibrary&) = delete;
  TOOShapeLibrary& operator=(const TOOShapeLibrary&) = delete;

 private:
  // One definition: its bytes in FText, and the tree once parsed.
  struct TEntry {
    UString Name;
    size_t Offset = 0, Length = 0;
    mutable std::once_flag Parsed;
    mutable std::unique_ptr<THtXMLNode> Node;
  };

  std::string FText;  // the definitions file as UTF-8
  UString FRootName;
  std::vector<TEntry> FEntries;
  std::unordered_map<UString, size_t> FByName;  // the first definition of each name
};

// Draws a preset (from the library) or custom geometry as TOOShape does. Nothing for an unknown
// preset or a geometry whose formulas cannot be evaluated: one bad geometry costs only itself.
// The reader library's start-up installs it with SetShapeGeometryToSVG.
std::optional<TShapeGeometrySVG> DrawShapeGeometry(const TShapeGeometryArgs& args,
                                                   int32_t& pictureCounter);
