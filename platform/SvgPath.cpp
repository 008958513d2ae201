/*
 * Records path commands as segments of up to three points, and derives bounds, a rectangle test,
 * transforms and SVG text from that list. LineTo and CurveTo on an empty path first insert a move
 * to the origin, and Close is skipped on an empty path or after another close. GetBounds tracks
 * the current point and the figure start so that curves can be flattened by sampling. AsString
 * writes fixed command letters and two-decimal numbers.
 */
#include "platform/SvgPath.h"

#include <algorithm>
#include <cmath>

#include "platform/FastString.h"
#include "platform/Numbers.h"

namespace {

constexpr int kDecimals = 2;
// A curve is never cut into more pieces than this, whatever the tolerance.
constexpr int kMaxCurvePieces = 64;

// Cubic Bernstein weights at t: t = 0 gives p0 and t = 1 gives p3.
TPointF Bezier(const TPointF& p0, const TPointF& p1, const TPointF& p2, const TPointF& p3,
               double t) {
  const double u = 1 - t;
  const double w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
  return {w0 * p0.X + w1 * p1.X + w2 * p2.X + w3 * p3.X,
          w0 * p0.Y + w1 * p1.Y + w2 * p2.Y + w3 * p3.Y};
}

void AppendPoint(TFastString& out, const TPointF& p) {
  out.AppendFloat(p.X, kDecimals);
  out.Append(u' ');
  out.AppendFloat(p.Y, kDecimals);
}

}  // namespace

void THtCustomPath::SetTolerance(double tolerance) {
  // NaN, infinities, zero and negative values all become 1e-6, because GetBounds divides by the
  // tolerance.
  tolerance_ = (std::isfinite(tolerance) && tolerance > 1e-6) ? tolerance : 1e-6;
}

void THtCustomPath::MoveTo(double x, double y) {
  TPathSegment s;
  s.Command = TPathCommand::Move;
  s.P[0] = {x, y};
  segments_.push_back(s);
}

void THtCustomPath::LineTo(double x, double y) {
  if (segments_.empty()) MoveTo(0, 0);
  TPathSegment s;
  s.Command = TPathCommand::Line;
  s.P[0] = {x, y};
  segments_.push_back(s);
}

void THtCustomPath::CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
  if (segments_.empty()) MoveTo(0, 0);
  TPathSegment s;
  s.Command = TPathCommand::Curve;
  s.P[0] = {x1, y1};
  s.P[1] = {x2, y2};
  s.P[2] = {x3, y3};
  segments_.push_back(s);
}

void THtCustomPath::Close() {
  // Prevents a doubled "Z".
  if (segments_.empty() || segments_.back().Command == TPathCommand::Close) return;
  TPathSegment s;
  s.Command = TPathCommand::Close;
  segments_.push_back(s);
}

void THtCustomPath::AddRect(double x, double y, double width, double height) {
  MoveTo(x, y);
  LineTo(x + width, y);
  LineTo(x + width, y + height);
  LineTo(x, y + height);
  Close();
}

bool THtCustomPath::HasCurves() const {
  return std::any_of(segments_.begin(), segments_.end(),
                     [](const TPathSegment& s) { return s.Command == TPathCommand::Curve; });
}

bool THtCustomPath::IsRect() const {
  // Accepts only one Move, then Lines, then at most one Close, and nothing after that. AddRect's
  // Move, three Lines and Close give exactly four corners.
  if (segments_.empty() || segments_[0].Command != TPathCommand::Move) return false;
  std::vector<TPointF> corners{segments_[0].P[0]};
  size_t i = 1;
  for (; i < segments_.size() && segments_[i].Command == TPathCommand::Line; ++i) {
    corners.push_back(segments_[i].P[0]);
    if (corners.size() > 5) return false;
  }
  if (i < segments_.size() && segments_[i].Command == TPathCommand::Close) ++i;
  if (i != segments_.size()) return false;
  // A fifth corner is allowed only when it repeats the first, which is a line drawn back to the
  // start.
  if (corners.size() == 5) {
    if (corners[4].X != corners[0].X || corners[4].Y != corners[0].Y) return false;
    corners.pop_back();
  }
  if (corners.size() != 4) return false;
  // Either the first edge runs along x (then y, x, y) or along y (then x, y, x).
  auto edgesAlternate = [&](bool firstHorizontal) {
    for (size_t k = 0; k < 4; ++k) {
      const TPointF& p = corners[k];
      const TPointF& q = corners[(k + 1) % 4];
      // When firstHorizontal is set, edges 0 and 2 must keep y and edges 1 and 3 must keep x.
      const bool horizontal = (k % 2 == 0) == firstHorizontal;
      if (horizontal ? p.Y != q.Y : p.X != q.X) return false;
    }
    return true;
  };
  return edgesAlternate(true) || edgesAlternate(false);
}

TRectF THtCustomPath::GetBounds() const {
  bool any = false;
  TRectF r;
  auto add = [&](const TPointF& p) {
    if (!any) {
      r = {p.X, p.Y, p.X, p.Y};
      any = true;
      return;
    }
    r.Left = std::min(r.Left, p.X);
    r.Top = std::min(r.Top, p.Y);
    r.Right = std::max(r.Right, p.X);
    r.Bottom = std::max(r.Bottom, p.Y);
  };
  TPointF current;
  TPointF figureStart;
  // Move points are included even when nothing is drawn after them; an empty path answers a
  // default TRectF.
  for (const TPathSegment& s : segments_) {
    switch (s.Command) {
      case TPathCommand::Move:
        current = figureStart = s.P[0];
        add(current);
        break;
      case TPathCommand::Line:
        current = s.P[0];
        add(current);
        break;
      case TPathCommand::Curve: {
        // Pieces enough that each chord stays within the tolerance of the curve: the deviation
        // of a cubic falls with the square of the piece count.
        const double spread =
            std::max({std::fabs(s.P[0].X - current.X), std::fabs(s.P[0].Y - current.Y),
                      std::fabs(s.P[1].X - s.P[0].X), std::fabs(s.P[1].Y - s.P[0].Y),
                      std::fabs(s.P[2].X - s.P[1].X), std::fabs(s.P[2].Y - s.P[1].Y)});
        // With spread 16 and tolerance 0.25 this gives sqrt(64) = 8 pieces. A spread of 0 is
        // clamped up to 1 piece, and NaN or infinite coordinates give the maximum of 64.
        double wanted = std::ceil(std::sqrt(spread / tolerance_));
        if (!std::isfinite(wanted)) wanted = kMaxCurvePieces;
        const int pieces =
            static_cast<int>(std::clamp(wanted, 1.0, static_cast<double>(kMaxCurvePieces)));
        // Only the points at t = k/pieces are added, because t = 0 is the current point, which is
        // already in the box.
        for (int k = 1; k <= pieces; ++k)
          add(Bezier(current, s.P[0], s.P[1], s.P[2], double(k) / pieces));
        current = s.P[2];
        break;
      }
      // A later line or curve starts from the figure's start again.
      case TPathCommand::Close: current = figureStart; break;
    }
  }
  return r;
}

void THtCustomPath::Transform(const THtMatrixData& matrix) {
  for (TPathSegment& s : segments_) {
    // Close carries no point, Move and Line carry one, Curve carries three. The tolerance is not
    // scaled with the path.
    const int points =
        s.Command == TPathCommand::Curve ? 3 : (s.Command == TPathCommand::Close ? 0 : 1);
    for (int k = 0; k < points; ++k) s.P[k] = matrix.TransformPoint(s.P[k].X, s.P[k].Y);
  }
}

UString THtCustomPath::AsString() const {
  // A capacity guess of 16 units per segment. Each command letter is followed directly by its
  // first number, as in "M10 20L30 40".
  TFastString out(segments_.size() * 16 + 16);
  for (const TPathSegment& s : segments_) {
    switch (s.Command) {
      case TPathCommand::Move:
        out.Append(u'M');
        AppendPoint(out, s.P[0]);
        break;
      case TPathCommand::Line:
        out.Append(u'L');
        AppendPoint(out, s.P[0]);
        break;
      case TPathCommand::Curve:
        out.Append(u'C');
        AppendPoint(out, s.P[0]);
        out.Append(u' ');
        AppendPoint(out, s.P[1]);
        out.Append(u' ');
        AppendPoint(out, s.P[2]);
        break;
      case TPathCommand::Close: out.Append(u'Z'); break;
    }
  }
  return out.Take();
}
