// The Schoener page: the ratio lines written into a text window, and the wait for a key.
#include <cstdint>
#include <string>
#include <string_view>

#include "zavel/platform/cell_screen.h"
#include "zavel/report/number_format.h"
#include "zavel/report/schoener_page.h"
#include "zavel/stats/centre.h"
#include "zavel/stats/schoener.h"
#include "zavel/ui/key_reader.h"
#include "zavel/ui/mode_note.h"
#include "zavel/ui/screen.h"
#include "zavel/ui/windows.h"

namespace zavel::report {
namespace {

// One line of the page at the cursor of the text window.
void write_line(std::string_view text) {
    platform::write_text(text);
    platform::write_line_end();
}

// Right-aligned in 15 cells with 4 decimals, so that two values written one after the other stay
// apart: 1234.5 becomes six spaces and 1234.5000.
std::string fixed_15_4(long double value) { return format::format_fixed(value, 15, 4); }

}  // namespace

void randomized_schoener(std::uint32_t n, long double cx, long double cy, const data::PointArray& x,
                         const data::PointArray& y) {
    write_line(stats::ratio_line("Randomized Schoener ratio      : ", stats::randomized_ratio(n, cx, cy, x, y)));
}

void sub_sample_schoener(std::uint32_t n, std::uint16_t k, const data::PointArray& x, const data::PointArray& y) {
    // An empty result means the sub-sample was skipped; no line is written then, not even a blank
    // one, so the lines below move up. The false passed to sub_sample_line marks the plain
    // sub-sample, true the random one.
    const std::optional<stats::SubSampleRatio> result = stats::sub_sample_ratio(n, k, x, y);
    if (result) write_line(stats::sub_sample_line(false, *result));
}

void random_sub_sample_schoener(std::uint32_t n, std::uint16_t k, const data::PointArray& x,
                                const data::PointArray& y) {
    const std::optional<stats::SubSampleRatio> result = stats::random_sub_sample_ratio(n, k, x, y);
    if (result) write_line(stats::sub_sample_line(true, *result));
}

void schoener_page(std::uint32_t n, const data::PointArray& x, const data::PointArray& y, long double origin_x,
                   long double origin_y) {
    const ui::UiColours& colours = ui::ui_colours;
    platform::set_text_attr(colours.col_window);
    ui::SavedRect window;
    // window receives what close_text_window needs to put the screen back, so it has to live until
    // the end of the page.
    ui::open_text_window(window, 7, 4, 70, 20, colours.col_frame, colours.col_window, true);
    platform::goto_xy(1, 1);

    write_line(format_integer(n, 1) + " points");
    // May show the mode note for a second, over the page.
    const stats::CentreCheck checked = stats::checked_centre(n, x, y);
    if (checked.mode_poorly_defined) ui::show_mode_note(stats::mode_note_text(checked.mode_count));
    // The centre stays in the stored coordinates, without the false origin, because the ratios
    // below compare it with x and y as they are stored.
    const stats::Centre centre = checked.centre;
    write_line("");
    if (stats::centre_is_mode) {
        // The false origin is added to the printed values only. With a centre of 250 and an origin
        // of 500000 the line shows 500250.0000, while the ratios still work with 250.
        write_line("The mode   : " + fixed_15_4(centre.cx + origin_x) + fixed_15_4(centre.cy + origin_y));
        // A cell size is a length and not a position, so no origin is added to it.
        write_line("The scalar : " + fixed_15_4(stats::mode_cell_size));
    } else {
        write_line("The arithmetic mean  : " + fixed_15_4(centre.cx + origin_x) + fixed_15_4(centre.cy + origin_y));
    }
    write_line("");
    write_line(stats::ratio_line("Schoener ratio                 : ", stats::schoener_ratio(n, centre.cx, centre.cy, x, y)));
    randomized_schoener(n, centre.cx, centre.cy, x, y);
    write_line("");
    // The plain sub-samples for k = 2, 3 and 4 come first, then the random ones for the same k: up
    // to six lines, fewer when some are skipped.
    for (std::uint16_t k = 2; k <= 4; ++k) sub_sample_schoener(n, k, x, y);
    for (std::uint16_t k = 2; k <= 4; ++k) random_sub_sample_schoener(n, k, x, y);

    // The wait has to come before the window is closed, or the page would vanish as soon as it was
    // written.
    ui::wait_any_key(30, 20);
    ui::close_text_window(window);
}

}  // namespace zavel::report
