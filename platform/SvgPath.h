// A vector path as the PDF content processor builds it: figures of moves, lines, cubic Bezier
// curves and closes, written out as SVG path data. The text is deterministic (fixed command
// letters, numbers with at most two decimals) because equal texts are compared to share clip
// paths between runs.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/Matrix.h"
#include "platform/UString.h"

enum class TPathCommand : uint8_t { Move, Line, Curve, Close };

struct TPathSegment {
  TPathCommand Command = TPathCommand::Move;
  // Move and Line use P[0]; Curve uses the control points P[0], P[1] and the end P[2].
  TPointF P[3];
};

class THtCustomPath {
 public:
  // The curve-flattening tolerance in path units, used when bounds are measured; values below
  // 1e-6 are raised to it.
  void SetTolerance(double tolerance);
  double Tolerance() const { return tolerance_; }

  void MoveTo(double x, double y);
  // A line or curve without a current point starts at the origin, as if moved there.
  void LineTo(double x, double y);
  void CurveTo(double x1, double y1, double x2, double y2, double x3, double y3);
  // Closes the current figure; nothing when there is no open figure.
  void Close();
  // A closed rectangle figure: move to (x, y), three lines, close.
  void AddRect(double x, double y, double width, double height);

  void Clear() { segments_.clear(); }
  bool Empty() const { return segments_.empty(); }
  const std::vector<TPathSegment>& Segments() const { return segments_; }

  bool HasCurves() const;
  // One figure whose four corners form an axis-aligned rectangle, closed or not, with or without
  // a final line back to the start.
  bool IsRect() const;
  // The bounding box of the path as drawn (curves flattened with the tolerance); all zero when the
  // path is empty.
  TRectF GetBounds() const;
  // Maps every point through the matrix.
  void Transform(const THtMatrixData& matrix);

  // SVG path data: "M10 20L30 40C1 2 3 4 5 6Z", numbers with at most two decimals.
  UString AsString() const;

 private:
  std::vector<TPathSegment> segments_;
  double tolerance_ = 0.25;
};
