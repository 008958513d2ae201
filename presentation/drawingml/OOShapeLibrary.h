// The preset shape geometries of DrawingML ("rect", "roundRect", "rightArrow", ... 187 in all),
// compiled into the program as the ZIP resource "PRESETSHAPEDEFINITIONS". The library is read and
// parsed once per process, on first use, and only read afterwards, so readers on several threads
// share it. Also the drawer that the package readers reach through docconv/base/ShapeGeometry.h.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>

#include "docconv/base/ShapeGeometry.h"
#include "platform/UString.h"

class THtXMLNode;

class TOOShapeLibrary {
 public:
  // The process-wide library, read on the first call (any thread). A missing or damaged
  // resource raises EHtOfficeException; the next call tries again.
  static const TOOShapeLibrary& ShapeLibrary();

  // The definition whose element name is `name`, compared exactly ("Rect" is not "rect"), or
  // null. The node lives as long as the program.
  const THtXMLNode* FindShape(UStringView name) const;
  // The definitions element; its children are the definitions.
  const THtXMLNode& Root() const { return *FRoot; }

  // Reads a library from the bytes of a ZIP holding "presetShapeDefinitions.xml" (the entry
  // name compared without regard to case).
  explicit TOOShapeLibrary(std::span<const uint8_t> zipBytes);
  ~TOOShapeLibrary();
  TOOShapeLibrary(const TOOShapeLibrary&) = delete;
  TOOShapeLibrary& operator=(const TOOShapeLibrary&) = delete;

 private:
  std::unique_ptr<THtXMLNode> FRoot;
  std::unordered_map<UString, const THtXMLNode*> FByName;
};

// Draws a preset (from the library) or custom geometry as TOOShape does. Nothing for an unknown
// preset or a geometry whose formulas cannot be evaluated: one bad geometry costs only itself.
// The reader library's start-up installs it with SetShapeGeometryToSVG.
std::optional<TShapeGeometrySVG> DrawShapeGeometry(const TShapeGeometryArgs& args,
                                                   int32_t& pictureCounter);
