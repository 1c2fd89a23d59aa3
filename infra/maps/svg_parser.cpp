/*
 * Reads SVG text into a flat list of filled outlines in pixels. The XML tree is walked depth
 * first; each element copies its parent's style, applies its own properties and passes the result
 * down, and each drawing element is built in user units and transformed when it is stored. The
 * root's size and viewBox must be read before the walk, because they supply the first transform
 * and the lengths that percentages refer to. Problems found below the XML level are thrown as
 * SvgError and become an error message in the one public function.
 */
#include "infra/maps/svg_parser.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "infra/maps/svg_color.h"
#include "infra/maps/svg_path_data.h"
#include "infra/maps/svg_scan.h"

namespace infra::svg {
namespace {

constexpr double kPi = 3.14159265358979323846;

// x' = a x + c y + e, y' = b x + d y + f
struct Affine {
    double a = 1.0;
    double b = 0.0;
    double c = 0.0;
    double d = 1.0;
    double e = 0.0;
    double f = 0.0;
};

// m applied after n.
Affine Multiply(const Affine& m, const Affine& n) {
    // Order matters: a translation by 10 times a scale by 2 sends x = 1 to 12, the reverse product
    // sends it to 22.
    return {m.a * n.a + m.c * n.b, m.b * n.a + m.d * n.b, m.a * n.c + m.c * n.d,
            m.b * n.c + m.d * n.d, m.a * n.e + m.c * n.f + m.e, m.b * n.e + m.d * n.f + m.f};
}

Affine Translation(double x, double y) { return {1.0, 0.0, 0.0, 1.0, x, y}; }

// Each new transform is multiplied on the right, so the last one in the list acts on the points
// first, as SVG requires. An empty list gives the identity.
Affine ParseTransform(std::string_view text) {
    Scanner scan(text);
    Affine result;
    while (!scan.AtEnd()) {
        scan.SkipSpace();
        const std::string_view name = scan.Word();
        scan.Expect('(');
        double v[6] = {};
        int n = 0;
        while (scan.Peek() != ')') {
            // Tested before storing, so a seventh number cannot be written past the array.
            if (n == 6) throw SvgError("transformation invalide");
            v[n++] = scan.Number();
            scan.SkipSeparator();
        }
        scan.Advance();
        Affine t;
        if (name == "matrix" && n == 6) {
            // SVG lists the six matrix numbers in the same order as the fields of Affine.
            t = {v[0], v[1], v[2], v[3], v[4], v[5]};
        } else if (name == "translate" && (n == 1 || n == 2)) {
            t = Translation(v[0], n == 2 ? v[1] : 0.0);
        } else if (name == "scale" && (n == 1 || n == 2)) {
            t.a = v[0];
            // A single factor scales both axes; a single translate value, by contrast, moves x
            // alone.
            t.d = n == 2 ? v[1] : v[0];
        } else if (name == "rotate" && (n == 1 || n == 3)) {
            // Whole turns are removed before the conversion to radians, which keeps large angles
            // accurate: 450 becomes 90.
            const double angle = std::fmod(v[0], 360.0) * kPi / 180.0;
            const Affine turn = {std::cos(angle), std::sin(angle), -std::sin(angle), std::cos(angle), 0.0, 0.0};
            // With a centre, the point is moved to the origin, turned and moved back, so the
            // centre itself stays put.
            t = n == 3 ? Multiply(Multiply(Translation(v[1], v[2]), turn), Translation(-v[1], -v[2])) : turn;
        } else if (name == "skewX" && n == 1) {
            t.c = std::tan(std::fmod(v[0], 360.0) * kPi / 180.0);
        } else if (name == "skewY" && n == 1) {
            t.b = std::tan(std::fmod(v[0], 360.0) * kPi / 180.0);
        } else {
            throw SvgError("transformation invalide");
        }
        result = Multiply(result, t);
        scan.SkipSeparator();
    }
    // Finite inputs can still overflow when multiplied. The product with the parents' transforms
    // is not covered here; AddShape tests the coordinates that come out of it.
    for (double value : {result.a, result.b, result.c, result.d, result.e, result.f}) {
        if (!std::isfinite(value)) throw SvgError("transformation hors limites");
    }
    return result;
}

// The properties that cascade from groups to shapes.
struct Style {
    Affine transform;
    std::string id;
    bool hidden = false;
    double opacity = 1.0;
    FillKind fill = FillKind::Flat;
    // Resolved against `color` when the shape is stored. A group with fill="currentColor"
    // therefore paints a child that sets its own color in the child's color, and the order in
    // which the two properties are read does not matter.
    bool fillIsCurrentColor = false;
    uint32_t fillRgb = 0x000000;
    double fillOpacity = 1.0;
    uint32_t color = 0x000000;
};

struct Viewport {
    double width = 0.0;
    double height = 0.0;
    // The SVG reference length for percentages that belong to neither axis, such as a circle's
    // radius: 300 by 400 gives about 353.6.
    double Diagonal() const { return std::sqrt((width * width + height * height) / 2.0); }
};

// Keeps a missing attribute apart from an empty one. The view points into the XML document and is
// valid only while that lives.
std::optional<std::string_view> Attribute(const tinyxml2::XMLElement& element, const char* name) {
    const char* value = element.Attribute(name);
    if (!value) return std::nullopt;
    return std::string_view(value);
}

// Inherited values come from `parent`, not from `style`, which may already hold a value from the
// same element. So opacity 0.5 given both as an attribute and in the style attribute counts once,
// while 0.5 on a group and 0.5 on its child give 0.25. Property names not handled here are
// ignored.
void ApplyProperty(Style& style, const Style& parent, std::string_view name, std::string_view value) {
    value = Trim(value);
    if (name == "fill") {
        if (value == "inherit") {
            // The fill is spread over three fields, which must be copied together.
            style.fill = parent.fill;
            style.fillIsCurrentColor = parent.fillIsCurrentColor;
            style.fillRgb = parent.fillRgb;
        } else if (value == "none") {
            style.fill = FillKind::None;
        } else if (value.substr(0, 4) == "url(") {
            style.fill = FillKind::Paint;  // whatever fallback follows, the fill is not one colour
        } else if (value == "currentColor") {
            style.fill = FillKind::Flat;
            style.fillIsCurrentColor = true;
        } else {
            style.fill = FillKind::Flat;
            style.fillIsCurrentColor = false;
            // An unknown colour throws and so rejects the whole drawing.
            style.fillRgb = ParseColor(value);
        }
    } else if (name == "fill-opacity") {
        // Replaces the inherited value instead of multiplying it: 0.5 on a group and 0.5 on its
        // child stay 0.5.
        style.fillOpacity = value == "inherit" ? parent.fillOpacity : ParseUnitInterval(value);
    } else if (name == "opacity") {
        // A group's opacity fades everything inside it.
        style.opacity = value == "inherit" ? parent.opacity : parent.opacity * ParseUnitInterval(value);
    } else if (name == "display") {
        // A hidden group hides its contents whatever they say.
        if (value == "none") style.hidden = true;
    } else if (name == "color") {
        style.color = value == "inherit" || value == "currentColor" ? parent.color : ParseColor(value);
    }
}

void ApplyStyleAttribute(Style& style, const Style& parent, std::string_view text) {
    while (!text.empty()) {
        const size_t end = text.find(';');
        std::string_view declaration = text.substr(0, end);
        // After the last declaration the text must be emptied by hand: npos + 1 is 0, so substr
        // would return the whole text again and the loop would not end.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        const size_t colon = declaration.find(':');
        if (colon == std::string_view::npos) continue;  // an empty or broken declaration is dropped
        const std::string_view name = Trim(declaration.substr(0, colon));
        std::string_view value = Trim(declaration.substr(colon + 1));
        // The marker is cut off because "red !important" is not a colour that ParseColor accepts.
        // It gives no extra rank; the later declaration still wins.
        const size_t important = value.find("!important");
        if (important != std::string_view::npos) value = Trim(value.substr(0, important));
        ApplyProperty(style, parent, name, value);
    }
}

// Presentation attributes first, then the style attribute, which overrides them.
Style CascadeStyle(const tinyxml2::XMLElement& element, const Style& parent) {
    // Starting from a full copy makes every field inherit unless the element sets it.
    Style style = parent;
    for (const char* name : {"fill", "fill-opacity", "opacity", "display", "color"}) {
        if (const auto value = Attribute(element, name)) ApplyProperty(style, parent, name, *value);
    }
    if (const auto value = Attribute(element, "style")) ApplyStyleAttribute(style, parent, *value);
    if (const auto value = Attribute(element, "transform")) {
        // The element's own transform acts first, then those of its ancestors.
        style.transform = Multiply(parent.transform, ParseTransform(*value));
    }
    // A shape without an id of its own takes its group's, so one group can mark many shapes.
    if (const auto value = Attribute(element, "id"); value && !value->empty()) {
        // Cutting the end keeps the start of the id, which is where the map import looks for the
        // kind.
        style.id = std::string(value->substr(0, kMaxIdLength));
    }
    return style;
}

std::vector<double> ParseNumberList(std::string_view text) {
    Scanner scan(text);
    std::vector<double> numbers;
    while (!scan.AtEnd()) {
        numbers.push_back(scan.Number());
        scan.SkipSeparator();
    }
    return numbers;
}

// The root svg element is a group as well, so its own style, transform and id reach everything
// inside it.
bool IsGroup(std::string_view name) { return name == "g" || name == "svg" || name == "a" || name == "switch"; }

// Good for a single document: Read moves the image out, and the point budget is not refilled.
class Reader {
public:
    SvgImage Read(const tinyxml2::XMLElement& root) {
        // Must come before the walk, which needs the viewport and the viewBox transform set here.
        ReadDocumentSize(root);
        Style style;
        style.transform = viewBoxTransform_;
        Walk(root, style, 0);
        // A member is not moved implicitly on return; without std::move the whole image would be
        // copied.
        return std::move(image_);
    }

private:
    void ReadDocumentSize(const tinyxml2::XMLElement& root) {
        std::optional<double> width;
        std::optional<double> height;
        // A percentage size means "fit the window": the viewBox gives the drawing's size.
        const auto absolute = [](std::optional<std::string_view> text) -> std::optional<double> {
            if (!text || Trim(*text).empty() || Trim(*text).back() == '%') return std::nullopt;
            // Percentages were turned away above, so the reference length 0 is not used.
            return ParseLength(*text, 0.0);
        };
        width = absolute(Attribute(root, "width"));
        height = absolute(Attribute(root, "height"));
        if (const auto text = Attribute(root, "viewBox")) {
            const std::vector<double> box = ParseNumberList(*text);
            // The negated comparisons refuse NaN along with zero and negative sides, so the
            // divisions below have a positive divisor.
            if (box.size() != 4 || !(box[2] > 0.0) || !(box[3] > 0.0)) throw SvgError("viewBox invalide");
            if (!width && !height) {
                width = box[2];
                height = box[3];
            } else if (!width) {
                // The missing side follows the viewBox's proportions: height 100 with a box of 100
                // by 50 gives width 200.
                width = *height * box[2] / box[3];
            } else if (!height) {
                height = *width * box[3] / box[2];
            }
            viewBoxTransform_ = FitViewBox(root, box, *width, *height);
            // Shapes inside a viewBox are measured in its units, so percentages refer to the box,
            // not to the pixel size.
            viewport_ = {box[2], box[3]};
        } else {
            viewport_ = {width.value_or(0.0), height.value_or(0.0)};
        }
        // A size that could not be determined stays 0, which the map import refuses.
        image_.width = static_cast<float>(width.value_or(0.0));
        image_.height = static_cast<float>(height.value_or(0.0));
    }

    static Affine FitViewBox(const tinyxml2::XMLElement& root, const std::vector<double>& box, double width,
                             double height) {
        // Without the attribute the drawing is centred on both axes and scaled to fit inside.
        double alignX = 0.5;
        double alignY = 0.5;
        bool slice = false;
        bool stretch = false;
        if (const auto text = Attribute(root, "preserveAspectRatio")) {
            Scanner scan(*text);
            scan.SkipSpace();
            std::string_view align = scan.Word();
            if (align == "defer") {
                scan.SkipSpace();
                align = scan.Word();
            }
            scan.SkipSpace();
            const std::string_view mode = scan.Word();
            if (!scan.AtEnd() || !(mode.empty() || mode == "meet" || mode == "slice")) {
                throw SvgError("preserveAspectRatio invalide");
            }
            slice = mode == "slice";
            // Both scales are kept, so the box fills the area exactly and alignment has no space
            // left to share out.
            if (align == "none") {
                stretch = true;
            } else if (align.size() == 8 && align[0] == 'x' && align[4] == 'Y') {
                // "xMidYMax" splits into "Mid" and "Max", the share of the spare space put before
                // the drawing: 0.5 across and 1 down.
                const auto position = [](std::string_view part) {
                    if (part == "Min") return 0.0;
                    if (part == "Mid") return 0.5;
                    if (part == "Max") return 1.0;
                    throw SvgError("preserveAspectRatio invalide");
                };
                alignX = position(align.substr(1, 3));
                alignY = position(align.substr(5, 3));
            } else {
                throw SvgError("preserveAspectRatio invalide");
            }
        }
        double sx = width / box[2];
        double sy = height / box[3];
        // The smaller scale shows the whole box, the larger one covers the whole area. A box of
        // 100 by 50 in 200 by 200 has scales 2 and 4: meet takes 2, slice takes 4.
        if (!stretch) sx = sy = slice ? std::max(sx, sy) : std::min(sx, sy);
        // The first term brings the box's corner to the origin, the second shares out the spare
        // space. In the same example meet leaves 100 pixels of height, so ty is 50; slice
        // overshoots the width by 200, so tx is -100.
        const double tx = -box[0] * sx + alignX * (width - box[2] * sx);
        const double ty = -box[1] * sy + alignY * (height - box[3] * sy);
        const Affine fit = {sx, 0.0, 0.0, sy, tx, ty};
        // A tiny box side can make the division overflow to infinity.
        for (double value : {fit.a, fit.d, fit.e, fit.f}) {
            if (!std::isfinite(value)) throw SvgError("viewBox invalide");
        }
        return fit;
    }

    void Walk(const tinyxml2::XMLElement& element, const Style& parent, size_t depth) {
        // The root is at depth 0 and drawing elements count too, so one nested 65 levels down is
        // refused. This bounds the recursion.
        if (depth > kMaxGroupDepth) throw SvgError("groupes trop imbriques");
        const std::string_view name = element.Name();
        const bool group = IsGroup(name);
        // The whole subtree is skipped, so a shape inside defs is not drawn and its attributes are
        // not even parsed.
        if (!group && !IsDrawing(name)) return;  // defs, gradients, text, metadata...
        const Style style = CascadeStyle(element, parent);
        if (group) {
            for (const tinyxml2::XMLElement* child = element.FirstChildElement(); child;
                 child = child->NextSiblingElement()) {
                Walk(*child, style, depth + 1);
            }
            return;
        }
        std::vector<UserPath> paths;
        // The budget belongs to the reader and goes to each builder in turn, because the limit is
        // for the drawing, not for one shape.
        PathBuilder builder(paths, pointBudget_);
        BuildGeometry(element, name, builder);
        builder.Finish();
        if (paths.empty()) return;  // draws nothing
        AddShape(style, paths);
    }

    static bool IsDrawing(std::string_view name) {
        return name == "path" || name == "rect" || name == "circle" || name == "ellipse" || name == "line" ||
               name == "polyline" || name == "polygon";
    }

    // A missing attribute reads as 0, which draws nothing for a width or radius and means the
    // origin for a position.
    double Length(const tinyxml2::XMLElement& element, const char* name, double percentOf) const {
        const auto text = Attribute(element, name);
        return text ? ParseLength(*text, percentOf) : 0.0;
    }

    // Returning without giving the builder anything leaves the element undrawn, since Walk drops
    // shapes with no path.
    void BuildGeometry(const tinyxml2::XMLElement& element, std::string_view name, PathBuilder& builder) {
        const double w = viewport_.width;
        const double h = viewport_.height;
        if (name == "path") {
            if (const auto data = Attribute(element, "d")) ParsePathData(*data, builder);
        } else if (name == "rect") {
            const double width = Length(element, "width", w);
            const double height = Length(element, "height", h);
            if (!(width > 0.0) || !(height > 0.0)) return;  // an empty rectangle is not drawn
            const auto radius = [&](const char* attribute, double percentOf) -> std::optional<double> {
                const auto text = Attribute(element, attribute);
                if (!text || Trim(*text) == "auto") return std::nullopt;
                const double value = ParseLength(*text, percentOf);
                // A negative radius is treated as if it were not given.
                if (value < 0.0) return std::nullopt;
                return value;
            };
            std::optional<double> rx = radius("rx", w);
            std::optional<double> ry = radius("ry", h);
            // One radius given sets both; with neither, both stay empty and the corners are
            // square. The copy comes before the clamp to half a side: a 20 by 10 rectangle with rx
            // 8 gets radii 8 and 5.
            if (!rx) rx = ry;
            if (!ry) ry = rx;
            AddRect(builder, Length(element, "x", w), Length(element, "y", h), width, height,
                    std::min(rx.value_or(0.0), width / 2.0), std::min(ry.value_or(0.0), height / 2.0));
        } else if (name == "circle") {
            const double r = Length(element, "r", viewport_.Diagonal());
            if (!(r > 0.0)) return;
            AddEllipse(builder, Length(element, "cx", w), Length(element, "cy", h), r, r);
        } else if (name == "ellipse") {
            const double rx = Length(element, "rx", w);
            const double ry = Length(element, "ry", h);
            if (!(rx > 0.0) || !(ry > 0.0)) return;
            AddEllipse(builder, Length(element, "cx", w), Length(element, "cy", h), rx, ry);
        } else if (name == "line") {
            // Not closed, so the map import refuses a visible line.
            builder.MoveTo({Length(element, "x1", w), Length(element, "y1", h)});
            builder.LineTo({Length(element, "x2", w), Length(element, "y2", h)});
        } else {  // polyline, polygon
            const auto text = Attribute(element, "points");
            if (!text) return;
            const std::vector<double> numbers = ParseNumberList(*text);
            if (numbers.size() % 2 != 0) throw SvgError("liste de points mal formee");
            // Fewer than two points draw nothing, unlike an odd count, which is an error.
            if (numbers.size() < 4) return;
            builder.MoveTo({numbers[0], numbers[1]});
            for (size_t i = 2; i + 1 < numbers.size(); i += 2) builder.LineTo({numbers[i], numbers[i + 1]});
            if (name == "polygon") builder.Close();
        }
    }

    void AddShape(const Style& style, const std::vector<UserPath>& paths) {
        if (image_.shapes.size() >= kMaxShapes) throw SvgError("trop de formes");
        SvgShape shape;
        shape.id = style.id;
        // Hidden shapes are still built and stored, so they use up the limits and bad geometry in
        // them still fails the read.
        shape.visible = !style.hidden;
        shape.opacity = static_cast<float>(style.opacity);
        shape.fill = style.fill;
        const uint32_t rgb = style.fillIsCurrentColor ? style.color : style.fillRgb;
        // The fraction is dropped: 0.5 gives 127.
        const auto alpha = static_cast<uint32_t>(style.fillOpacity * 255.0);
        // The shift binds tighter than the or: 0xFF0000 with alpha 0x7F gives 0xFF00007F.
        shape.fillColor = rgb << 8 | alpha;
        const Affine& m = style.transform;
        // Moving the control points is enough, because an affine map of a Bézier curve is the
        // curve of the mapped points.
        for (const UserPath& path : paths) {
            BezierPath out;
            out.closed = path.closed;
            out.points.reserve(path.points.size());
            for (const Point& p : path.points) {
                const double x = m.a * p.x + m.c * p.y + m.e;
                const double y = m.b * p.x + m.d * p.y + m.f;
                // Tested as double, since converting a value outside float's range is undefined.
                // Written as a negated <= so that NaN fails too.
                if (!(std::fabs(x) <= std::numeric_limits<float>::max()) ||
                    !(std::fabs(y) <= std::numeric_limits<float>::max())) {
                    throw SvgError("coordonnee hors limites");
                }
                out.points.push_back({static_cast<float>(x), static_cast<float>(y)});
            }
            shape.paths.push_back(std::move(out));
        }
        image_.shapes.push_back(std::move(shape));
    }

    SvgImage image_;
    size_t pointBudget_ = kMaxPathPoints;
    Affine viewBoxTransform_;
    Viewport viewport_;
};

}  // namespace

bool ParseSvg(std::string_view text, SvgImage& image, std::string& error) {
    tinyxml2::XMLDocument document;
    // The length is passed because a string_view need not end in a zero byte.
    if (document.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS) {
        error = "XML mal forme";
        return false;
    }
    const tinyxml2::XMLElement* root = document.RootElement();
    // The name must match exactly, so a root with a namespace prefix such as "svg:svg" is refused.
    if (!root || std::string_view(root->Name()) != "svg") {
        error = "pas d'element svg";
        return false;
    }
    try {
        Reader reader;
        // `image` is assigned after Read has returned, so a throw leaves the caller's image as it
        // was. Exceptions other than SvgError, such as a failed allocation, pass through to the
        // caller.
        image = reader.Read(*root);
        return true;
    } catch (const SvgError& fault) {
        error = fault.what();
        return false;
    }
}

}  // namespace infra::svg
