/*
 * Builds, combines and prints the affine matrices of Matrix.h. Make narrows the six values to
 * float and then calls Classify. Multiply and Rotation both build their results through Make, so
 * the Kind they carry matches the stored floats, not the doubles they were computed from.
 * SVGTransform reads Kind to choose the shortest SVG or CSS form, and falls back to matrix()
 * whenever the narrower form cannot express the values.
 */
#include "platform/Matrix.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "platform/Numbers.h"

namespace {

// Decimals written for a to d and for e, f and angles; FormatFloat trims trailing zeros, so
// 0.333333 prints as "0.3333" and an offset of 1.5 as "1.5".
constexpr int kLinearDecimals = 4;
constexpr int kOffsetDecimals = 2;

// The smaller magnitude is 0 here, so the tolerance is the absolute 1e-4: b = 0.00005 counts as
// zero.
bool IsZero(double v) { return SameSingle(v, 0.0); }

}  // namespace

// The tolerance grows with the values: 1000 and 1000.05 give max(1e-4, 0.1) = 0.1, so they compare
// equal.
bool SameSingle(double x, double y) {
  const double tolerance = std::max(1e-4, 1e-4 * std::min(std::fabs(x), std::fabs(y)));
  return std::fabs(x - y) <= tolerance;
}

THtMatrixData THtMatrixData::Make(double a, double b, double c, double d, double e, double f) {
  THtMatrixData m;
  m.a = static_cast<float>(a);
  m.b = static_cast<float>(b);
  m.c = static_cast<float>(c);
  m.d = static_cast<float>(d);
  m.e = static_cast<float>(e);
  m.f = static_cast<float>(f);
  m.Classify();
  return m;
}

// The order of the tests decides the kind: any b or c off zero makes General whatever the scale or
// offset, and a scale with an offset stays Scale, so Translation always has a and d at 1.
void THtMatrixData::Classify() {
  if (!IsZero(b) || !IsZero(c)) {
    Kind = TMatrixKind::General;
  } else if (!SameSingle(a, 1.0) || !SameSingle(d, 1.0)) {
    Kind = TMatrixKind::Scale;
  } else if (!IsZero(e) || !IsZero(f)) {
    Kind = TMatrixKind::Translation;
  } else {
    Kind = TMatrixKind::Identity;
  }
}

THtMatrixData THtMatrixData::Multiply(const THtMatrixData& first) const {
  // Widens to double so the products and sums are rounded to float once, in Make. The result
  // applies `first` first: first = offset e 10, this = scale 2 gives e = 2*10 = 20.
  const double ta = a, tb = b, tc = c, td = d, te = e, tf = f;
  const double fa = first.a, fb = first.b, fc = first.c, fd = first.d, fe = first.e, ff = first.f;
  return Make(ta * fa + tc * fb, tb * fa + td * fb, ta * fc + tc * fd, tb * fc + td * fd,
              ta * fe + tc * ff + te, tb * fe + td * ff + tf);
}

void THtMatrixData::Rotation(double degrees) {
  // fmod keeps the sign of its argument, so -90 stays -90 here and becomes 270 on the next line.
  double turn = std::fmod(degrees, 360.0);
  if (turn < 0) turn += 360.0;
  double cosine = 0, sine = 0;
  // The quarter turns are set exactly, because cos of pi/2 in double is a tiny nonzero value that
  // would make the matrix General with a stray c.
  if (turn == 0) {
    cosine = 1;
  } else if (turn == 90) {
    sine = 1;
  } else if (turn == 180) {
    cosine = -1;
  } else if (turn == 270) {
    sine = -1;
  } else {
    const double radians = turn * std::numbers::pi / 180.0;
    cosine = std::cos(radians);
    sine = std::sin(radians);
  }
  *this = Make(cosine, sine, -sine, cosine, 0, 0).Multiply(*this);
}

bool THtMatrixData::SameAs(const THtMatrixData& other) const {
  // Only the linear part is compared; e, f and Kind are ignored.
  auto same = [](float x, float y) { return std::fabs(static_cast<double>(x) - y) <= 1e-6; };
  return same(a, other.a) && same(b, other.b) && same(c, other.c) && same(d, other.d);
}

TPointF THtMatrixData::TransformPoint(double x, double y) const {
  return {a * x + c * y + e, b * x + d * y + f};
}

TRectF THtMatrixData::TransformRect(const TRectF& rect) const {
  const TPointF corners[] = {
      TransformPoint(rect.Left, rect.Top), TransformPoint(rect.Right, rect.Top),
      TransformPoint(rect.Right, rect.Bottom), TransformPoint(rect.Left, rect.Bottom)};
  // Starting from the first corner, rather than from zeros, keeps the origin out of the bounds.
  TRectF out{corners[0].X, corners[0].Y, corners[0].X, corners[0].Y};
  for (const TPointF& p : corners) {
    out.Left = std::min(out.Left, p.X);
    out.Top = std::min(out.Top, p.Y);
    out.Right = std::max(out.Right, p.X);
    out.Bottom = std::max(out.Bottom, p.Y);
  }
  return out;
}

UString THtMatrixData::SVGTransform(bool cssLengths) const {
  const std::string unit = cssLengths ? "px" : "";
  auto linear = [](float v) { return FormatFloat(v, kLinearDecimals); };
  auto offset = [](float v) { return FormatFloat(v, kOffsetDecimals); };
  // Both scale() and rotate() act about the origin, so either one applies only when there is no
  // offset.
  const bool noOffset = IsZero(e) && IsZero(f);
  std::string text;
  switch (Kind) {
    case TMatrixKind::Identity: break;
    case TMatrixKind::Translation:
      text = "translate(" + offset(e) + unit + "," + offset(f) + unit + ")";
      break;
    case TMatrixKind::Scale:
      // A Scale kind with an offset writes nothing here and is caught below as matrix().
      if (noOffset) {
        text = "scale(" + linear(a) + "," + linear(d) + ")";
      }
      break;
    case TMatrixKind::General:
      // A pure rotation has a = d, b = -c and a unit first column. A quarter turn (a 0, b 1) gives
      // atan2(1, 0) = 90, so the output is "rotate(90)", or "rotate(90deg)" in CSS. A rotation
      // combined with a scale fails the length test and becomes matrix().
      if (noOffset && SameSingle(a, d) && SameSingle(b, -c) &&
          SameSingle(static_cast<double>(a) * a + static_cast<double>(b) * b, 1.0)) {
        const double degrees =
            std::atan2(static_cast<double>(b), static_cast<double>(a)) * 180.0 / std::numbers::pi;
        text = "rotate(" + FormatFloat(degrees, kOffsetDecimals) + (cssLengths ? "deg)" : ")");
      }
      break;
  }
  // Only the identity leaves the text empty.
  if (text.empty() && Kind != TMatrixKind::Identity) {
    text = "matrix(" + linear(a) + "," + linear(b) + "," + linear(c) + "," + linear(d) + "," +
           offset(e) + "," + offset(f) + ")";
  }
  return AsciiToUtf16(text);
}
