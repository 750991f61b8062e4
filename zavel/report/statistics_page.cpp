// The statistics page: every value computed afresh on scratch copies, then written line by line.
#include "zavel/report/statistics_page.h"

#include <memory>
#include <string>

#include "zavel/data/heap.h"
#include "zavel/data/real_arrays.h"
#include "zavel/data/reals.h"
#include "zavel/data/settings.h"
#include "zavel/estimators/contours.h"
#include "zavel/estimators/jennrich_turner.h"
#include "zavel/estimators/kernel_grid.h"
#include "zavel/estimators/mcp.h"
#include "zavel/platform/cell_screen.h"
#include "zavel/report/number_format.h"
#include "zavel/ui/file_list.h"

namespace zavel::report {
namespace {

using data::to_single;

// Squared successive differences of a[1..n] summed in file order; the sum is held as a double.
double successive_sum(std::uint32_t n, const data::PointArray& a) {
    double sum = 0.0;
    // The arrays count from 1, and i stops at n - 1 because a[i + 1] is read: values 2, 5, 4 give
    // 9 + 1 = 10.
    for (std::size_t i = 1; i < n; ++i) {
        const long double d = static_cast<long double>(a[i + 1]) - a[i];
        // Each addition is rounded back to double, so the total can depend on the order of the
        // fixes.
        sum = static_cast<double>(sum + d * d);
    }
    return sum;
}

// Squared differences of a[1..n] from m summed in file order; the sum is held as a double.
double spread_sum(std::uint32_t n, float m, const data::PointArray& a) {
    double sum = 0.0;
    for (std::size_t i = 1; i <= n; ++i) {
        // Widening before the subtraction keeps the difference from being rounded to a single.
        const long double d = static_cast<long double>(a[i]) - m;
        sum = static_cast<double>(sum + d * d);
    }
    return sum;
}

void write_at(int col, int row, std::string_view text) {
    platform::goto_xy(col, row);
    platform::write_text(text);
}

}  // namespace

long double area_in_hectares(long double area) { return area / static_cast<long double>(data::area_divisor()); }

estimators::HullResult page_hull(std::uint32_t n, data::PointArray& x, data::PointArray& y) {
    // The hull is built from the sorted points and its ring is left in x and y, so the fixes
    // themselves are lost to the caller afterwards.
    estimators::sort_points_by_x(n, x, y);
    return estimators::min_convex_polygon(n, x, y);
}

std::optional<float> statistics_schoener_ratio(std::uint32_t n, const data::PointArray& x, const data::PointArray& y) {
    // n is unsigned, so 0 would wrap to 4294967295 here instead of going negative.
    const long double steps = n - 1;
    // The means are narrowed to singles first, so the deviations below are taken from the rounded
    // means.
    const float mx = to_single(data::array_mean(n, x));
    const float my = to_single(data::array_mean(n, y));
    // Mean squared step over mean squared spread, both divided by n - 1. Fixes (0,0), (2,0), (4,0)
    // give 8 / 2 = 4 for each, so the ratio is 1.
    const long double t2 = successive_sum(n, x) / steps + successive_sum(n, y) / steps;
    const long double r2 = spread_sum(n, mx, x) / steps + spread_sum(n, my, y) / steps;
    // Written as a negated test so that a NaN spread also ends here, as well as zero.
    if (!(r2 > 0.0L)) return std::nullopt;
    return to_single(t2 / r2);
}

StatisticsStatus compute_statistics(std::uint32_t n, const data::PointArray& x, const data::PointArray& y,
                                    StatisticsValues& values) {
    std::unique_ptr<data::PointArray> scratch_x = data::try_allocate<data::PointArray>();
    std::unique_ptr<data::PointArray> scratch_y = data::try_allocate<data::PointArray>();
    std::unique_ptr<estimators::KernelGrid> grid = data::try_allocate<estimators::KernelGrid>();
    std::unique_ptr<estimators::ContourResult> contour = data::try_allocate<estimators::ContourResult>();
    // One test covers all four blocks; those that were obtained are freed by their owners on
    // return.
    if (!scratch_x || !scratch_y || !grid || !contour) return StatisticsStatus::no_memory;
    data::copy_array(x, *scratch_x, n);
    data::copy_array(y, *scratch_y, n);

    // Successive differences need the file order, so this reads x and y and not the copies, which
    // the kernel sorts.
    const std::optional<float> ratio = statistics_schoener_ratio(n, x, y);
    if (!ratio) return StatisticsStatus::all_fixes_at_one_place;
    values.schoener_ratio = *ratio;

    for (std::size_t row = 0; row < jt_rows.size(); ++row) {
        values.jt_area_ha[row] = area_in_hectares(estimators::jt_area(n, jt_rows[row].level, x, y));
    }

    // The kernel sorts the copies by easting; the hull below takes them in that order.
    if (estimators::compute_kernel_grid(n, *scratch_x, *scratch_y, *grid) != estimators::KernelStatus::computed) {
        // The ratio and the Jennrich-Turner areas are already stored at this point, so values is
        // complete only when the status is shown.
        return StatisticsStatus::all_fixes_at_one_place;
    }
    // Done once for the grid, ahead of all levels. The loop reuses a single contour record, so
    // area and polygon count are taken out before the next level.
    estimators::prepare_contours(n, *scratch_x, *scratch_y, *grid);
    for (std::size_t row = 0; row < estimators::kernel_contour_levels.size(); ++row) {
        estimators::contour_at_level(n, estimators::kernel_contour_levels[row], *contour, *grid);
        values.kernel_area_ha[row] = area_in_hectares(contour->area);
        values.kernel_polygons[row] = contour->polygon_count;
    }
    // The contour work is not held by the pointers above, so it has to be released explicitly once
    // the last level is done.
    estimators::release_contour_work();

    // The copies are in easting order already; page_hull sorts them again, which keeps that order.
    values.mcp_area_ha = area_in_hectares(page_hull(n, *scratch_x, *scratch_y).area);
    return StatisticsStatus::shown;
}

void write_statistics_page(std::uint32_t n, const StatisticsValues& values, std::string_view title,
                           const data::DateText& first_date, const data::DateText& last_date) {
    write_at(30, 2, std::string("The Starting Date : ").append(first_date.view()));
    write_at(30, 3, std::string("The Ending   Date : ").append(last_date.view()));
    // Back to the first cell, since the left column is placed by line ends alone and counts its
    // rows from here.
    platform::goto_xy(1, 1);

    // A title longer than the row's room would wrap and push the dates out of the window: it is
    // shortened in the middle, as the status rows shorten names.
    platform::write_text(std::string("The File : ").append(ui::shorten_for_display(title, statistics_title_max)));
    platform::write_line_end();
    // The second line end leaves row 2 blank on the left, which puts the point count on row 3
    // beside the ending date; its 24 characters stop short of column 30.
    platform::write_line_end();
    platform::write_text("Number of points : " + format_integer(n, 5));
    platform::write_line_end();
    platform::write_text("Schoener's Ratio : " + format_fixed(values.schoener_ratio, 5, 2));
    platform::write_line_end();

    platform::write_line_end();
    platform::write_text("Jennrich Turner");
    platform::write_line_end();
    platform::write_text("Contour      Area (ha)");
    // The line end comes before each row, so the cursor stays behind the last one and the next
    // line end closes it. The rows land on 8, 9 and 10.
    for (std::size_t row = 0; row < jt_rows.size(); ++row) {
        platform::write_line_end();
        platform::write_text(jt_rows[row].label + format_fixed(values.jt_area_ha[row], 15, 2));
    }
    platform::write_line_end();

    platform::write_line_end();
    platform::write_text("Adaptive Kernel");
    platform::write_line_end();
    platform::write_text("Contour      Area (ha)    #Polygons");
    platform::write_line_end();
    for (std::size_t row = 0; row < estimators::kernel_contour_levels.size(); ++row) {
        // Widths 7 and 15 end the area in column 22, flush with its heading; the count ends in
        // column 31, under #Polygons.
        platform::write_text(format_fixed(estimators::kernel_contour_levels[row], 7, 2) +
                             format_fixed(values.kernel_area_ha[row], 15, 2) +
                             format_integer(values.kernel_polygons[row], 9));
        // No line end after the last row: it fills the interior's last line without scrolling.
        if (row + 1 < estimators::kernel_contour_levels.size()) platform::write_line_end();
    }

    // Placed by position in the free space right of the Jennrich-Turner block, whose lines are 22
    // characters wide, and above the kernel block, which starts on row 12.
    write_at(31, 7, "Minimum Convex Polygon");
    write_at(31, 8, "Contour      Area (ha)");
    write_at(31, 9, "   1.00" + format_fixed(values.mcp_area_ha, 15, 2));
}

StatisticsStatus show_statistics(std::uint32_t n, const data::PointArray& x, const data::PointArray& y,
                                 std::string_view title, const data::DateText& first_date,
                                 const data::DateText& last_date) {
    StatisticsValues values;
    const StatisticsStatus status = compute_statistics(n, x, y, values);
    if (status == StatisticsStatus::shown) write_statistics_page(n, values, title, first_date, last_date);
    return status;
}

}  // namespace zavel::report
