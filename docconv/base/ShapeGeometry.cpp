/*
 * Keeps one process-wide drawer that turns shape geometry into SVG; ShapeGeometryToSVG calls the
 * drawer set last, and gives nothing while none is set.
 */
#include "docconv/base/ShapeGeometry.h"

#include <atomic>

namespace {

// Atomic, so a drawer set on one thread is read whole by calls on another.
std::atomic<TShapeGeometryToSVG> gShapeGeometryToSVG{nullptr};

}  // namespace

void SetShapeGeometryToSVG(TShapeGeometryToSVG drawer) { gShapeGeometryToSVG.store(drawer); }

std::optional<TShapeGeometrySVG> ShapeGeometryToSVG(const TShapeGeometryArgs& args,
                                                    int32_t& pictureCounter) {
  TShapeGeometryToSVG drawer = gShapeGeometryToSVG.load();
  if (!drawer) return std::nullopt;
  return drawer(args, pictureCounter);
}
