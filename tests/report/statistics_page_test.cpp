// Tests of the statistics page in process: its Schoener ratio, the values on scratch copies, the
// refusals, and the layout of the lines in the window.
#include "zavel/report/statistics_page.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

#include "tests/ui/feed_presenter.h"
#include "zavel/data/settings.h"
#include "zavel/estimators/contours.h"
#include "zavel/platform/cell_screen.h"

namespace {

// While set, every nothrow allocation fails: the scratch storage of the page is taken that way.
bool fail_nothrow_allocations = false;

}  // namespace

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (fail_nothrow_allocations) return nullptr;
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}

namespace zavel::report {
namespace {

using estimates::compute_statistics;
using estimates::statistics_schoener_ratio;
using estimates::StatisticsStatus;
using estimates::StatisticsValues;

using zavel::testing::cells_text;

// Fixes in two clusters from a fixed linear congruential sequence, at whole units.
void fill_fixes(std::uint32_t n, data::PointArray& x, data::PointArray& y) {
    std::uint32_t state = 8;
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return static_cast<float>((state >> 16) % 400);
    };
    for (std::uint16_t i = 1; i <= n; ++i) {
        const float shift = i % 3 == 0 ? 900.0f : 0.0f;
        x[i] = 34000.0f + shift + next();
        y[i] = 451000.0f + shift / 2 + next();
    }
}

data::DateText date(const char* text) {
    data::DateText d;
    d.assign(text);
    return d;
}

// A fresh screen with the text window of the page: interior columns 6 to 67, rows 5 to 22.
void open_page_area() {
    zavel::testing::reset_text_screen(true);
    platform::set_text_window(6, 5, 67, 22);
    platform::set_text_attr(0x70);
    platform::clear_window();
}

// Interior row of the page area, all 62 columns.
std::string interior(int row) { return cells_text(6, 4 + row, 62); }

std::string padded(std::string text) {
    text.resize(62, ' ');
    return text;
}

TEST(StatisticsSchoenerRatio, EvenStepsOnALineAndNoSpread) {
    // Twenty fixes at X = 1..20, Y = 0: t^2 = 19 / 19 = 1, r^2 = 665 / 19 = 35.
    data::PointArray x;
    data::PointArray y;
    for (std::uint16_t i = 1; i <= 20; ++i) x[i] = i;
    const std::optional<float> ratio = statistics_schoener_ratio(20, x, y);
    ASSERT_TRUE(ratio.has_value());
    EXPECT_FLOAT_EQ(*ratio, 1.0f / 35.0f);

    for (std::uint16_t i = 1; i <= 20; ++i) x[i] = 7.5f;
    EXPECT_FALSE(statistics_schoener_ratio(20, x, y).has_value());
}

TEST(StatisticsSchoenerRatio, MeanIsHeldAsASingle) {
    // Three fixes where singles are 2 apart: the mean is not a single, and the spread about the
    // mean held as a single differs from the spread about the exact mean.
    data::PointArray x;
    data::PointArray y;
    const float xs[] = {16777216.0f, 16777216.0f, 16777218.0f};
    for (std::uint16_t i = 1; i <= 3; ++i) x[i] = xs[i - 1];
    // Mean 16777216.666..., held as 16777216. Steps: 0 and 2 -> t^2 = 4 / 2 = 2.
    // Spread about 16777216: 0 + 0 + 4 -> r^2 = 4 / 2 = 2; about the exact mean it would be 4/3.
    const std::optional<float> ratio = statistics_schoener_ratio(3, x, y);
    ASSERT_TRUE(ratio.has_value());
    EXPECT_FLOAT_EQ(*ratio, 1.0f);
}

class StatisticsValuesTest : public ::testing::Test {
protected:
    void SetUp() override {
        data::set_area_divisor(10.0f);
        fill_fixes(n_, x_, y_);
        x_before_ = x_;
        y_before_ = y_;
    }
    void TearDown() override { fail_nothrow_allocations = false; }
    static constexpr std::uint16_t n_ = 90;
    data::PointArray x_, y_, x_before_, y_before_;
};

TEST_F(StatisticsValuesTest, TwoCallsGiveTheSameNumbersAndLeaveTheArraysInFileOrder) {
    StatisticsValues first;
    StatisticsValues second;
    ASSERT_EQ(compute_statistics(n_, x_, y_, first), StatisticsStatus::shown);
    EXPECT_EQ(x_.cells, x_before_.cells);
    EXPECT_EQ(y_.cells, y_before_.cells);
    ASSERT_EQ(compute_statistics(n_, x_, y_, second), StatisticsStatus::shown);
    EXPECT_EQ(first.schoener_ratio, second.schoener_ratio);
    EXPECT_EQ(first.jt_area_ha, second.jt_area_ha);
    EXPECT_EQ(first.kernel_area_ha, second.kernel_area_ha);
    EXPECT_EQ(first.kernel_polygons, second.kernel_polygons);
    EXPECT_EQ(first.mcp_area_ha, second.mcp_area_ha);
    EXPECT_FALSE(estimators::contour_work_allocated());

    // The JT areas grow with the confidence in the ratio of their chi-square values.
    // The table holds singles; 1e-12 leaves room for the extended quotients only.
    EXPECT_NEAR(static_cast<double>(first.jt_area_ha[0] / first.jt_area_ha[2]), static_cast<double>(5.99f) / static_cast<double>(2.77f),
                1e-12);
    // The kernel areas fall with the level; every level has a polygon.
    for (std::size_t row = 0; row + 1 < first.kernel_area_ha.size(); ++row) {
        SCOPED_TRACE(row);
        EXPECT_GT(first.kernel_area_ha[row], first.kernel_area_ha[row + 1]);
        EXPECT_GE(first.kernel_polygons[row], 1);
    }
    EXPECT_GT(first.kernel_area_ha[4], 0.0L);
}

TEST_F(StatisticsValuesTest, AreasAreDividedByTheAreaDivisor) {
    StatisticsValues tens;
    StatisticsValues hundreds;
    ASSERT_EQ(compute_statistics(n_, x_, y_, tens), StatisticsStatus::shown);
    data::set_area_divisor(1.0f);  // divisor (100 / 1)^2 = 10000
    ASSERT_EQ(compute_statistics(n_, x_, y_, hundreds), StatisticsStatus::shown);
    const long double ratio = data::area_divisor() / static_cast<long double>(data::compute_area_divisor(10.0f));
    EXPECT_EQ(tens.mcp_area_ha / hundreds.mcp_area_ha, ratio);
    EXPECT_EQ(tens.jt_area_ha[1] / hundreds.jt_area_ha[1], ratio);
    EXPECT_EQ(tens.kernel_area_ha[2] / hundreds.kernel_area_ha[2], ratio);
}

TEST_F(StatisticsValuesTest, NoPageWithoutMemoryOrWithoutSpread) {
    struct RefusalCase {
        const char* name;
        bool fail_allocations;
        bool one_place;
        StatisticsStatus status;
    };
    const RefusalCase cases[] = {
        {"no memory", true, false, StatisticsStatus::no_memory},
        {"all fixes at one place", false, true, StatisticsStatus::all_fixes_at_one_place},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.one_place) {
            for (std::uint16_t i = 1; i <= n_; ++i) {
                x_[i] = 34000.0f;
                y_[i] = 451000.0f;
            }
        }
        const data::PointArray x_given = x_;
        open_page_area();
        const platform::VideoBuffer before = platform::video_buffer();
        fail_nothrow_allocations = c.fail_allocations;
        EXPECT_EQ(show_statistics(n_, x_, y_, "BIRDS.DAT", date("04/01/89"), date("11/09/89")), c.status);
        fail_nothrow_allocations = false;
        EXPECT_EQ(platform::video_buffer(), before);
        EXPECT_EQ(x_.cells, x_given.cells);
        EXPECT_FALSE(estimators::contour_work_allocated());
    }
}

StatisticsValues sample_values() {
    StatisticsValues v;
    v.schoener_ratio = 0.18418f;
    v.jt_area_ha = {246.779933L, 189.925804L, 114.120273L};
    v.kernel_area_ha = {177.3L, 97.514L, 65.336L, 33.23L, 9.996L};
    v.kernel_polygons = {3, 2, 2, 2, 3};
    v.mcp_area_ha = 147.315001L;
    return v;
}

TEST(StatisticsPageLayout, LinesAtTheirRowsAndColumns) {
    open_page_area();
    write_statistics_page(2300, sample_values(), "BIRDS.DAT", date("04/01/89"), date("11/09/89"));
    const std::string expected[18] = {
        "The File : BIRDS.DAT",
        "                             The Starting Date : 04/01/89",
        "Number of points :  2300     The Ending   Date : 11/09/89",
        "Schoener's Ratio :  0.18",
        "",
        "Jennrich Turner",
        "Contour      Area (ha)        Minimum Convex Polygon",
        "   0.95         246.78        Contour      Area (ha)",
        "   0.90         189.93           1.00         147.32",
        "   0.75         114.12",
        "",
        "Adaptive Kernel",
        "Contour      Area (ha)    #Polygons",
        "   0.95         177.30        3",
        "   0.90          97.51        2",
        "   0.75          65.34        2",
        "   0.50          33.23        2",
        "   0.20          10.00        3",
    };
    for (int row = 1; row <= 18; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(interior(row), padded(expected[row - 1]));
    }
    // The MCP block came last, by absolute positions; its row 9 line leaves the cursor there.
    EXPECT_EQ(platform::where_y(), 9);
    EXPECT_EQ(platform::where_x(), 53);
    EXPECT_EQ(zavel::testing::cell_attr(6, 5), 0x70);  // written in the window's text attribute
}

TEST(StatisticsPageLayout, WideValuesWidenTheirFieldsAndPushTheLineRight) {
    StatisticsValues v = sample_values();
    v.jt_area_ha[0] = 12345678901234567.0L;   // 20 characters with its decimals
    v.mcp_area_ha = 123456789012345678.0L;    // 21 characters
    v.kernel_area_ha[1] = 1234567890123456.0L;  // 19 characters
    v.kernel_polygons[1] = 65535;               // the widest count still fits integer 9
    v.schoener_ratio = 123456.0f;               // fixed 5.2 grows to 9
    open_page_area();
    write_statistics_page(12, v, "HERON.DAT", date("00/00/00"), date("00/00/00"));
    EXPECT_EQ(interior(3), padded("Number of points :    12     The Ending   Date : 00/00/00"));
    EXPECT_EQ(interior(4), padded("Schoener's Ratio : 123456.00"));
    EXPECT_EQ(interior(8), padded("   0.9512345678901234567.00   Contour      Area (ha)"));
    EXPECT_EQ(interior(9), padded("   0.90         189.93           1.00123456789012345678.00"));
    EXPECT_EQ(interior(15), padded("   0.901234567890123456.00    65535"));
    EXPECT_EQ(interior(18), padded("   0.20          10.00        3"));
}

}  // namespace
}  // namespace zavel::report
