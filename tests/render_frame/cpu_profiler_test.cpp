#include "infra/render/cpu_profiler.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace ri = infra::render_internal;

namespace {

class CpuProfiler : public testing::Test {
protected:
    void SetUp() override {
        ri::ResetCpuScopes();
        ri::gCpuScopes.enabled = 1;
        ri::gCpuScopesThread = 1;
    }
    void TearDown() override {
        ri::gCpuScopes.enabled = 0;
        ri::gCpuScopesThread = 0;
        ri::ResetCpuScopes();
    }
    static const ri::CpuScopeTable& table() { return ri::gCpuScopes; }
};

TEST_F(CpuProfiler, EitherSwitchOffRecordsNothing) {
    for (int off = 0; off < 2; ++off) {
        ri::gCpuScopes.enabled = off == 0 ? 0 : 1;
        ri::gCpuScopesThread = off == 1 ? 0 : 1;
        ri::CpuScopeSite site{"frame.prepare"};
        {
            ri::CpuScope scope(site);
            EXPECT_EQ(scope.site(), -1);
            scope.Stop();
        }
        // Stopping a scope that never opened writes nowhere, not even
        // before the first row.
        EXPECT_EQ(table().names[ri::kCpuScopeRows - 1], nullptr);
        EXPECT_EQ(table().nanoseconds[ri::kCpuScopeRows - 1], 0);
        ri::CountCpuEvent(site);
        EXPECT_EQ(site.index, -2);
        EXPECT_EQ(table().siteCount, 0);
        EXPECT_EQ(table().current, -1);
    }
    // Worker threads keep their own switch off while the main thread records.
    ri::gCpuScopes.enabled = 1;
    ri::gCpuScopesThread = 1;
    ri::CpuScopeSite site{"frame.hud"};
    std::thread([&] { ri::CpuScope scope(site); }).join();
    EXPECT_EQ(site.index, -2);
}

TEST_F(CpuProfiler, NestedScopesRecordParentsAndRestoreCurrent) {
    ri::CpuScopeSite a{"frame"};
    ri::CpuScopeSite b{"frame.context"};
    {
        ri::CpuScope outer(a);
        EXPECT_EQ(table().current, a.index);
        {
            ri::CpuScope inner(b);
            EXPECT_EQ(table().current, b.index);
        }
        EXPECT_EQ(table().current, a.index);
    }
    EXPECT_EQ(table().current, -1);
    ASSERT_EQ(table().siteCount, 2);
    EXPECT_EQ(table().parents[a.index], -1);
    EXPECT_EQ(table().parents[b.index], a.index);
    EXPECT_EQ(table().counts[a.index], 1);
    EXPECT_EQ(table().counts[b.index], 1);
    EXPECT_GE(table().nanoseconds[a.index], table().nanoseconds[b.index]);

    // Opened again under the same parent it keeps it; a site object with an
    // equal name shares the row.
    ri::CpuScopeSite again{"frame.context"};
    {
        ri::CpuScope outer(a);
        ri::CpuScope inner(again);
    }
    EXPECT_EQ(again.index, b.index);
    EXPECT_EQ(table().parents[b.index], a.index);
    EXPECT_EQ(table().counts[b.index], 2);

    // Stopped early, a scope counts once and gives the current row back at
    // once; stopping it again or leaving its block adds nothing.
    {
        ri::CpuScope outer(a);
        ri::CpuScope inner(b);
        inner.Stop();
        EXPECT_EQ(table().current, a.index);
        inner.Stop();
        EXPECT_EQ(table().current, a.index);
    }
    EXPECT_EQ(table().counts[b.index], 3);
    EXPECT_EQ(table().current, -1);

    // Under a second parent: marked as having several.
    { ri::CpuScope top(b); }
    EXPECT_EQ(table().parents[b.index], -2);
}

TEST_F(CpuProfiler, EventsCountWithoutOpening) {
    ri::CpuScopeSite scope{"scene.flora"};
    ri::CpuScopeSite event{"decor.batch.skip_fire"};
    {
        ri::CpuScope open(scope);
        ri::CountCpuEvent(event);
        ri::CountCpuEvent(event);
        EXPECT_EQ(table().current, scope.index);
    }
    EXPECT_EQ(table().counts[event.index], 2);
    EXPECT_EQ(table().eventFlags[event.index], 1);
    EXPECT_EQ(table().eventFlags[scope.index], 0);
    EXPECT_EQ(table().parents[event.index], scope.index);
    EXPECT_EQ(table().nanoseconds[event.index], 0);
}

TEST_F(CpuProfiler, FullTableDropsTheNextNameForGood) {
    static std::vector<std::string> names;  // the table keeps the pointers
    names.clear();
    for (int i = 0; i <= ri::kCpuScopeRows; ++i) names.push_back("site." + std::to_string(i));
    std::vector<ri::CpuScopeSite> sites;
    for (const std::string& name : names) sites.push_back(ri::CpuScopeSite{name.c_str()});
    for (int i = 0; i < ri::kCpuScopeRows; ++i) ri::CpuScope scope(sites[i]);
    EXPECT_EQ(table().siteCount, ri::kCpuScopeRows);

    ri::CpuScopeSite& last = sites.back();
    { ri::CpuScope scope(last); EXPECT_EQ(scope.site(), -1); }
    EXPECT_EQ(last.index, -1);
    EXPECT_EQ(table().dropped, 1);
    // Never searched again: later opens and events leave the count alone.
    { ri::CpuScope scope(last); }
    ri::CountCpuEvent(last);
    EXPECT_EQ(table().dropped, 1);
    EXPECT_EQ(table().current, -1);
    // An already registered name still finds its row in a full table.
    ri::CpuScopeSite known{names[5].c_str()};
    { ri::CpuScope scope(known); }
    EXPECT_EQ(known.index, 5);
    EXPECT_EQ(table().counts[5], 2);
}

// The three-site scope times the entry of the current decor plane, and
// nothing for a plane outside 0..2, a nameless entry or a switch that is off.
TEST_F(CpuProfiler, PlaneSitesTimeTheCurrentPlanesEntry) {
    struct Case {
        const char* name;
        int plane;
        uint8_t enabled, thread;
        const char* recorded;  // nullptr: nothing opens
    };
    const Case cases[] = {
        {"background", 0, 1, 1, "decor.bg.sprites"},
        {"terrain", 1, 1, 1, "decor.terrain.sprites"},
        {"foreground placeholder", 2, 1, 1, nullptr},
        {"past the planes", 3, 1, 1, nullptr},
        {"no plane", -1, 1, 1, nullptr},
        {"profiler off", 1, 0, 1, nullptr},
        {"thread off", 1, 1, 0, nullptr},
    };
    for (const Case& c : cases) {
        ri::ResetCpuScopes();
        ri::CpuScopeSite sites[3] = {{"decor.bg.sprites"}, {"decor.terrain.sprites"}, ri::CpuScopePlaceholder()};
        ri::gCpuScopes.enabled = c.enabled;
        ri::gCpuScopesThread = c.thread;
        {
            const ri::CpuScopeDecorPlaneGuard plane(c.plane);
            ri::CpuScope scope(sites, ri::CpuScopeDecorPlane);
            EXPECT_EQ(scope.site() >= 0, c.recorded != nullptr) << c.name;
        }
        EXPECT_EQ(ri::CpuScopeDecorPlane, -1) << c.name;
        EXPECT_EQ(table().current, -1) << c.name;
        EXPECT_EQ(table().dropped, 0) << c.name;
        if (c.recorded == nullptr) {
            EXPECT_EQ(table().siteCount, 0) << c.name;
            continue;
        }
        ASSERT_EQ(table().siteCount, 1) << c.name;
        EXPECT_STREQ(table().names[0], c.recorded) << c.name;
        EXPECT_EQ(table().counts[0], 1) << c.name;
    }

    // An entry left without a name, not marked as a placeholder, opens nothing either.
    ri::ResetCpuScopes();
    ri::CpuScopeSite nameless[3] = {{"decor.bg.sprites"}, {nullptr}, {nullptr}};
    { ri::CpuScope scope(nameless, 1); EXPECT_EQ(scope.site(), -1); }
    ri::CountCpuEvent(nameless[2]);
    EXPECT_EQ(table().siteCount, 0);
}

}  // namespace
