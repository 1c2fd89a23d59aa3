/*
 * Checks the SVG reader on its own, below the map rules: ParseSvg turns text into an SvgImage with
 * a size and a list of shapes, whose paths are cubic Bezier points. Parse, Drawing and Only build
 * an input and fetch the result. Straight shapes are then compared by the box of their raw points,
 * while curves go through Sample first because control points may lie off the curve. Hidden
 * shapes, open paths and paint fills are valid results here; refusing or skipping them is up to
 * the map import.
 */
#include "infra/maps/svg_parser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using infra::svg::FillKind;
using infra::svg::SvgImage;
using infra::svg::SvgShape;

// A refusal is recorded as a test failure with the message and the input, and the default image is
// returned so that the caller can go on.
SvgImage Parse(const std::string& svg) {
    SvgImage image;
    std::string error;
    EXPECT_TRUE(infra::svg::ParseSvg(svg, image, error)) << error << "\n" << svg;
    return image;
}

// The default root is 100 by 100 without a viewBox, so user units map one to one and a percentage
// reads as the same number of units.
std::string Drawing(const std::string& body, const std::string& root = R"~(width="100" height="100")~") {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" " + root + ">" + body + "</svg>";
}

// The one shape of a drawing.
SvgShape Only(const std::string& body, const std::string& root = R"~(width="100" height="100")~") {
    const SvgImage image = Parse(Drawing(body, root));
    EXPECT_EQ(image.shapes.size(), 1u) << body;
    // Falls back to a default shape because indexing an empty list would be undefined; the EXPECT
    // above has already recorded the failure.
    return image.shapes.empty() ? SvgShape{} : image.shapes[0];
}

// Evaluates every cubic segment of a path, to compare against the intended curve.
std::vector<core::Vec2> Sample(const infra::svg::BezierPath& path, int perSegment = 16) {
    std::vector<core::Vec2> samples;
    // A path stores its start and then two controls and an end for each segment, so n segments
    // take 3n + 1 points. Here i is the index of a segment's end, which is also the next one's
    // start: 7 points give i = 3 and 6. Fewer than 4 points give no samples.
    for (size_t i = 3; i < path.points.size(); i += 3) {
        const core::Vec2 p0 = path.points[i - 3], p1 = path.points[i - 2], p2 = path.points[i - 1],
                         p3 = path.points[i];
        // Both ends are included, so joins appear twice, which does no harm to boxes or distances.
        // An even perSegment also hits t = 0.5, where symmetric curves peak.
        for (int k = 0; k <= perSegment; ++k) {
            const float t = static_cast<float>(k) / perSegment, u = 1.0f - t;
            // The four weights sum to 1. At t = 0.5 they are 1/8, 3/8, 3/8 and 1/8, so controls at
            // y -10 between ends at 0 give 6/8 * -10 = -7.5.
            samples.push_back(p0 * (u * u * u) + p1 * (3 * u * u * t) + p2 * (3 * u * t * t) + p3 * (t * t * t));
        }
    }
    return samples;
}

// Starts inside out, so the first point sets all four sides. With no points the box stays inverted
// and fails an ExpectBox check.
struct Bounds {
    float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
};

// Takes the points as they come. Given the raw points of a path it covers the controls as well,
// which is exact only where they stay within the outline's box, as on straight edges.
Bounds BoxOf(const std::vector<core::Vec2>& points) {
    Bounds box;
    for (const core::Vec2& p : points) {
        box.minX = std::min(box.minX, p.x), box.minY = std::min(box.minY, p.y);
        box.maxX = std::max(box.maxX, p.x), box.maxY = std::max(box.maxY, p.y);
    }
    return box;
}

// The default tolerance suits straight edges moved by a transform; callers that sample curves pass
// a wider one.
void ExpectBox(const Bounds& box, float minX, float minY, float maxX, float maxY, const std::string& what,
               float tolerance = 1e-3f) {
    EXPECT_NEAR(box.minX, minX, tolerance) << what;
    EXPECT_NEAR(box.minY, minY, tolerance) << what;
    EXPECT_NEAR(box.maxX, maxX, tolerance) << what;
    EXPECT_NEAR(box.maxY, maxY, tolerance) << what;
}

TEST(SvgParser, DocumentSizeInEveryUnitAndFromTheViewBox) {
    // An inch is 96 pixels, 72 points, 6 picas or 25.4 millimetres, so those rows come to 96. A
    // percentage falls back to the viewBox size, which is its width and height whatever its
    // origin. A single missing side follows the viewBox ratio: 640 * 64 / 320 = 128, and 32 * 320
    // / 64 = 160.
    const struct {
        std::string root;
        float width, height;
    } cases[] = {
        {R"~(width="640" height="480")~", 640, 480},
        {R"~(width="640px" height=" 480px ")~", 640, 480},
        {R"~(width="72pt" height="6pc")~", 96, 96},
        {R"~(width="25.4mm" height="2.54cm")~", 96, 96},
        {R"~(width="1in" height="0.5in")~", 96, 48},
        {R"~(width="1e2" height="+5E1")~", 100, 50},
        {R"~(viewBox="0 0 320 64")~", 320, 64},
        {R"~(width="100%" height="100%" viewBox="10 10 320 64")~", 320, 64},
        {R"~(width="640" viewBox="0 0 320 64")~", 640, 128},
        {R"~(height="32" viewBox="0,0,320,64")~", 160, 32},
    };
    for (const auto& c : cases) {
        // A drawing without shapes parses; it is the map import that refuses it.
        const SvgImage image = Parse(Drawing("", c.root));
        EXPECT_FLOAT_EQ(image.width, c.width) << c.root;
        EXPECT_FLOAT_EQ(image.height, c.height) << c.root;
    }
}

TEST(SvgParser, ViewBoxFitsCentredByDefaultAndFollowsPreserveAspectRatio) {
    const std::string square = R"~(<rect width="100" height="100"/>)~";
    // Meeting takes the smaller of the two scales and slicing the larger. In the slice row that is
    // 200 / 100 = 2, so the square becomes 200 by 200 and runs past the viewport's bottom without
    // being clipped. In the last row the scale is 100 / 200 = 0.5 and the origin 50 is subtracted
    // first: (0 - 50) * 0.5 = -25 and (100 - 50) * 0.5 = 25.
    const struct {
        std::string root;
        float minX, minY, maxX, maxY;
    } cases[] = {
        // A 100x100 box in a 200x100 viewport: scaled by 1 and centred horizontally.
        {R"~(width="200" height="100" viewBox="0 0 100 100")~", 50, 0, 150, 100},
        {R"~(width="200" height="100" viewBox="0 0 100 100" preserveAspectRatio="xMinYMin")~", 0, 0, 100, 100},
        {R"~(width="200" height="100" viewBox="0 0 100 100" preserveAspectRatio="xMaxYMid meet")~", 100, 0, 200, 100},
        {R"~(width="200" height="100" viewBox="0 0 100 100" preserveAspectRatio="none")~", 0, 0, 200, 100},
        {R"~(width="200" height="100" viewBox="0 0 100 100" preserveAspectRatio="xMidYMin slice")~", 0, 0, 200, 200},
        {R"~(width="100" height="100" viewBox="50 50 200 200")~", -25, -25, 25, 25},
    };
    for (const auto& c : cases) {
        const SvgShape shape = Only(square, c.root);
        ASSERT_EQ(shape.paths.size(), 1u);
        ExpectBox(BoxOf(shape.paths[0].points), c.minX, c.minY, c.maxX, c.maxY, c.root);
    }
}

TEST(SvgParser, PathCommandsAbsoluteAndRelativeTraceTheIntendedOutline) {
    // The smooth commands mirror the previous control about the join: a control at (10, -10)
    // before the join (10, 0) becomes (10, 10), so the second bulge reaches +7.5. A quadratic
    // peaks at half its control's height, -10 giving -5. An arc of radius 5 over a chord of 20
    // grows to radius 10. In "1020" the first two digits are the arc flags and 20 is the x. A
    // second dot or a minus sign also starts a new number, as in "L-.5-.5".
    const struct {
        std::string d;
        bool closed;
        float minX, minY, maxX, maxY;
    } cases[] = {
        {"M10 10 L 30 10 L30,40 Z", true, 10, 10, 30, 40},
        {"m10 10 l20 0 0 30 z", true, 10, 10, 30, 40},  // implicit lines after m and l
        {"M10 10 20 10 20 20z", true, 10, 10, 20, 20},  // pairs after M are lines
        {"M10 10 H 50 V 30 H10 Z", true, 10, 10, 50, 30},
        {"M10 10 h40 v20 h-40 z", true, 10, 10, 50, 30},
        {"M10 10 L50 10", false, 10, 10, 50, 10},
        {"M0,0C0,-10 10,-10 10,0", false, 0, -7.5f, 10, 0},
        {"M0 0 c0-10 10-10 10 0 s10 10 10 0", false, 0, -7.5f, 20, 7.5f},  // S reflects C's control
        {"M0 0 Q5 -10 10 0", false, 0, -5, 10, 0},
        {"M0 0 q5-10 10 0 t10 0", false, 0, -5, 20, 5},  // T reflects Q's control
        {"M0 0 T10 0", false, 0, 0, 10, 0},               // T without a quadratic before is a line
        {"M0 0 A10 10 0 0 1 20 0", false, 0, -10, 20, 0},  // upper half circle
        {"M0 0 a10 10 0 0 0 20 0", false, 0, 0, 20, 10},   // lower half
        {"M0 0 A5 5 0 0 1 20 0", false, 0, -10, 20, 0},    // radii too small grow to fit
        {"M0 0 A10 10 0 1 1 10 10", false, 0, -10, 20, 10},  // three quarters
        {"M0 0 a20 10 90 0 1 0 40", false, 0, 0, 10, 40},    // rotated ellipse, half
        {"M0 0 A0 10 0 0 1 20 0", false, 0, 0, 20, 0},       // a zero radius draws a line
        {"M0 0a10 10 0 1020 0", false, 0, 0, 20, 10},        // flags packed against the numbers
        {"M1e1 .5e1L-.5-.5", false, -0.5f, -0.5f, 10, 5},
    };
    for (const auto& c : cases) {
        const SvgShape shape = Only("<path id=\"p\" d=\"" + c.d + "\"/>");
        ASSERT_EQ(shape.paths.size(), 1u) << c.d;
        EXPECT_EQ(shape.paths[0].closed, c.closed) << c.d;
        // Lines and arcs are stored as cubics too, so the 3n + 1 layout holds whatever command
        // drew the path.
        EXPECT_EQ(shape.paths[0].points.size() % 3, 1u) << c.d;
        // The wider tolerance covers samples that fall beside the true peak and the small error of
        // drawing arcs as cubics.
        ExpectBox(BoxOf(Sample(shape.paths[0], 64)), c.minX, c.minY, c.maxX, c.maxY, c.d, 0.05f);
    }
}

TEST(SvgParser, ArcsStayOnTheirCircle) {
    // Two half circles about (0, 10) run from (0, 0) to (0, 20) and back. Measuring the distance
    // of each sample catches dents that a bounding box would miss.
    const SvgShape shape = Only(R"~(<path d="M0 0 A10 10 0 1 1 0 20 A10 10 0 1 1 0 0 Z"/>)~");
    ASSERT_EQ(shape.paths.size(), 1u);
    for (const core::Vec2& p : Sample(shape.paths[0])) {
        EXPECT_NEAR(std::hypot(p.x, p.y - 10.0f), 10.0f, 0.01f);
    }
}

TEST(SvgParser, SubpathsClosingAndMovesSplitPaths) {
    const SvgImage image = Parse(Drawing(R"~(<path d="M0 0 L10 0 L10 10 Z M20 20 L30 20 L30 30 Z"/>)~"
                                         R"~(<path d="M0 0 L10 0 10 10 Z l5 5 l0 5"/>)~"
                                         R"~(<path d="M0 0 M5 5 L10 10 L5 10 Z M40 40"/>)~"));
    ASSERT_EQ(image.shapes.size(), 3u);
    // Both outlines stay in one shape as two paths, which the map import then refuses as more than
    // one outline.
    EXPECT_EQ(image.shapes[0].paths.size(), 2u);
    // Drawing on after Z starts a new open subpath at the closed one's start.
    ASSERT_EQ(image.shapes[1].paths.size(), 2u);
    EXPECT_TRUE(image.shapes[1].paths[0].closed);
    EXPECT_FALSE(image.shapes[1].paths[1].closed);
    EXPECT_FLOAT_EQ(image.shapes[1].paths[1].points[0].x, 0.0f);
    // After Z the current point is back at (0, 0), so "l5 5" reaches (5, 5) and "l0 5" ends at (5,
    // 10).
    EXPECT_FLOAT_EQ(image.shapes[1].paths[1].points.back().y, 10.0f);
    // Moves without a segment draw nothing.
    ASSERT_EQ(image.shapes[2].paths.size(), 1u);
    // The first move to (0, 0) is replaced by the second, and the trailing move to (40, 40) adds
    // no path.
    EXPECT_FLOAT_EQ(image.shapes[2].paths[0].points[0].x, 5.0f);
    // A closed path ends where it started.
    const auto& closed = image.shapes[0].paths[0].points;
    // Compared exactly, since a path's end has to be the very start point, not one that rounding
    // has shifted.
    EXPECT_TRUE(closed.front() == closed.back());
}

TEST(SvgParser, BasicShapesBecomePaths) {
    // A missing rx takes the value of ry, so both are 50 in the third row and clamp to 15 and 20.
    // 10mm is 96 * 10 / 25.4 = 37.795 pixels, and percentages refer to the 100 by 100 viewport. A
    // polygon closes itself, while a polyline stays open even with the same points.
    const struct {
        std::string element;
        bool closed;
        float minX, minY, maxX, maxY;
    } cases[] = {
        {R"~(<rect x="10" y="20" width="30" height="40"/>)~", true, 10, 20, 40, 60},
        {R"~(<rect x="10" y="20" width="30" height="40" rx="5"/>)~", true, 10, 20, 40, 60},
        {R"~(<rect width="30" height="40" ry="50"/>)~", true, 0, 0, 30, 40},  // radii clamp to half the sides
        {R"~(<rect width="10mm" height="1in"/>)~", true, 0, 0, 37.795f, 96},
        {R"~(<rect width="50%" height="25%"/>)~", true, 0, 0, 50, 25},
        {R"~(<circle cx="50" cy="40" r="10"/>)~", true, 40, 30, 60, 50},
        {R"~(<ellipse cx="50" cy="40" rx="20" ry="10"/>)~", true, 30, 30, 70, 50},
        {R"~(<polygon points="0,0 10,0 10,10"/>)~", true, 0, 0, 10, 10},
        {R"~(<polyline points="0 0, 10 0, 10 10"/>)~", false, 0, 0, 10, 10},
        {R"~(<line x1="1" y1="2" x2="11" y2="12"/>)~", false, 1, 2, 11, 12},
    };
    for (const auto& c : cases) {
        const SvgShape shape = Only(c.element);
        ASSERT_EQ(shape.paths.size(), 1u) << c.element;
        EXPECT_EQ(shape.paths[0].closed, c.closed) << c.element;
        ExpectBox(BoxOf(Sample(shape.paths[0], 64)), c.minX, c.minY, c.maxX, c.maxY, c.element, 0.01f);
    }
    // A rounded corner cuts the square corner off.
    const SvgShape rounded = Only(R"~(<rect width="30" height="40" rx="5"/>)~");
    // The corner arc has its centre at (5, 5) and radius 5, so on the diagonal it comes no nearer
    // than about 1.46 in x and y. A square corner would put a sample at (0, 0).
    for (const core::Vec2& p : Sample(rounded.paths[0])) {
        EXPECT_FALSE(p.x < 1.0f && p.y < 1.0f) << p.x << "," << p.y;
    }
    const SvgShape circle = Only(R"~(<circle cx="50" cy="40" r="10"/>)~");
    for (const core::Vec2& p : Sample(circle.paths[0])) EXPECT_NEAR(std::hypot(p.x - 50, p.y - 40), 10.0f, 0.01f);
    // Empty shapes draw nothing.
    EXPECT_TRUE(Parse(Drawing(R"~(<rect width="0" height="10"/><rect width="-5" height="10"/><circle r="0"/>)~"
                              R"~(<ellipse rx="5" ry="0"/><polygon points="1 1"/><path d=""/>)~"))
                    .shapes.empty());
}

TEST(SvgParser, TransformsComposeFromTheOutsideIn) {
    const std::string unit = R"~(<rect width="10" height="10")~";
    // With one argument translate leaves y alone and scale applies to both axes. In a list the
    // last entry meets the point first: "translate(10,0) scale(2)" takes x 10 to 10 * 2 + 10 = 30,
    // while the reversed list takes it to (10 + 10) * 2 = 40. Nested groups work alike: the far x
    // is (10 + 1) * 2 + 100 = 122.
    const struct {
        std::string body;
        float minX, minY, maxX, maxY;
    } cases[] = {
        {unit + R"~( transform="translate(5,7)"/>)~", 5, 7, 15, 17},
        {unit + R"~( transform="translate(5)"/>)~", 5, 0, 15, 10},
        {unit + R"~( transform="scale(2)"/>)~", 0, 0, 20, 20},
        {unit + R"~( transform="scale(2 3)"/>)~", 0, 0, 20, 30},
        {unit + R"~( transform="rotate(90)"/>)~", -10, 0, 0, 10},
        {unit + R"~( transform="rotate(180 10 10)"/>)~", 10, 10, 20, 20},
        {unit + R"~( transform="skewX(45)"/>)~", 0, 0, 20, 10},
        {unit + R"~( transform="skewY(45)"/>)~", 0, 0, 10, 20},
        {unit + R"~( transform="matrix(1 0 0 1 3 4)"/>)~", 3, 4, 13, 14},
        // Lists apply right to left; groups apply outside their contents.
        {unit + R"~( transform="translate(10,0) scale(2)"/>)~", 10, 0, 30, 20},
        {unit + R"~( transform="scale(2),translate(10,0)"/>)~", 20, 0, 40, 20},
        {R"~(<g transform="translate(100 0)"><g transform="scale(2)">)~" + unit + R"~( transform="translate(1 1)"/></g></g>)~",
         102, 2, 122, 22},
    };
    for (const auto& c : cases) {
        const SvgShape shape = Only(c.body);
        ASSERT_EQ(shape.paths.size(), 1u) << c.body;
        ExpectBox(BoxOf(shape.paths[0].points), c.minX, c.minY, c.maxX, c.maxY, c.body);
    }
}

TEST(SvgParser, StyleCascadeOpacityVisibilityAndIds) {
    const SvgImage image = Parse(Drawing(
        R"~(<g id="solid" fill="#00ff00" opacity="0.5">)~"
        R"~(  <rect width="1" height="1"/>)"                                          // 0: inherits all
        R"(  <rect id="own" width="1" height="1" fill="red" style="fill:blue; opacity:0.5"/>)"  // 1
        R"(  <g style="display:none"><rect id="deep" width="1" height="1" display="inline"/></g>)"  // 2
        R"(</g>)~"
        R"~(<rect id="d" width="1" height="1"/>)"                                          // 3: defaults
        R"(<rect id="f" width="1" height="1" fill="url(#grad)" fill-opacity="50%"/>)"   // 4
        R"(<rect id="n" width="1" height="1" style="fill:none"/>)"                       // 5
        R"(<rect id="c" width="1" height="1" color="#123456" fill="currentColor" fill-opacity="0.5"/>)"  // 6
        R"(<rect id="h" width="1" height="1" style="display : none !important;"/>)"      // 7
        R"(<defs><rect id="unused" width="1" height="1"/></defs>)~"
        R"~(<text>words</text><linearGradient id="grad"><stop/></linearGradient>)~"));
    // The hidden rects are counted, as the parser keeps them and marks them not visible. What sits
    // in defs, the text and the gradient give no shape.
    ASSERT_EQ(image.shapes.size(), 8u);
    const auto& s = image.shapes;
    // The rect has no id of its own and takes the group's, which is how a group can mark its
    // contents for the map import.
    EXPECT_EQ(s[0].id, "solid");
    EXPECT_EQ(s[0].fillColor, 0x00FF00FFu);
    // Opacity is kept apart from the colour, so the alpha byte above is still FF; only
    // fill-opacity goes into that byte.
    EXPECT_FLOAT_EQ(s[0].opacity, 0.5f);
    EXPECT_TRUE(s[0].visible);
    EXPECT_EQ(s[1].id, "own");
    EXPECT_EQ(s[1].fillColor, 0x0000FFFFu);  // style beats the attribute
    EXPECT_FLOAT_EQ(s[1].opacity, 0.25f);   // and multiplies with the group's
    // The rect's own "display: inline" cannot undo the hidden group, so visibility has to pass
    // down and not be read from the shape alone.
    EXPECT_EQ(s[2].id, "deep");
    EXPECT_FALSE(s[2].visible);  // a hidden group hides what it holds
    EXPECT_EQ(s[3].fill, FillKind::Flat);
    EXPECT_EQ(s[3].fillColor, 0x000000FFu);  // black by default
    EXPECT_TRUE(s[3].visible);
    EXPECT_FLOAT_EQ(s[3].opacity, 1.0f);
    EXPECT_EQ(s[4].fill, FillKind::Paint);
    // The base colour of a paint reference is left open here; only the alpha is checked, 0.5 * 255
    // = 127.5 cut to 127.
    EXPECT_EQ(s[4].fillColor & 0xFF, 127u);
    EXPECT_EQ(s[5].fill, FillKind::None);
    // currentColor reads the color property, 123456, and fill-opacity adds the alpha 7F.
    EXPECT_EQ(s[6].fillColor, 0x1234567Fu);
    // Covers spaces round the colon, an "!important" mark and a trailing semicolon in one
    // declaration.
    EXPECT_FALSE(s[7].visible);
    // Ids are cut to 63 bytes.
    const SvgShape longId = Only("<rect id=\"" + std::string(100, 'x') + "\" width=\"1\" height=\"1\"/>");
    EXPECT_EQ(longId.id, std::string(63, 'x'));
}

TEST(SvgParser, ColourForms) {
    // A short form doubles each digit, so f0a is FF00AA. Channels outside 0 to 255 are clamped,
    // 300 to FF and -4 to 00. A channel of 50% rounds up to 80 hex, unlike opacity, where a half
    // gives 7F. Names ignore case and surrounding spaces.
    const struct {
        std::string fill;
        uint32_t rgb;
    } cases[] = {
        {"#f0a", 0xFF00AA},         {"#12AbEf", 0x12ABEF},       {"rgb(255, 0, 10)", 0xFF000A},
        {"rgb(100%,0%,50%)", 0xFF0080}, {"rgb( 300 , -4 , 7 )", 0xFF0007}, {"red", 0xFF0000},
        {"Crimson", 0xDC143C},      {"aliceblue", 0xF0F8FF},     {"yellowgreen", 0x9ACD32},
        {" grey ", 0x808080},
    };
    for (const auto& c : cases) {
        const SvgShape shape = Only("<rect width=\"1\" height=\"1\" fill=\"" + c.fill + "\"/>");
        // The shift drops the alpha byte, which these rows do not set.
        EXPECT_EQ(shape.fillColor >> 8, c.rgb) << c.fill;
    }
}

TEST(SvgParser, RefusesMalformedInput) {
    const std::string rect = R"~(<rect width="1" height="1" )~";
    // Each row breaks one rule. 1e999 and 1e400 do not fit a double, while 1e300 does and
    // overflows only once it is multiplied by 1e300 or 1e10, so results need a check as well as
    // input. rotate takes one or three numbers, arc flags are 0 or 1, path data must begin with a
    // move, coordinates come in pairs, and numbers after Z have no command to belong to.
    const std::string cases[] = {
        "<svg width=\"1\" height=\"1\"><rect></svg>",  // not XML
        "<html width=\"1\" height=\"1\"/>",
        Drawing("", R"~(width="10em" height="10")~"),
        Drawing("", R"~(width="1e999" height="10")~"),
        Drawing("", R"~(width="10" height="ten")~"),
        Drawing("", R"~(viewBox="0 0 10")~"),
        Drawing("", R"~(viewBox="0 0 -10 10")~"),
        Drawing("", R"~(viewBox="0 0 10 10" preserveAspectRatio="xMidYMid fit")~"),
        Drawing(rect + R"~(x="1.2.3"/>)~"),
        Drawing(rect + R"~(x="nan"/>)~"),
        Drawing(rect + R"~(x="inf"/>)~"),
        Drawing(rect + R"~(x="0x10"/>)~"),
        Drawing(rect + R"~(fill="#12345"/>)~"),
        Drawing(rect + R"~(fill="rgb(1,2)"/>)~"),
        Drawing(rect + R"~(fill="hsl(1,2%,3%)"/>)~"),
        Drawing(rect + R"~(fill="notacolour"/>)~"),
        Drawing(rect + R"~(style="opacity: lots"/>)~"),
        Drawing(rect + R"~(transform="rotate(1 2)"/>)~"),
        Drawing(rect + R"~(transform="spin(1)"/>)~"),
        Drawing(rect + R"~(transform="scale(1e300) scale(1e300)"/>)~"),
        Drawing(R"~(<path d="L 0 0 10 10"/>)~"),
        Drawing(R"~(<path d="M 0 0 L 10"/>)~"),
        Drawing(R"~(<path d="M 0 0 L 10 1e400"/>)~"),
        Drawing(R"~(<path d="M 0 0 X 10 10"/>)~"),
        Drawing(R"~(<path d="M 0 0 L 10 10 Z 5 5"/>)~"),
        Drawing(R"~(<path d="M 0 0 A 1 1 0 2 0 10 10"/>)~"),
        Drawing(R"~(<path d="M 0 0 L -- 10"/>)~"),
        Drawing(R"~(<polygon points="0 0 1 1 2"/>)~"),
        Drawing(R"~(<path d="M 0 0 L 1e300 0" transform="scale(1e10)"/>)~"),
    };
    for (const std::string& svg : cases) {
        SvgImage image;
        // A marker that must survive: a refused drawing may not leave a partly filled image
        // behind.
        image.width = 7.0f;
        std::string error;
        EXPECT_FALSE(infra::svg::ParseSvg(svg, image, error)) << svg;
        // The wording is left free here; the tests of the map import and of the bounds below check
        // particular reasons.
        EXPECT_FALSE(error.empty()) << svg;
        EXPECT_EQ(image.width, 7.0f) << svg;
    }
}

TEST(SvgParser, BoundsNestingAndPathData) {
    std::string deep;
    // 70 nested groups are refused and the 60 further down are accepted, so the limit lies between
    // them and its exact value is not fixed by this test.
    for (int i = 0; i < 70; ++i) deep += "<g>";
    deep += R"~(<rect width="1" height="1"/>)~";
    for (int i = 0; i < 70; ++i) deep += "</g>";
    SvgImage image;
    std::string error;
    EXPECT_FALSE(infra::svg::ParseSvg(Drawing(deep), image, error));
    // Looking for this word shows that depth was the reason, and not some other refusal.
    EXPECT_NE(error.find("imbriques"), std::string::npos) << error;

    std::string shallow;
    for (int i = 0; i < 60; ++i) shallow += "<g>";
    shallow += R"~(<rect width="1" height="1"/>)~";
    for (int i = 0; i < 60; ++i) shallow += "</g>";
    EXPECT_EQ(Parse(Drawing(shallow)).shapes.size(), 1u);

    // About 1.4 million points of path data, spread over shapes, exceed the drawing's budget.
    std::string d = "M0 0";
    // Each short line becomes a cubic of three stored points, so one path holds 1 + 60000 * 3 =
    // 180001 points.
    for (int i = 0; i < 60000; ++i) d += " l1 1";
    std::string many;
    // Eight such paths make 1440008 points. The budget counts the whole drawing, so splitting the
    // data over several shapes does not get past it.
    for (int i = 0; i < 8; ++i) many += "<path d=\"" + d + "\"/>";
    EXPECT_FALSE(infra::svg::ParseSvg(Drawing(many), image, error));
    // error was already filled by the nesting check, so a distinct fragment is needed to show that
    // this call gave its own reason.
    EXPECT_NE(error.find("trop longues"), std::string::npos) << error;
}

}  // namespace
