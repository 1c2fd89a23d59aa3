// The procedural material from several threads at once, as the stone workers
// run it.

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "material_lab/model.h"
#include "material_lab/pipeline.h"
#include "tests/material_lab/surface_fixtures.h"

namespace material_lab {
namespace {

// 8 x 8 stone cells at 8 pixels per cell, the default formats and material.
Input SmallInput() {
    // unitBlockInput gives a 1 x 1 texture and a single 1 x 1 format, which the lines below
    // replace. The 8 x 8 mask and the resolution of 8 are kept from it.
    Input input = testing::unitBlockInput(8, 8, 8.0f);
    input.formats = defaultFormats();
    input.material = defaultMaterial();
    input.seed = 11;
    auto source = std::make_shared<Image>();
    source->width = source->height = 4;
    for (int i = 0; i < 16; ++i) {
        // Red runs from 120 to 195, green from 110 to 155 and blue from 100 to 115, so no cast
        // overflows a byte and no two of the 16 pixels are equal.
        source->pixels.push_back(Pixel{static_cast<std::uint8_t>(120 + i * 5), static_cast<std::uint8_t>(110 + i * 3),
                                       static_cast<std::uint8_t>(100 + i), 255});
    }
    input.sourceTexture = source;
    return input;
}

bool SameImage(Image const& a, Image const& b) {
    return a.width == b.width && a.height == b.height && a.pixels == b.pixels;
}

TEST(MaterialLabThreads, ConcurrentFirstCallersShareOneRuleTable) {
    std::vector<std::vector<RuleDefinition> const*> seen(8, nullptr);
    std::vector<std::thread> threads;
    // The slot number is captured by value because the loop goes on changing t. Each thread writes
    // its own element of a vector that is not resized, so the writes need no lock.
    for (std::size_t t = 0; t < seen.size(); ++t) threads.emplace_back([&, t] { seen[t] = &ruleDefinitions(); });
    for (std::thread& thread : threads) thread.join();
    for (auto const* table : seen) {
        // Addresses are compared, so a second table with equal contents would fail here.
        EXPECT_EQ(table, &ruleDefinitions());
        EXPECT_EQ(table->size(), 12u);
    }
}

TEST(MaterialLabThreads, TwoThreadsGenerateTheSameImages) {
    const Input input = SmallInput();
    Image expected;
    {
        // The reference is made before a thread starts, with a Pipeline of its own.
        Pipeline pipeline;
        expected = pipeline.generate(input).color;
    }
    auto worker = [&](std::vector<Image>& results) {
        for (int k = 0; k < 20; ++k) {
            Input copy = input;
            // Changes the worker's own copy, as input itself is read by both threads.
            copy.keepStages = false;
            Pipeline pipeline;
            results.push_back(pipeline.generate(copy).color);
        }
    };
    std::vector<Image> a;
    std::vector<Image> b;
    std::thread first(worker, std::ref(a));
    std::thread second(worker, std::ref(b));
    first.join();
    second.join();
    ASSERT_EQ(a.size(), 20u);
    ASSERT_EQ(b.size(), 20u);
    for (int k = 0; k < 20; ++k) {
        EXPECT_TRUE(SameImage(a[k], expected)) << k;
        EXPECT_TRUE(SameImage(b[k], expected)) << k;
    }
}

}  // namespace
}  // namespace material_lab
