#pragma once

// Geometry of SVG drawing elements as cubic Bézier subpaths in the element's
// own user space: path data with every command, and the basic shapes.

#include <cstddef>
#include <string_view>
#include <vector>

namespace infra::svg {

struct Point {
    double x = 0.0;
    double y = 0.0;
};

// points[0] is the start; then two control points and an end per cubic segment.
struct UserPath {
    std::vector<Point> points;
    bool closed = false;
};

// Collects subpaths, counting every point against a budget shared by the
// whole drawing. Subpaths without a segment are dropped.
class PathBuilder {
public:
    PathBuilder(std::vector<UserPath>& out, size_t& pointBudget) : out_(out), budget_(pointBudget) {}
    ~PathBuilder() = default;

    void MoveTo(Point p);
    void LineTo(Point p);
    void CubicTo(Point c1, Point c2, Point p);
    // A closing line back to the start when needed, and the closed flag.
    void Close();
    // Ends the current subpath; call once after the last command.
    void Finish();
    Point Current() const { return current_; }
    Point Start() const { return start_; }

private:
    void Add(Point p);
    void BeginIfNeeded();

    std::vector<UserPath>& out_;
    size_t& budget_;
    UserPath path_;
    bool open_ = false;
    Point current_;
    Point start_;
};

// Throws SvgError on malformed data; what was drawn before the fault is not kept.
void ParsePathData(std::string_view data, PathBuilder& builder);
// The elliptical arc of path data from the current point to `to`.
void ArcTo(PathBuilder& builder, double rx, double ry, double rotationDegrees, bool largeArc,
           bool sweep, Point to);
void AddRect(PathBuilder& builder, double x, double y, double w, double h, double rx, double ry);
void AddEllipse(PathBuilder& builder, double cx, double cy, double rx, double ry);

}  // namespace infra::svg
