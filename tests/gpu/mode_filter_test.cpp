// SPDX-License-Identifier: GPL-3.0-or-later
// The exporter's mode filter over the occupied bins against the window's
// 256-bin histogram, on the GPU: the same bits for every set of 13 taps.
#include "gpu/gpu_harness.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <random>

namespace {

using taps = std::array<float, 13>;

// Each case's 13 taps in its inputs 0 to 3; the window's filter in x, the
// exporter's in y.
const std::string both_filters = "#line 1 100\n"
                                 "void main()\n"
                                 "{\n"
                                 "    float taps[13];\n"
                                 "    for (int t = 0; t < 13; t++)\n"
                                 "        taps[t] = caseInput(t / 4)[t % 4];\n"
                                 "    fragColor = vec4(modeFilter(taps), modeFilterSorted(taps), 0.0, 0.0);\n"
                                 "}\n";

std::vector<vec4> run_both(const std::vector<taps> &cases)
{
    std::vector<std::vector<vec4>> inputs;
    for (const taps &t : cases) {
        std::vector<vec4> packed(4, vec4{0, 0, 0, 0});
        for (int k = 0; k < 13; k++)
            packed[std::size_t(k / 4)][std::size_t(k % 4)] = t[std::size_t(k)];
        inputs.push_back(packed);
    }
    return run_cases(case_shader({SHADER_TAPS, SHADER_MODE_FILTER, SHADER_MODE_FILTER_SORTED, both_filters}), inputs);
}

uint32_t bits(float f)
{
    uint32_t u = 0;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

std::string listed(const taps &t)
{
    std::string text;
    for (float v : t)
        text += std::to_string(v) + " ";
    return text;
}

// Cases chosen for what the sorted form could get wrong: every tap in one
// bin, every tap in its own, ties for the peak, bins 0 and 254, taps on
// and just below a bin's edge, the centre alone in its bin, and runs that
// start and end at either end of the sorted order.
std::vector<taps> chosen_cases()
{
    std::vector<taps> cases;
    auto filled = [](float v) {
        taps t;
        t.fill(v);
        return t;
    };
    for (float v : {0.0f, 1.0f, 0.5f, 0.98f, 1.0f / 254.0f, 253.0f / 254.0f})
        cases.push_back(filled(v));
    taps rising;
    for (int k = 0; k < 13; k++)
        rising[std::size_t(k)] = float(k * 19) / 254.0f;
    cases.push_back(rising);
    taps falling = rising;
    std::reverse(falling.begin(), falling.end());
    cases.push_back(falling);
    // Seven against six, and two peaks of six with the centre apart.
    taps seven = filled(0.3f), peaks = filled(0.2f);
    for (int k = 7; k < 13; k++)
        seven[std::size_t(k)] = 0.7f;
    for (int k = 0; k < 6; k++)
        peaks[std::size_t(k)] = 0.9f;
    peaks[6] = 0.55f;
    cases.push_back(seven);
    cases.push_back(peaks);
    // A bin's lower edge and the value just below it, which rounds down.
    taps edges = filled(100.0f / 254.0f);
    for (int k = 0; k < 13; k += 2)
        edges[std::size_t(k)] = std::nextafter(100.0f / 254.0f, 0.0f);
    cases.push_back(edges);
    // The lowest and highest bins at once.
    taps ends = filled(0.0f);
    for (int k = 0; k < 13; k += 3)
        ends[std::size_t(k)] = 1.0f;
    cases.push_back(ends);
    return cases;
}

// Taps drawn from a few levels, so that bins are shared as on the paper and
// at a pane's edge, with values spread inside their bins.
std::vector<taps> drawn_cases(int count)
{
    std::mt19937 random(33);
    std::uniform_int_distribution<int> levels(1, 6), bin(0, 254), level_of(0, 5);
    std::uniform_real_distribution<float> within(0.0f, 1.0f);
    std::vector<taps> cases;
    for (int c = 0; c < count; c++) {
        int n = levels(random);
        int bins[6];
        for (int k = 0; k < n; k++)
            bins[k] = bin(random);
        taps t;
        for (float &v : t) {
            int b = bins[level_of(random) % n];
            v = std::fmin((float(b) + within(random)) / 254.0f, 1.0f);
        }
        cases.push_back(t);
    }
    return cases;
}

TEST(ModeFilter, OccupiedBinsGiveTheHistogramsBits)
{
    std::vector<taps> cases = chosen_cases();
    std::size_t chosen = cases.size();
    std::vector<taps> drawn = drawn_cases(4000);
    cases.insert(cases.end(), drawn.begin(), drawn.end());
    std::vector<vec4> results = run_both(cases);
    ASSERT_EQ(results.size(), cases.size());
    int differing = 0;
    for (std::size_t i = 0; i < cases.size(); i++) {
        float window = results[i][0], sorted = results[i][1];
        if (bits(window) != bits(sorted) && ++differing <= 5)
            ADD_FAILURE() << (i < chosen ? "chosen" : "drawn") << " case " << i << ": histogram " << window
                          << ", occupied bins " << sorted << ", taps " << listed(cases[i]);
    }
    EXPECT_EQ(differing, 0) << "of " << cases.size() << " cases";
}

} // namespace
