/*
 * Gives no geometry for any request: the answer is always empty.
 */
#include "presentation/ShapeGeometry.h"

std::optional<TShapeGeometry> DrawShapeGeometry(const TShapeGeometryRequest&) { return std::nullopt; }
