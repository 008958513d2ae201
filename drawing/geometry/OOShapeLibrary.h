// The preset shape geometries of DrawingML ("rect", "roundRect", "rightArrow", ... 187 in all),
// compiled into the program as the ZIP resource "PRESETSHAPES": one entry "<name>.xml" per
// definition, split at build time from the published definitions file. The library opens it once
// per process, on first use, and parses each definition the first time a shape asks for it, so a
// deck that draws three presets reads three; a parsed definition is only read afterwards, and
// readers on several threads share them. Also the drawer every reader calls for shape geometry
// (DrawShapeGeometry, over the records of ShapeGeometry.h).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "drawing/geometry/ShapeGeometry.h"
#include "platform/UString.h"

class THtXMLNode;
class TZipFile;

class TOOShapeLibrary {
 public:
  // The process-wide library, opened on the first call (any thread). A missing or damaged
  // resource raises EHtOfficeException; the next call tries again.
  static const TOOShapeLibrary& ShapeLibrary();

  // The definition whose element name is `name`, compared exactly ("Rect" is not "rect"), or
  // null. Parsed on its first request, which raises EHtXML for an entry that is not well-formed
  // XML; the node lives as long as the library.
  const THtXMLNode* FindShape(UStringView name) const;
  // The definitions in the order of the package.
  size_t Count() const { return FEntries.size(); }
  const UString& Name(size_t index) const { return FEntries[index].Name; }
  const THtXMLNode* Shape(size_t index) const;

  // Opens a library from the bytes of a ZIP whose entries "<name>.xml" each hold one definition
  // element (other entries are left alone). The bytes must outlive the library. Bytes that are no
  // ZIP raise EHtOfficeException.
  explicit TOOShapeLibrary(std::span<const uint8_t> zipBytes);
  ~TOOShapeLibrary();
  TOOShapeLibrary(const TOOShapeLibrary&) = delete;
  TOOShapeLibrary& operator=(const TOOShapeLibrary&) = delete;

 private:
  struct TEntry {
    UString Name;
    int ZipIndex = 0;
    mutable std::once_flag Parsed;
    mutable std::unique_ptr<THtXMLNode> Node;
  };

  std::unique_ptr<TZipFile> FZip;
  // The package is read by one definition at a time: its reader is not shared safely.
  mutable std::mutex FZipLock;
  std::vector<TEntry> FEntries;
  std::unordered_map<UString, size_t> FByName;  // the first definition of each name
};

// Draws a preset (from the library) or custom geometry as TOOShape does. Nothing for an unknown
// preset or a geometry whose formulas cannot be evaluated: one bad geometry costs only itself.
// `pictureCounter` numbers picture patterns across a document and grows by one for a picture
// fill.
std::optional<TShapeGeometrySVG> DrawShapeGeometry(const TShapeGeometryArgs& args,
                                                   int32_t& pictureCounter);
