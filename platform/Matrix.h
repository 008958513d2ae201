// The affine matrix the readers place text and shapes with: x' = a*x + c*y + e,
// y' = b*x + d*y + f, six single-precision values and a kind that lets callers skip work for
// identity, translation and scale matrices. Also the plain point and rectangle types in pixels.
#pragma once

#include <cstdint>

#include "platform/UString.h"

struct TPointF {
  double X = 0;
  double Y = 0;
};

struct TRectF {
  double Left = 0;
  double Top = 0;
  double Right = 0;
  double Bottom = 0;

  double Width() const { return Right - Left; }
  double Height() const { return Bottom - Top; }
};

// General covers rotation and skew (b or c not zero). Scale may also translate.
enum class TMatrixKind : uint8_t { Identity = 0, Translation = 1, Scale = 2, General = 3 };

// Whether two single-precision values are equal within the larger of 1e-4 and 1e-4 times the
// smaller magnitude; a value compared with 0 must be within 1e-4.
bool SameSingle(double x, double y);

struct THtMatrixData {
  float a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  TMatrixKind Kind = TMatrixKind::Identity;

  static THtMatrixData Identity() { return {}; }
  // The matrix of six values, classified.
  static THtMatrixData Make(double a, double b, double c, double d, double e, double f);

  // Sets Kind from the values (within SameSingle of 0 and 1).
  void Classify();
  bool IsIdentity() const { return Kind == TMatrixKind::Identity; }

  // The matrix that applies `first` and then this one; classified.
  THtMatrixData Multiply(const THtMatrixData& first) const;
  // Applies a rotation by `degrees` after this matrix (positive turns from the x axis towards the
  // y axis, clockwise on a y-down page); classified. Multiples of 90 degrees are exact.
  void Rotation(double degrees);

  // a, b, c and d equal within 1e-6.
  bool SameAs(const THtMatrixData& other) const;

  TPointF TransformPoint(double x, double y) const;
  // The bounding rectangle of the rectangle's four corners after transformation.
  TRectF TransformRect(const TRectF& rect) const;

  // The transform as SVG or CSS text: "" for the identity, "translate(e,f)", "scale(a,d)",
  // "rotate(deg)" for a pure rotation about the origin, else "matrix(a,b,c,d,e,f)". a to d carry at
  // most 4 decimals, offsets and angles at most 2. With cssLengths the units CSS needs are written
  // ("px" in translate(), "deg" in rotate()); matrix() numbers stay unitless in both languages.
  UString SVGTransform(bool cssLengths = false) const;
};
