#pragma once

// The vegetation cache's side of the flora link, answered by the test: a
// generation value, a moss field that decides what each foot probe sees, and
// a foot plan of one patch per foot. Installed for the fixture's lifetime.

#include <cstdint>
#include <functional>
#include <vector>

#include "infra/render/flora/gl/flora_state.h"

namespace flora_window {

struct VegetationStandIn {
    uint64_t generation = 0x5eed;
    bool probeWorks = true;
    bool planWorks = true;
    bool ready = true;
    // What the probe sees at a foot; dense moss everywhere by default.
    std::function<infra::render_internal::VegetationFootSample(const infra::render_internal::VegetationFootProbe&)>
        moss = [](const infra::render_internal::VegetationFootProbe&) {
            infra::render_internal::VegetationFootSample s;
            s.centreAlpha = 255;
            s.meanMoss = 0.9f;
            s.stoneFraction = 1.0f;
            return s;
        };
    std::vector<infra::render_internal::VegetationFootProbe> probed;  // the last probe list
    std::vector<Rectangle> planned;                                    // the last foot rectangles
    uint32_t probes = 0;
    std::vector<Texture2D> atlases;  // handed to the drawing as the static atlases

    infra::render_internal::FloraVegetationLink Link() {
        namespace ri = infra::render_internal;
        ri::FloraVegetationLink link;
        link.generation = [this](const ri::MapVisualRenderState&) { return generation; };
        link.probeFeet = [this](const ri::MapVisualRenderState&, const core::GameMap&, const application::MapVisual&,
                                const std::vector<ri::VegetationFootProbe>& in, std::vector<ri::VegetationFootSample>& out,
                                ri::VegetationFootProbeStats* stats) {
            ++probes;
            probed = in;
            if (stats != nullptr) stats->generationSignature = generation;
            if (!probeWorks) return false;
            for (const ri::VegetationFootProbe& p : in) out.push_back(moss(p));
            if (stats != nullptr) stats->batches = static_cast<uint32_t>((in.size() + 2047) / 2048);
            return true;
        };
        link.planFootOcclusion = [this](const ri::MapVisualRenderState&, const std::vector<Rectangle>& feet,
                                        ri::VegetationFootOcclusionPlan& plan) {
            planned = feet;
            plan = ri::VegetationFootOcclusionPlan{};
            if (!planWorks) return false;
            for (const Rectangle& r : feet) plan.patches.push_back({0, {0.0f, 16.0f, 16.0f, -16.0f}, r});
            plan.signature = generation;
            return true;
        };
        link.view = [this](const ri::MapVisualRenderState&) {
            ri::FloraVegetationView view;
            view.ready = ready;
            view.present = true;
            view.signature = generation;
            view.atlasCount = static_cast<uint32_t>(atlases.size());
            return view;
        };
        link.atlas = [this](const ri::MapVisualRenderState&, uint32_t index) {
            return index < atlases.size() ? atlases[index] : Texture2D{};
        };
        return link;
    }
};

// Installs a stand-in's link and puts the previous one back.
class ScopedVegetationLink {
public:
    explicit ScopedVegetationLink(VegetationStandIn& standIn)
        : previous_(infra::render_internal::SetFloraVegetationLink(standIn.Link())) {}
    ~ScopedVegetationLink() { infra::render_internal::SetFloraVegetationLink(previous_); }
    ScopedVegetationLink(const ScopedVegetationLink&) = delete;
    ScopedVegetationLink& operator=(const ScopedVegetationLink&) = delete;

private:
    infra::render_internal::FloraVegetationLink previous_;
};

}  // namespace flora_window
