#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "infra/render/flora/flora_catalog.h"

namespace {

using infra::render_internal::FloraRect;
using infra::render_internal::FloraSpriteBody;
using infra::render_internal::MeasureFloraSpriteBody;

// An alpha image with rectangles painted on it.
struct Sprite {
    uint32_t width;
    uint32_t height;
    std::vector<uint8_t> alpha = std::vector<uint8_t>(static_cast<size_t>(width) * height, 0);

    Sprite& Fill(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, uint8_t a) {
        for (uint32_t y = y0; y < y1; ++y) {
            for (uint32_t x = x0; x < x1; ++x) alpha[y * width + x] = a;
        }
        return *this;
    }
    FloraSpriteBody Measure(std::vector<uint8_t>* mask = nullptr) const {
        return MeasureFloraSpriteBody(alpha, width, height, mask);
    }
    // A box in pixel edges as fractions of this image.
    FloraRect Box(float l, float t, float r, float b) const {
        return {l / width, t / height, r / width, b / height};
    }
};

void ExpectRect(const FloraRect& got, const FloraRect& want) {
    EXPECT_FLOAT_EQ(got.left, want.left);
    EXPECT_FLOAT_EQ(got.top, want.top);
    EXPECT_FLOAT_EQ(got.right, want.right);
    EXPECT_FLOAT_EQ(got.bottom, want.bottom);
}

TEST(FloraSpriteBody, OneSolidPixelIsItsOwnBodyBaseAndRoot) {
    Sprite s{8, 5};
    s.Fill(3, 2, 4, 3, 128);
    std::vector<uint8_t> mask;
    const FloraSpriteBody b = s.Measure(&mask);
    ASSERT_TRUE(b.measured);
    ExpectRect(b.body, s.Box(3, 2, 4, 3));
    ExpectRect(b.bounds, s.Box(3, 2, 4, 3));
    ExpectRect(b.root, s.Box(3, 2, 4, 3));
    EXPECT_FLOAT_EQ(b.pivotX, 3.5f / 8);
    EXPECT_FLOAT_EQ(b.pivotY, 2.5f / 5);
    EXPECT_FLOAT_EQ(b.baseLeft, 3.0f / 8);
    EXPECT_FLOAT_EQ(b.baseRight, 4.0f / 8);
    ASSERT_EQ(mask.size(), 40u);
    for (size_t i = 0; i < mask.size(); ++i) EXPECT_EQ(mask[i], i == 2 * 8 + 3 ? 1 : 0) << i;
}

TEST(FloraSpriteBody, UnusableImagesStayUnmeasuredWithTheDefaults) {
    struct Case {
        const char* name;
        std::vector<uint8_t> alpha;
        uint32_t width;
        uint32_t height;
    };
    const std::vector<Case> cases = {
        {"transparent", std::vector<uint8_t>(16, 127), 4, 4},
        {"zero width", {}, 0, 4},
        {"zero height", {}, 4, 0},
        {"too wide", std::vector<uint8_t>(4097, 255), 4097, 1},
        {"too tall", std::vector<uint8_t>(4097, 255), 1, 4097},
        {"short", std::vector<uint8_t>(15, 255), 4, 4},
        {"long", std::vector<uint8_t>(17, 255), 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> mask = {7};
        const FloraSpriteBody b = MeasureFloraSpriteBody(c.alpha, c.width, c.height, &mask);
        EXPECT_FALSE(b.measured);
        ExpectRect(b.body, {0, 0, 1, 1});
        ExpectRect(b.bounds, {0, 0, 1, 1});
        ExpectRect(b.root, {0.4f, 0.9f, 0.6f, 1.0f});
        EXPECT_EQ(b.pivotX, 0.5f);
        EXPECT_EQ(b.pivotY, 1.0f);
        EXPECT_EQ(b.baseLeft, 0.4f);
        EXPECT_EQ(b.baseRight, 0.6f);
        EXPECT_EQ(mask, std::vector<uint8_t>{7});
    }
    // The largest side allowed is measured.
    EXPECT_TRUE(MeasureFloraSpriteBody(std::vector<uint8_t>(4096, 200), 4096, 1, nullptr).measured);
}

TEST(FloraSpriteBody, TheFirstOfTwoEqualBlobsWinsAndAFaintHaloOnlyWidensTheBounds) {
    Sprite s{20, 10};
    s.Fill(12, 1, 15, 4, 255);  // met first in scan order: its top row is higher
    s.Fill(2, 5, 5, 8, 255);
    std::vector<uint8_t> mask;
    FloraSpriteBody b = s.Measure(&mask);
    ExpectRect(b.body, s.Box(12, 1, 15, 4));
    EXPECT_EQ(mask[5 * 20 + 2], 0);

    // A halo of alpha 9 round the first blob joins the plant; alpha 8 beyond it never does.
    s.Fill(11, 0, 16, 5, 9).Fill(12, 1, 15, 4, 255).Fill(16, 0, 18, 5, 8);
    b = s.Measure(&mask);
    ExpectRect(b.body, s.Box(12, 1, 15, 4));
    ExpectRect(b.bounds, s.Box(11, 0, 16, 5));
    EXPECT_EQ(mask[0 * 20 + 11], 1);
    EXPECT_EQ(mask[0 * 20 + 16], 0);

    // A larger blob later in scan order replaces the first.
    s.Fill(2, 5, 6, 8, 255);
    ExpectRect(s.Measure().body, s.Box(2, 5, 6, 8));
}

TEST(FloraSpriteBody, TheRootIsTheLongestBottomRunNearestTheWeightedBase) {
    // Two runs of 2 under a bar; the base band's weight leans right, so the right run roots.
    Sprite s{12, 6};
    s.Fill(1, 0, 11, 4, 255).Fill(1, 4, 3, 6, 200).Fill(8, 4, 10, 6, 255).Fill(10, 5, 11, 6, 130);
    FloraSpriteBody b = s.Measure();
    // The run 8..11 is longer (3): it wins outright.
    EXPECT_FLOAT_EQ(b.root.left, 8.0f / 12);
    EXPECT_FLOAT_EQ(b.root.right, 11.0f / 12);
    EXPECT_FLOAT_EQ(b.pivotX, 9.5f / 12);

    s.Fill(10, 5, 11, 6, 0);  // now two runs of 2: alpha 255 on the right outweighs 200 on the left
    b = s.Measure();
    EXPECT_FLOAT_EQ(b.root.left, 8.0f / 12);
    EXPECT_FLOAT_EQ(b.root.right, 10.0f / 12);
    EXPECT_FLOAT_EQ(b.pivotX, 8.5f / 12);  // the left of the two middle pixels
    EXPECT_FLOAT_EQ(b.baseLeft, 1.0f / 12);
    EXPECT_FLOAT_EQ(b.baseRight, 10.0f / 12);

    s.Fill(1, 4, 3, 6, 255);  // equally near: the left run stays
    b = s.Measure();
    EXPECT_FLOAT_EQ(b.root.left, 1.0f / 12);
    EXPECT_FLOAT_EQ(b.root.right, 3.0f / 12);
    // Both runs reach the bar: a body of 6 rows roots in one row only.
    EXPECT_FLOAT_EQ(b.root.top, 5.0f / 6);
    EXPECT_FLOAT_EQ(b.pivotY, 5.5f / 6);
}

TEST(FloraSpriteBody, TheRootHeightGrowsWithTheBodyUpToSixteenRows) {
    // A stem 3 pixels wide and 40 rows tall under a 60-row crown: 100 rows, R = 111 / 12 = 9.
    Sprite s{40, 110};
    s.Fill(5, 5, 35, 65, 255).Fill(18, 65, 21, 105, 255);
    FloraSpriteBody b = s.Measure();
    ExpectRect(b.body, s.Box(5, 5, 35, 105));
    ExpectRect(b.root, s.Box(18, 96, 21, 105));
    EXPECT_FLOAT_EQ(b.pivotX, 19.5f / 40);

    // 12 rows: 12 + 11 = 23 is not above 23, one row. 13 rows: R = 24 / 12 = 2.
    Sprite small{6, 13};
    small.Fill(2, 0, 3, 12, 255);
    EXPECT_FLOAT_EQ(small.Measure().root.top, 11.0f / 13);
    small.Fill(2, 0, 3, 13, 255);
    EXPECT_FLOAT_EQ(small.Measure().root.top, 11.0f / 13);

    // 181 rows: 192 is above 191, so R = 16; the root stops at a narrowing of the stem.
    Sprite tall{10, 190};
    tall.Fill(4, 0, 6, 181, 255);
    EXPECT_FLOAT_EQ(tall.Measure().root.top, 165.0f / 190);
    tall.Fill(5, 175, 6, 176, 0);
    EXPECT_FLOAT_EQ(tall.Measure().root.top, 176.0f / 190);
}

TEST(FloraSpriteBody, ATallBodyReadsItsBaseOverABandOfRows) {
    // 200 rows: a band of 200 / 50 = 4 rows. A spur in the 4th row from the bottom widens the
    // base span; one in the 5th does not.
    Sprite s{30, 200};
    s.Fill(10, 0, 20, 200, 255).Fill(20, 196, 25, 197, 255).Fill(5, 195, 10, 196, 255);
    const FloraSpriteBody b = s.Measure();
    EXPECT_FLOAT_EQ(b.baseLeft, 10.0f / 30);
    EXPECT_FLOAT_EQ(b.baseRight, 25.0f / 30);
    ExpectRect(b.body, s.Box(5, 0, 25, 200));
    // 99 rows keep a one-row band.
    Sprite short99{30, 99};
    short99.Fill(10, 0, 20, 99, 255).Fill(20, 97, 25, 98, 255);
    EXPECT_FLOAT_EQ(short99.Measure().baseRight, 20.0f / 30);
}

}  // namespace
