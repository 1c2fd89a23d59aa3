#include "infra/maps/svg_path_data.h"

#include <cmath>

#include "infra/maps/svg_scan.h"

namespace infra::svg {
namespace {

// Control-point distance of a quarter circle drawn as one cubic, for radius 1.
constexpr double kQuarterArc = 0.5522847498307936;
constexpr double kPathPi = 3.14159265358979323846;

Point Lerp(Point a, Point b, double t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }
Point Reflect(Point control, Point about) { return {2.0 * about.x - control.x, 2.0 * about.y - control.y}; }
bool Same(Point a, Point b) { return a.x == b.x && a.y == b.y; }

double Arg(Scanner& scan) {
    const double value = scan.Number();
    scan.SkipSeparator();
    return value;
}

bool ArgFlag(Scanner& scan) {
    const bool value = scan.Flag();
    scan.SkipSeparator();
    return value;
}

Point ArgPoint(Scanner& scan, bool relative, Point current) {
    const double x = Arg(scan);
    const double y = Arg(scan);
    return relative ? Point{current.x + x, current.y + y} : Point{x, y};
}

bool IsCommand(char c) {
    switch (c) {
        case 'M': case 'm': case 'L': case 'l': case 'H': case 'h': case 'V': case 'v':
        case 'C': case 'c': case 'S': case 's': case 'Q': case 'q': case 'T': case 't':
        case 'A': case 'a': case 'Z': case 'z':
            return true;
        default:
            return false;
    }
}

double Angle(double ux, double uy, double vx, double vy) {
    return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
}

}  // namespace

void PathBuilder::Add(Point p) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) throw SvgError("coordonnee hors limites");
    if (budget_ == 0) throw SvgError("donnees de trace trop longues");
    --budget_;
    path_.points.push_back(p);
}

void PathBuilder::BeginIfNeeded() {
    if (open_) return;
    path_ = UserPath{};
    start_ = current_;
    open_ = true;
    Add(current_);
}

void PathBuilder::MoveTo(Point p) {
    Finish();
    current_ = p;
    start_ = p;
}

void PathBuilder::LineTo(Point p) {
    BeginIfNeeded();
    // A straight segment is a cubic with its controls on the line.
    Add(Lerp(current_, p, 1.0 / 3.0));
    Add(Lerp(current_, p, 2.0 / 3.0));
    Add(p);
    current_ = p;
}

void PathBuilder::CubicTo(Point c1, Point c2, Point p) {
    BeginIfNeeded();
    Add(c1);
    Add(c2);
    Add(p);
    current_ = p;
}

void PathBuilder::Close() {
    if (!open_) return;
    if (!Same(current_, start_)) LineTo(start_);
    path_.closed = true;
    Finish();
    current_ = start_;
}

void PathBuilder::Finish() {
    if (open_ && path_.points.size() > 1) out_.push_back(std::move(path_));
    path_ = UserPath{};
    open_ = false;
}

void ParsePathData(std::string_view data, PathBuilder& builder) {
    Scanner scan(data);
    char command = 0;
    // The previous segment's last control point, for the smooth forms S and T.
    Point lastControl;
    char lastKind = 0;  // 'C' after C or S, 'Q' after Q or T
    while (!scan.AtEnd()) {
        const char next = scan.Peek();
        if (IsCommand(next)) {
            if (command == 0 && next != 'M' && next != 'm') throw SvgError("le trace doit commencer par M");
            command = next;
            scan.Advance();
            scan.SkipSpace();
        } else if (command == 0 || command == 'Z' || command == 'z' || !scan.StartsNumber()) {
            throw SvgError("donnees de trace mal formees");
        }
        const bool relative = command >= 'a' && command <= 'z';
        const Point current = builder.Current();
        char kind = 0;
        switch (command) {
            case 'M': case 'm':
                builder.MoveTo(ArgPoint(scan, relative, current));
                // Further coordinate pairs after a moveto are lines.
                command = relative ? 'l' : 'L';
                break;
            case 'L': case 'l':
                builder.LineTo(ArgPoint(scan, relative, current));
                break;
            case 'H': case 'h': {
                const double x = Arg(scan);
                builder.LineTo({relative ? current.x + x : x, current.y});
                break;
            }
            case 'V': case 'v': {
                const double y = Arg(scan);
                builder.LineTo({current.x, relative ? current.y + y : y});
                break;
            }
            case 'C': case 'c': {
                const Point c1 = ArgPoint(scan, relative, current);
                const Point c2 = ArgPoint(scan, relative, current);
                const Point p = ArgPoint(scan, relative, current);
                builder.CubicTo(c1, c2, p);
                lastControl = c2;
                kind = 'C';
                break;
            }
            case 'S': case 's': {
                const Point c1 = lastKind == 'C' ? Reflect(lastControl, current) : current;
                const Point c2 = ArgPoint(scan, relative, current);
                const Point p = ArgPoint(scan, relative, current);
                builder.CubicTo(c1, c2, p);
                lastControl = c2;
                kind = 'C';
                break;
            }
            case 'Q': case 'q': case 'T': case 't': {
                Point q;
                if (command == 'Q' || command == 'q') {
                    q = ArgPoint(scan, relative, current);
                } else {
                    q = lastKind == 'Q' ? Reflect(lastControl, current) : current;
                }
                const Point p = ArgPoint(scan, relative, current);
                // The cubic that draws the same quadratic curve.
                builder.CubicTo(Lerp(current, q, 2.0 / 3.0), Lerp(p, q, 2.0 / 3.0), p);
                lastControl = q;
                kind = 'Q';
                break;
            }
            case 'A': case 'a': {
                const double rx = Arg(scan);
                const double ry = Arg(scan);
                const double rotation = Arg(scan);
                const bool largeArc = ArgFlag(scan);
                const bool sweep = ArgFlag(scan);
                ArcTo(builder, rx, ry, rotation, largeArc, sweep, ArgPoint(scan, relative, current));
                break;
            }
            case 'Z': case 'z':
                builder.Close();
                break;
            default:
                throw SvgError("donnees de trace mal formees");
        }
        lastKind = kind;
    }
}

void ArcTo(PathBuilder& builder, double rx, double ry, double rotationDegrees, bool largeArc,
           bool sweep, Point to) {
    const Point from = builder.Current();
    if (Same(from, to)) return;  // an arc between equal points draws nothing
    rx = std::fabs(rx);
    ry = std::fabs(ry);
    if (rx == 0.0 || ry == 0.0) {
        builder.LineTo(to);
        return;
    }
    // Centre parameterisation from the endpoint form.
    const double phi = std::fmod(rotationDegrees, 360.0) * kPathPi / 180.0;
    const double cosPhi = std::cos(phi);
    const double sinPhi = std::sin(phi);
    const double dx = (from.x - to.x) / 2.0;
    const double dy = (from.y - to.y) / 2.0;
    const double x1 = cosPhi * dx + sinPhi * dy;
    const double y1 = -sinPhi * dx + cosPhi * dy;
    const double lambda = (x1 / rx) * (x1 / rx) + (y1 / ry) * (y1 / ry);
    if (!std::isfinite(lambda)) {
        builder.LineTo(to);  // radii too small to measure against the chord
        return;
    }
    if (lambda > 1.0) {
        // Radii too small for the endpoints grow until the arc just fits.
        const double grow = std::sqrt(lambda);
        rx *= grow;
        ry *= grow;
    }
    const double rx2 = rx * rx;
    const double ry2 = ry * ry;
    const double num = rx2 * ry2 - rx2 * y1 * y1 - ry2 * x1 * x1;
    const double den = rx2 * y1 * y1 + ry2 * x1 * x1;
    double coef = den > 0.0 && num > 0.0 ? std::sqrt(num / den) : 0.0;
    if (largeArc == sweep) coef = -coef;
    const double cxp = coef * rx * y1 / ry;
    const double cyp = -coef * ry * x1 / rx;
    const double cx = cosPhi * cxp - sinPhi * cyp + (from.x + to.x) / 2.0;
    const double cy = sinPhi * cxp + cosPhi * cyp + (from.y + to.y) / 2.0;
    const double ux = (x1 - cxp) / rx;
    const double uy = (y1 - cyp) / ry;
    const double vx = (-x1 - cxp) / rx;
    const double vy = (-y1 - cyp) / ry;
    const double theta = Angle(1.0, 0.0, ux, uy);
    double delta = Angle(ux, uy, vx, vy);
    if (!sweep && delta > 0.0) delta -= 2.0 * kPathPi;
    if (sweep && delta < 0.0) delta += 2.0 * kPathPi;
    if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(theta) || !std::isfinite(delta)) {
        throw SvgError("arc hors limites");
    }
    // At most a quarter turn per cubic keeps the approximation within a fraction of a unit.
    int segments = static_cast<int>(std::ceil(std::fabs(delta) / (kPathPi / 2.0) - 1e-9));
    if (segments < 1) segments = 1;
    if (segments > 4) segments = 4;
    const double step = delta / segments;
    const double k = 4.0 / 3.0 * std::tan(step / 4.0);
    const auto onEllipse = [&](double ex, double ey) {
        return Point{cx + cosPhi * rx * ex - sinPhi * ry * ey, cy + sinPhi * rx * ex + cosPhi * ry * ey};
    };
    double a = theta;
    for (int i = 0; i < segments; ++i) {
        const double b = a + step;
        const Point c1 = onEllipse(std::cos(a) - k * std::sin(a), std::sin(a) + k * std::cos(a));
        const Point c2 = onEllipse(std::cos(b) + k * std::sin(b), std::sin(b) - k * std::cos(b));
        const Point end = i + 1 == segments ? to : onEllipse(std::cos(b), std::sin(b));
        builder.CubicTo(c1, c2, end);
        a = b;
    }
}

void AddRect(PathBuilder& builder, double x, double y, double w, double h, double rx, double ry) {
    if (rx <= 0.0 || ry <= 0.0) {
        builder.MoveTo({x, y});
        builder.LineTo({x + w, y});
        builder.LineTo({x + w, y + h});
        builder.LineTo({x, y + h});
        builder.Close();
        return;
    }
    const double kx = rx * (1.0 - kQuarterArc);
    const double ky = ry * (1.0 - kQuarterArc);
    builder.MoveTo({x + rx, y});
    builder.LineTo({x + w - rx, y});
    builder.CubicTo({x + w - kx, y}, {x + w, y + ky}, {x + w, y + ry});
    builder.LineTo({x + w, y + h - ry});
    builder.CubicTo({x + w, y + h - ky}, {x + w - kx, y + h}, {x + w - rx, y + h});
    builder.LineTo({x + rx, y + h});
    builder.CubicTo({x + kx, y + h}, {x, y + h - ky}, {x, y + h - ry});
    builder.LineTo({x, y + ry});
    builder.CubicTo({x, y + ky}, {x + kx, y}, {x + rx, y});
    builder.Close();
}

void AddEllipse(PathBuilder& builder, double cx, double cy, double rx, double ry) {
    const double kx = rx * kQuarterArc;
    const double ky = ry * kQuarterArc;
    builder.MoveTo({cx + rx, cy});
    builder.CubicTo({cx + rx, cy + ky}, {cx + kx, cy + ry}, {cx, cy + ry});
    builder.CubicTo({cx - kx, cy + ry}, {cx - rx, cy + ky}, {cx - rx, cy});
    builder.CubicTo({cx - rx, cy - ky}, {cx - kx, cy - ry}, {cx, cy - ry});
    builder.CubicTo({cx + kx, cy - ry}, {cx + rx, cy - ky}, {cx + rx, cy});
    builder.Close();
}

}  // namespace infra::svg
