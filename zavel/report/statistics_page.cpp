// The statistics page: the values of the estimate layer written line by line.
#include "zavel/report/statistics_page.h"

#include <string>

#include "zavel/estimators/contour_levels.h"
#include "zavel/platform/cell_screen.h"
#include "zavel/report/number_format.h"
#include "zavel/ui/file_list.h"

namespace zavel::report {
namespace {

void write_at(int col, int row, std::string_view text) {
    platform::goto_xy(col, row);
    platform::write_text(text);
}

}  // namespace

void write_statistics_page(std::uint32_t n, const estimates::StatisticsValues& values, std::string_view title,
                           const data::DateText& first_date, const data::DateText& last_date) {
    write_at(30, 2, std::string("The Starting Date : ").append(first_date.view()));
    write_at(30, 3, std::string("The Ending   Date : ").append(last_date.view()));
    platform::goto_xy(1, 1);

    // A title longer than the row's room would wrap and push the dates out of the window: it is
    // shortened in the middle, as the status rows shorten names.
    platform::write_text(std::string("The File : ").append(ui::shorten_for_display(title, statistics_title_max)));
    platform::write_line_end();
    platform::write_line_end();
    platform::write_text("Number of points : " + format_integer(n, 5));
    platform::write_line_end();
    platform::write_text("Schoener's Ratio : " + format_fixed(values.schoener_ratio, 5, 2));
    platform::write_line_end();

    platform::write_line_end();
    platform::write_text("Jennrich Turner");
    platform::write_line_end();
    platform::write_text("Contour      Area (ha)");
    for (std::size_t row = 0; row < estimates::jt_rows.size(); ++row) {
        platform::write_line_end();
        platform::write_text(estimates::jt_rows[row].label + format_fixed(values.jt_area_ha[row], 15, 2));
    }
    platform::write_line_end();

    platform::write_line_end();
    platform::write_text("Adaptive Kernel");
    platform::write_line_end();
    platform::write_text("Contour      Area (ha)    #Polygons");
    platform::write_line_end();
    for (std::size_t row = 0; row < estimators::kernel_contour_levels.size(); ++row) {
        platform::write_text(format_fixed(estimators::kernel_contour_levels[row], 7, 2) +
                             format_fixed(values.kernel_area_ha[row], 15, 2) +
                             format_integer(values.kernel_polygons[row], 9));
        // No line end after the last row: it fills the interior's last line without scrolling.
        if (row + 1 < estimators::kernel_contour_levels.size()) platform::write_line_end();
    }

    write_at(31, 7, "Minimum Convex Polygon");
    write_at(31, 8, "Contour      Area (ha)");
    write_at(31, 9, "   1.00" + format_fixed(values.mcp_area_ha, 15, 2));
}

estimates::StatisticsStatus show_statistics(std::uint32_t n, const data::PointArray& x, const data::PointArray& y,
                                            std::string_view title, const data::DateText& first_date,
                                            const data::DateText& last_date) {
    estimates::StatisticsValues values;
    const estimates::StatisticsStatus status = estimates::compute_statistics(n, x, y, values);
    if (status == estimates::StatisticsStatus::shown) write_statistics_page(n, values, title, first_date, last_date);
    return status;
}

}  // namespace zavel::report
