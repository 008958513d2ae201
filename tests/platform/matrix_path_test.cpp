/*
 * Tests the matrix type and the SVG path builder by their results: how a matrix is classified, the
 * order Multiply and Rotation compose in, the transform text written for SVG and CSS, and how
 * paths print, spot axis-aligned rectangles and bound themselves. Path tests reuse matrices
 * through Transform, so a change in classification or composition shows in both.
 */
#include <gtest/gtest.h>

#include "platform/Matrix.h"
#include "platform/SvgPath.h"

namespace matrix_path_test {

namespace {

// Gives the SVG attribute form, or the CSS value form when css is set; an identity gives empty
// text.
std::string Svg(const THtMatrixData& m, bool css = false) {
  return Utf16ToUtf8(m.SVGTransform(css));
}

}  // namespace

TEST(Matrix, ClassifiesByValues) {
  struct Case {
    double a, b, c, d, e, f;
    TMatrixKind kind;
  };
  // An offset of 0.00001 still counts as identity, a translation with a and d at 1 is Translation,
  // and a or d away from 1 gives Scale even with a translation or when all six are zero; only a
  // nonzero b or c gives General.
  const Case cases[] = {
      {1, 0, 0, 1, 0, 0, TMatrixKind::Identity},
      {1.00001, 0.00001, 0, 0.99999, 0.00005, 0, TMatrixKind::Identity},
      {1, 0, 0, 1, 3, 0, TMatrixKind::Translation},
      {1, 0, 0, 1, 0, -0.5, TMatrixKind::Translation},
      {1.333333, 0, 0, -1.333333, 0, 1056, TMatrixKind::Scale},
      {2, 0, 0, 2, 0, 0, TMatrixKind::Scale},
      {-1, 0, 0, 1, 0, 0, TMatrixKind::Scale},
      {0, 1, -1, 0, 0, 0, TMatrixKind::General},
      {1, 0, 0.5, 1, 0, 0, TMatrixKind::General},
      {0, 0, 0, 0, 0, 0, TMatrixKind::Scale},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(THtMatrixData::Make(c.a, c.b, c.c, c.d, c.e, c.f).Kind, c.kind)
        << c.a << " " << c.b << " " << c.e;
  }
}

TEST(Matrix, MultiplyAppliesTheArgumentFirst) {
  // cm applies first: (0, 0) goes to (72, 72), then page gives 72 × 1.333333 ≈ 96 and 1056 − 96 ≈
  // 960.
  const THtMatrixData page = THtMatrixData::Make(1.333333, 0, 0, -1.333333, 0, 1056);
  const THtMatrixData cm = THtMatrixData::Make(1, 0, 0, 1, 72, 72);
  const THtMatrixData both = page.Multiply(cm);
  const TPointF p = both.TransformPoint(0, 0);
  EXPECT_NEAR(p.X, 96, 1e-3);
  EXPECT_NEAR(p.Y, 960, 1e-3);
  EXPECT_EQ(both.Kind, TMatrixKind::Scale);
  // Translating then scaling differs from scaling then translating.
  const THtMatrixData scale = THtMatrixData::Make(2, 0, 0, 2, 0, 0);
  EXPECT_NEAR(scale.Multiply(cm).TransformPoint(1, 1).X, 146, 1e-4);
  EXPECT_NEAR(cm.Multiply(scale).TransformPoint(1, 1).X, 74, 1e-4);
  EXPECT_TRUE(THtMatrixData::Identity().Multiply(THtMatrixData::Identity()).IsIdentity());
  const THtMatrixData flip = THtMatrixData::Make(-1, 0, 0, 1, 0, 0);
  EXPECT_TRUE(flip.Multiply(flip).IsIdentity());
}

TEST(Matrix, RotationKeepsFlipsAndAppliesAfterThem) {
  THtMatrixData m;
  m.a = -1;  // horizontal flip
  m.Classify();
  m.Rotation(90);
  // (1, 0) flips to (-1, 0), then turns a quarter clockwise (y down) to (0, -1).
  const TPointF p = m.TransformPoint(1, 0);
  EXPECT_DOUBLE_EQ(p.X, 0);
  EXPECT_DOUBLE_EQ(p.Y, -1);
  EXPECT_EQ(m.Kind, TMatrixKind::General);
  THtMatrixData full;
  // A full turn must come back classified as identity, and a half turn as the scale (-1, -1)
  // rather than as a rotation.
  full.Rotation(-360);
  EXPECT_TRUE(full.IsIdentity());
  THtMatrixData half;
  half.Rotation(180);
  EXPECT_EQ(Svg(half), "scale(-1,-1)");
}

TEST(Matrix, TransformTextIsDeterministic) {
  struct Case {
    THtMatrixData m;
    const char* svg;
    const char* css;
  };
  THtMatrixData rotated;
  rotated.Rotation(30);
  THtMatrixData kindSetByCaller;
  // The values are still the identity's, yet the text is translate(0,0): the output goes by Kind,
  // not by the numbers.
  kindSetByCaller.Kind = TMatrixKind::Translation;
  // Translations keep two decimals and matrix entries four, with trailing zeros dropped; CSS adds
  // px to translations and deg to rotations, while scale and matrix text is the same in both.
  const Case cases[] = {
      {THtMatrixData::Identity(), "", ""},
      {THtMatrixData::Make(1, 0, 0, 1, 10.256, -3), "translate(10.26,-3)",
       "translate(10.26px,-3px)"},
      {THtMatrixData::Make(-1, 0, 0, 1, 0, 0), "scale(-1,1)", "scale(-1,1)"},
      {THtMatrixData::Make(1.333333, 0, 0, -1.333333, 0, 1056), "matrix(1.3333,0,0,-1.3333,0,1056)",
       "matrix(1.3333,0,0,-1.3333,0,1056)"},
      {rotated, "rotate(30)", "rotate(30deg)"},
      {THtMatrixData::Make(0, 12, -12, 0, 100.5, 200.25), "matrix(0,12,-12,0,100.5,200.25)",
       "matrix(0,12,-12,0,100.5,200.25)"},
      {kindSetByCaller, "translate(0,0)", "translate(0px,0px)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Svg(c.m), c.svg);
    EXPECT_EQ(Svg(c.m, true), c.css);
  }
}

TEST(Matrix, SameAsAndSingleTolerance) {
  const THtMatrixData m = THtMatrixData::Make(1, 0, 0, 1, 5, 5);
  // SameAs ignores e and f, as 5 against 9 shows, but a change of 0.001 in a counts.
  EXPECT_TRUE(m.SameAs(THtMatrixData::Make(1, 0, 0, 1, 9, 9)));
  EXPECT_FALSE(m.SameAs(THtMatrixData::Make(1.001, 0, 0, 1, 5, 5)));
  // The allowance grows with size: at 0 it admits 0.0001 but not 0.0002, and at 10000 it admits
  // 0.9 but not 1.1.
  EXPECT_TRUE(SameSingle(0, 0.0001));
  EXPECT_FALSE(SameSingle(0, 0.0002));
  EXPECT_TRUE(SameSingle(10000, 10000.9));
  EXPECT_FALSE(SameSingle(10000, 10001.1));
}

TEST(Matrix, TransformRectBoundsAllCorners) {
  THtMatrixData m;
  m.Rotation(90);
  // A quarter turn sends (x, y) to (−y, x), so the corner (10, 20) lands at (−20, 10) and the
  // bounds run x −20..0, y 0..10.
  const TRectF r = m.TransformRect({0, 0, 10, 20});
  EXPECT_DOUBLE_EQ(r.Left, -20);
  EXPECT_DOUBLE_EQ(r.Top, 0);
  EXPECT_DOUBLE_EQ(r.Right, 0);
  EXPECT_DOUBLE_EQ(r.Bottom, 10);
}

TEST(SvgPath, WritesDeterministicPathData) {
  THtCustomPath p;
  EXPECT_EQ(p.AsString(), u"");
  // Coordinates keep at most two decimals with no trailing zeros (20.004 → 20, 1/3 → 0.33), a
  // second Close adds no second Z, and a LineTo with no MoveTo before it starts at M0 0.
  p.MoveTo(10, 20.004);
  p.LineTo(-0.5, 1.0 / 3);
  p.CurveTo(1, 2, 3, 4, 5, 6);
  p.Close();
  p.Close();
  EXPECT_EQ(p.AsString(), u"M10 20L-0.5 0.33C1 2 3 4 5 6Z");
  EXPECT_TRUE(p.HasCurves());
  THtCustomPath q;
  q.LineTo(3, 4);
  EXPECT_EQ(q.AsString(), u"M0 0L3 4");
  EXPECT_FALSE(q.HasCurves());
}

TEST(SvgPath, RecognisesRectangles) {
  auto path = [](std::initializer_list<TPointF> points, bool close) {
    THtCustomPath p;
    bool first = true;
    for (const TPointF& pt : points) {
      if (first) p.MoveTo(pt.X, pt.Y);
      else p.LineTo(pt.X, pt.Y);
      first = false;
    }
    if (close) p.Close();
    return p;
  };
  // Four axis-aligned corners, open or closed, with or without the start repeated, make a
  // rectangle; a moved corner, three corners, a stray fifth point, a second subpath or a 45° turn
  // do not.
  EXPECT_TRUE(path({{0, 0}, {10, 0}, {10, 5}, {0, 5}}, true).IsRect());
  EXPECT_TRUE(path({{0, 0}, {0, 5}, {10, 5}, {10, 0}}, false).IsRect());
  EXPECT_TRUE(path({{0, 0}, {10, 0}, {10, 5}, {0, 5}, {0, 0}}, true).IsRect());
  EXPECT_FALSE(path({{0, 0}, {10, 0}, {10, 5}, {1, 5}}, true).IsRect());
  EXPECT_FALSE(path({{0, 0}, {10, 0}, {10, 5}}, true).IsRect());
  EXPECT_FALSE(path({{0, 0}, {10, 0}, {10, 5}, {0, 5}, {0, 1}}, true).IsRect());
  THtCustomPath two;
  two.AddRect(0, 0, 1, 1);
  EXPECT_TRUE(two.IsRect());
  two.AddRect(5, 5, 1, 1);
  EXPECT_FALSE(two.IsRect());
  THtCustomPath rotated;
  rotated.AddRect(0, 0, 10, 5);
  THtMatrixData turn;
  turn.Rotation(45);
  rotated.Transform(turn);
  EXPECT_FALSE(rotated.IsRect());
}

TEST(SvgPath, BoundsAndTransform) {
  THtCustomPath p;
  EXPECT_DOUBLE_EQ(p.GetBounds().Right, 0);
  // AddRect takes x, y, width and height: x 10..40 maps through 2x + 5 to 25..85, and y 20..60
  // maps through 100 − y to 80..40; the flip keeps it a rectangle.
  p.AddRect(10, 20, 30, 40);
  p.Transform(THtMatrixData::Make(2, 0, 0, -1, 5, 100));
  const TRectF r = p.GetBounds();
  EXPECT_DOUBLE_EQ(r.Left, 25);
  EXPECT_DOUBLE_EQ(r.Right, 85);
  EXPECT_DOUBLE_EQ(r.Top, 40);
  EXPECT_DOUBLE_EQ(r.Bottom, 80);
  EXPECT_TRUE(p.IsRect());
  EXPECT_EQ(p.AsString(), u"M25 80L85 80L85 40L25 40Z");
  // A curve's bounds follow the curve, not its control points.
  THtCustomPath arc;
  arc.MoveTo(0, 0);
  // The curve peaks at t = 0.5, where 0.375 × 100 + 0.375 × 100 = 75, while its control points
  // reach 100; a tolerance of 0 must give the same bound.
  arc.CurveTo(0, 100, 100, 100, 100, 0);
  arc.SetTolerance(0.01);
  EXPECT_NEAR(arc.GetBounds().Bottom, 75, 0.5);
  arc.SetTolerance(0);
  EXPECT_NEAR(arc.GetBounds().Bottom, 75, 0.5);
}

}  // namespace matrix_path_test
