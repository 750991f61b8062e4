// Tests of the whole engine: stage order, sorted fixes, ranked densities, degenerate fixes.
#include "wendak16/kernel/engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace wendak16::kernel {
namespace {

// Records the labels and hands out increasing clock values.
class RecordingHooks : public RunHooks {
public:
    std::int64_t stage_start() override { return ++clock_; }
    // The label is copied into a string, because a view does not keep its characters alive until
    // the test compares them. The start value is ignored.
    void stage_report(std::int64_t, std::string_view label) override { labels.emplace_back(label); }
    void write_line(std::string_view text) override { lines.emplace_back(text); }
    std::vector<std::string> labels;
    std::vector<std::string> lines;

private:
    std::int64_t clock_ = 0;
};

TEST(RunKernelEngine, RunsTheStagesInOrderAndRanksTheDensities) {
    auto state = std::make_unique<EngineState>();
    std::mt19937 random(17);
    std::normal_distribution<float> spread(0.0f, 80.0f);
    std::vector<std::pair<float, float>> fixes;
    state->fixes.fix_count = 250;
    for (int i = 1; i <= 250; ++i) {
        state->fixes.fix_x[i] = 350000.0f + spread(random);
        state->fixes.fix_y[i] = 5100000.0f + spread(random);
        // Remembers the pairs as stored, before the engine sorts the fixes in place, so they can
        // later be compared exactly.
        fixes.emplace_back(state->fixes.fix_x[i], state->fixes.fix_y[i]);
    }
    // These start values differ from 1 and 100, so the window checks at the end pass only if the
    // run has set those bounds itself.
    state->window = ScanWindow{3, 2, 3, 2};
    RecordingHooks hooks;
    ASSERT_EQ(run_kernel_engine(*state, hooks), EngineStatus::done);
    // Comparing whole vectors fixes the number of reports as well as their order. The blanks after
    // Total belong to the label.
    EXPECT_EQ(hooks.labels, (std::vector<std::string>{"Stats", "RSrtA2", "FxdWid", "AdptBw",
                                                      "AKGrid", "SetCtr", "Total     "}));
    EXPECT_TRUE(hooks.lines.empty());

    std::vector<std::pair<float, float>> sorted;
    for (int i = 1; i <= 250; ++i) {
        sorted.emplace_back(state->fixes.fix_x[i], state->fixes.fix_y[i]);
    }
    // Only the eastings are compared, since the order of fixes with equal eastings is not by
    // northing. Sorting both lists by the full pair afterwards removes that tie order from the
    // comparison.
    EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end(),
                               [](auto a, auto b) { return a.first < b.first; }));
    std::sort(fixes.begin(), fixes.end());
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, fixes);  // the pairs stay together

    EXPECT_EQ(state->densities.count, 250);
    for (int i = 1; i < 250; ++i) {
        // After the run index i is a rank in falling density, not the fix at index i, which is
        // ordered by easting.
        ASSERT_GE(state->densities.fix_density[i], state->densities.fix_density[i + 1]);
    }
    // The last density is the smallest, so this one check covers all 250.
    EXPECT_GT(state->densities.fix_density[250], 0.0f);
    EXPECT_EQ(state->window.first_column, 1);
    EXPECT_EQ(state->window.last_row, 100);
}

TEST(RunKernelEngine, RefusesFixesTooCloseForSinglePrecision) {
    auto state = std::make_unique<EngineState>();
    state->fixes.fix_count = 3;
    // The eastings differ, but their squared distances of about 1e-60 lie below the smallest
    // positive single, about 1.4e-45, and would become 0 in single precision.
    const float x[] = {0.0f, 1e-30f, 2e-30f};
    for (int i = 1; i <= 3; ++i) {
        state->fixes.fix_x[i] = x[i - 1];
        state->fixes.fix_y[i] = 0.0f;
    }
    RecordingHooks hooks;
    EXPECT_EQ(run_kernel_engine(*state, hooks), EngineStatus::degenerate);
}

}  // namespace
}  // namespace wendak16::kernel
