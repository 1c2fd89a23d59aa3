/*
 * Times nested scopes and counts events in one process-wide table with a row per name. Opening a
 * scope makes its row the current one and stopping it restores the row that was current before, so
 * scopes must end in the reverse order they opened. Scopes and events find their row through the
 * same lookup, which runs in full only at a site's first use.
 */
#include "infra/render/cpu_profiler.h"

#include <chrono>
#include <cstring>

namespace infra::render_internal {

CpuScopeTable gCpuScopes;
thread_local uint8_t gCpuScopesThread = 0;
thread_local int CpuScopeDecorPlane = -1;

namespace {

int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The row of a site, registering it on first use; negative when never recorded.
int32_t ResolveRow(CpuScopeSite& site) {
    if (site.index != -2) return site.index;
    if (site.name == nullptr) {
        site.index = -1;
        return -1;
    }
    CpuScopeTable& table = gCpuScopes;
    // Sites are matched by text, so two places that use the same name add to one row.
    for (int32_t row = 0; row < table.siteCount; ++row) {
        if (std::strcmp(table.names[row], site.name) == 0) {
            site.index = row;
            return row;
        }
    }
    // A site that finds the table full is counted once, since its index of -1 ends later lookups
    // early.
    if (table.siteCount == kCpuScopeRows) {
        ++table.dropped;
        site.index = -1;
        return -1;
    }
    const int32_t row = table.siteCount++;
    table.names[row] = site.name;
    table.nanoseconds[row] = 0;
    table.counts[row] = 0;
    table.eventFlags[row] = 0;
    table.parents[row] = table.current;
    site.index = row;
    return row;
}

}  // namespace

void CpuScope::Open(CpuScopeSite& site) {
    if (!gCpuScopesThread) return;
    const int32_t row = ResolveRow(site);
    if (row < 0) return;
    CpuScopeTable& table = gCpuScopes;
    // A row marked -2 stays so, because the current row is never below -1.
    if (table.parents[row] != table.current) table.parents[row] = -2;
    site_ = row;
    parent_ = table.current;
    table.current = row;
    // The clock is read last so that finding the row is not timed.
    start_ = NowNs();
}

void CpuScope::Stop() {
    // A scope that never opened, or was stopped already, has no row to add to.
    if (site_ < 0) return;
    const int64_t now = NowNs();
    CpuScopeTable& table = gCpuScopes;
    table.counts[site_] += 1;
    table.nanoseconds[site_] += now - start_;
    table.current = parent_;
    site_ = -1;
}

void CountCpuEvent(CpuScopeSite& site) {
    if (!gCpuScopes.enabled || !gCpuScopesThread) return;
    const int32_t row = ResolveRow(site);
    if (row < 0) return;
    CpuScopeTable& table = gCpuScopes;
    if (table.parents[row] != table.current) table.parents[row] = -2;
    table.counts[row] += 1;
    table.eventFlags[row] = 1;
}

void ResetCpuScopes() {
    const uint8_t enabled = gCpuScopes.enabled;
    gCpuScopes = CpuScopeTable{};
    gCpuScopes.enabled = enabled;
}

}  // namespace infra::render_internal
