// Tests of the centre of activity: the mean, the grid mode, the note limit and the cell size.
#include "zavel/stats/centre.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <utility>

#include "zavel/data/point_array.h"

namespace zavel::stats {
namespace {

using data::PointArray;

struct Fixes {
    PointArray x;
    PointArray y;
    std::uint32_t n = 0;
};
std::unique_ptr<Fixes> fixes(std::initializer_list<std::pair<float, float>> points) {
    auto f = std::make_unique<Fixes>();
    for (const auto& [px, py] : points) {
        ++f->n;
        f->x[f->n] = px;
        f->y[f->n] = py;
    }
    return f;
}

// Restores the start values of the centre settings around a test.
struct CentreSettings {
    CentreSettings() { reset(); }
    ~CentreSettings() { reset(); }
    static void reset() {
        centre_is_mode = false;
        mode_cell_size = 20.0f;
    }
};

TEST(ComputeCentre, MeanOfTheFixes) {
    CentreSettings settings;
    const auto f = fixes({{0, 0}, {2, 0}, {4, 6}});
    const Centre c = compute_centre(f->n, f->x, f->y);
    EXPECT_EQ(c.cx, 2.0L);
    EXPECT_EQ(c.cy, 2.0L);
}

struct ModeCase {
    const char* name;
    std::initializer_list<std::pair<float, float>> points;
    float cell;
    long double cx, cy;
    std::uint16_t max_count;
};

TEST(GridMode, Cases) {
    const ModeCase cases[] = {
        // Cells (0, 0) and (1, 0) both hold 2: the cell opened first wins.
        {"tie goes to the first cell", {{5, 5}, {15, 5}, {16, 4}, {3, 9}}, 10.0f, 5.0L, 5.0L, 2},
        {"tie, other order", {{15, 5}, {5, 5}, {16, 4}, {3, 9}}, 10.0f, 15.0L, 5.0L, 2},
        {"a single fix", {{37, 62}}, 10.0f, 35.0L, 65.0L, 1},
        {"later cell with more fixes", {{1, 1}, {25, 25}, {26, 27}, {2, 2}, {29, 21}}, 10.0f, 25.0L, 25.0L, 3},
        // Indices truncate toward zero: -5 and 5 share cell 0; -15 is cell -1, centre -5.
        {"negative coordinates", {{-5, -5}, {5, 5}, {-15, 1}}, 10.0f, 5.0L, 5.0L, 2},
        {"negative cell centre", {{-15, -12}}, 10.0f, -5.0L, -5.0L, 1},
        // 1 / 12.5 held as a single is just below 0.08: 300 * f = 23.9999995 lies in cell 23.
        {"single factor below the exact inverse", {{300, 400}}, 12.5f, 293.75L, 393.75L, 1},
        // The cell size 25 of a 400 by 1000 extent, at UTM magnitudes.
        {"UTM cell", {{500010, 4100020}, {500020, 4100040}, {500400, 4101000}}, 25.0f, 500012.5L, 4100012.5L, 1},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto f = fixes(c.points);
        const ModeCell mode = grid_mode(f->n, f->x, f->y, c.cell);
        EXPECT_EQ(mode.centre.cx, c.cx);
        EXPECT_EQ(mode.centre.cy, c.cy);
        EXPECT_EQ(mode.max_count, c.max_count);
    }
}

TEST(GridMode, CellFactorIsASingle) {
    // 1 / 3 held as a single is 0.3333333432674407958984375: 3 * f truncates to 1, so 3 lies in
    // cell 1; 6 * f = 2.0000000596 is cell 2.
    const auto f = fixes({{3, 0}, {4, 0}, {6, 0}});
    const ModeCell mode = grid_mode(f->n, f->x, f->y, 3.0f);
    EXPECT_EQ(mode.max_count, 2);
    EXPECT_EQ(mode.centre.cx, 4.5L);
}

TEST(ComputeCentre, ModeUsesTheCellSize) {
    CentreSettings settings;
    centre_is_mode = true;
    mode_cell_size = 10.0f;
    const auto f = fixes({{5, 5}, {15, 5}, {16, 4}, {3, 9}});
    const Centre c = compute_centre(f->n, f->x, f->y);
    EXPECT_EQ(c.cx, 5.0L);
    EXPECT_EQ(c.cy, 5.0L);
}

TEST(ModeNoteLimit, RoundsTiesToEven) {
    const std::pair<std::uint16_t, std::uint16_t> cases[] = {
        {100, 5}, {50, 2}, {70, 4}, {30, 2}, {10, 0}, {5, 0}, {89, 4}, {91, 5}, {2300, 115}};
    for (const auto& [n, limit] : cases) {
        SCOPED_TRACE(n);
        EXPECT_EQ(mode_note_limit(n), limit);
    }
}

TEST(ModeNote, Text) {
    EXPECT_EQ(mode_note_text(4), "Note : Mode poorly defined = 4");
    EXPECT_EQ(mode_note_text(12), "Note : Mode poorly defined = 12");
}

TEST(CheckedCentre, AModeCellBelowTheNoteLimitIsPoorlyDefined) {
    CentreSettings settings;
    // 40 fixes spread one per 10-unit cell but two in the first: the limit is 40 / 20 = 2 fixes.
    auto spread = std::make_unique<Fixes>();
    for (std::uint32_t i = 1; i <= 40; ++i) {
        spread->x[i] = 10.0f * static_cast<float>(i) + 5.0f;
        spread->y[i] = 5.0f;
    }
    spread->n = 40;
    mode_cell_size = 10.0f;
    centre_is_mode = false;
    const CentreCheck mean = checked_centre(spread->n, spread->x, spread->y);
    EXPECT_FALSE(mean.mode_poorly_defined);
    EXPECT_EQ(mean.mode_count, 0u);
    centre_is_mode = true;
    const CentreCheck lone = checked_centre(spread->n, spread->x, spread->y);
    EXPECT_TRUE(lone.mode_poorly_defined);  // 1 fix in the mode's cell, fewer than 2
    EXPECT_EQ(lone.mode_count, 1u);
    spread->x[2] = spread->x[1];
    const CentreCheck pair = checked_centre(spread->n, spread->x, spread->y);
    EXPECT_FALSE(pair.mode_poorly_defined);  // 2 fixes: the limit itself
    EXPECT_EQ(pair.mode_count, 2u);
    EXPECT_EQ(pair.centre.cx, compute_centre(spread->n, spread->x, spread->y).cx);
}

TEST(SetModeCellSize, LargerRangeOverForty) {
    CentreSettings settings;
    // X spans 400, Y spans 1000: 1000 / 40 = 25.
    const auto f = fixes({{1000, 5000}, {1400, 5300}, {1200, 6000}});
    EXPECT_TRUE(set_mode_cell_size(f->n, f->x, f->y));
    EXPECT_EQ(mode_cell_size, 25.0f);
    // X the wider: 800 / 40 = 20; a fraction is held as a single.
    const auto g = fixes({{0, 0}, {800, 10}, {30, 1}});
    EXPECT_TRUE(set_mode_cell_size(g->n, g->x, g->y));
    EXPECT_EQ(mode_cell_size, 20.0f);
    const auto h = fixes({{0, 0}, {1, 0}});
    EXPECT_TRUE(set_mode_cell_size(h->n, h->x, h->y));
    EXPECT_EQ(mode_cell_size, 0.025f);
}

TEST(SetModeCellSize, AllFixesOnOneSpotKeepsTheSize) {
    CentreSettings settings;
    mode_cell_size = 12.5f;
    const auto f = fixes({{310, 410}, {310, 410}, {310, 410}, {310, 410}, {310, 410}});
    EXPECT_FALSE(set_mode_cell_size(f->n, f->x, f->y));
    EXPECT_EQ(mode_cell_size, 12.5f);
    // The mode with the kept size is still the spot's cell.
    centre_is_mode = true;
    const Centre c = compute_centre(f->n, f->x, f->y);
    EXPECT_EQ(c.cx, 306.25L);  // cell 24 of 12.5
    EXPECT_EQ(c.cy, 406.25L);  // cell 32
}

}  // namespace
}  // namespace zavel::stats
