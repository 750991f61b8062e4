// The time path: the colour menu, the delay window and the animated replay of the fixes.
#include "zavel/graphics/time_path.h"

#include <array>
#include <cassert>
#include <cmath>
#include <memory>
#include <string>

#include "zavel/data/points_file.h"
#include "zavel/data/real_arrays.h"
#include "zavel/data/reals.h"
#include "zavel/graphics/graphics_state.h"
#include "zavel/platform/cell_screen.h"
#include "zavel/platform/keyboard.h"
#include "zavel/stats/centre.h"
#include "zavel/ui/entry_fields.h"
#include "zavel/ui/key_reader.h"
#include "zavel/ui/mode_note.h"
#include "zavel/ui/menus.h"
#include "zavel/ui/messages.h"
#include "zavel/ui/screen.h"
#include "zavel/ui/windows.h"

namespace zavel::graphics {

// Asks for a colouring and a delay on the text screen, then draws the fixes one after another on a
// graphics page and puts the text screen back. The menu's choice goes into path_colouring, which
// the replay and the legend both read, so it must be set before either runs. The replay shifts
// copies of the coordinates to start at 0, derives one set of scales from the larger extent, and
// turns each position into a pixel with it. The page has to be open before anything is drawn, and
// the text screen is saved before it opens.
std::uint8_t path_colouring = 0;

namespace {

constexpr std::uint8_t escape = 27;
constexpr int white = 15;
constexpr int centre_grey = 7;
constexpr int blue = 1;
// The limit is exclusive: a gap of 29 days is still waited for, one of 30 is skipped.
constexpr int longest_pause_days = 30;
constexpr std::uint16_t default_delay_ms = 50;

// The prompt is 28 characters long, which is why the entry field after it starts at column 29.
// Change both together.
constexpr const char* delay_prompt = "The Delay (milliseconds)  : ";
constexpr const char* quit_prompt = "<ESC> to quit, Alt+S to save";
constexpr const char* continue_prompt = "Any key to continue, Alt+S to save";

// A legend entry: a period's name and its colour.
struct PeriodLabel {
    const char* text;
    int colour;
};
// These colours repeat the ones season_colour returns, as the breeding labels repeat those of
// breeding_colour. A change in one place needs the same change in the other, or the legend no
// longer matches the markers.
constexpr std::array<PeriodLabel, 4> season_labels{{{"Spring ", 10}, {"Summer ", 12}, {"Fall ", 14}, {"Winter ", 11}}};
constexpr std::array<PeriodLabel, 2> breeding_labels{{{"Breeding ", 12}, {"Non-Breeding ", 14}}};

// Keeps the low 16 bits and reads them as a signed number, so 40000 becomes -25536 and values from
// -32768 to 32767 pass unchanged.
int wrap16(long long value) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFF)); }

// The pixel of shifted coordinates (x, y): round(x * sx) + ox0 across and max_y - (round(y * sy) +
// oy0) down, in 16-bit arithmetic.
platform::PagePoint path_point(const PathScales& scales, long double x, long double y) {
    // With max_x 639, max_y 479 and a largest coordinate of 1000, the point (1000, 1000) gives 447
    // + 96 = 543 across and 431 + 24 = 455 up, which is row 479 - 455 = 24. Rows count downwards
    // on the page, hence the subtraction from max_y.
    const long long column = round_pixel(x * scales.sx) + static_cast<long long>(scales.ox0);
    const long long up = round_pixel(y * scales.sy) + static_cast<long long>(scales.oy0);
    return {wrap16(column), wrap16(graphics_state().max_y - up)};
}

// A field of a date text (characters first..first + 1, 1-based) as a decimal number; 0 when it is
// missing or not a number.
int date_field(const data::DateText& date, std::size_t first) {
    const std::string_view text = date.view();
    // Without this test, substr could throw for a text that ends before the field. A text that
    // ends inside the field passes, and substr then yields the one character left.
    if (text.size() < first) return 0;
    const std::optional<std::int16_t> value = data::convert_integer_field(text.substr(first - 1, 2));
    return value ? *value : 0;
}

// The marker colour of a fix of bird in the colouring; none keeps the drawing colour.
std::optional<int> marker_colour(std::uint8_t colouring, int bird, const data::DateText& date) {
    if (colouring == colour_by_bird) return bird_colour(bird);
    if (colouring == colour_by_season) return season_colour(date_month(date));
    if (colouring == colour_by_breeding) return breeding_colour(date_month(date));
    return std::nullopt;
}

// The bird's letter centred on the fix in the colour (the drawing colour when none), which
// then returns to what it was. The alignment stays centred.
void draw_marker(platform::PagePoint at, int bird, std::optional<int> colour) {
    platform::GraphicsPage& g = page();
    // The colour is put back at the end so that a marker's colour does not carry over into what is
    // drawn next.
    const int previous = g.get_colour();
    if (colour) g.set_colour(*colour);
    g.set_text_justify(platform::HorizontalJustify::centre, platform::VerticalJustify::centre);
    const char letter = bird_letter(bird);
    g.out_text_xy(at.x, at.y, std::string_view(&letter, 1));
    g.set_colour(previous);
}

// The centre of activity: a solid light grey square 11 pixels across.
void draw_centre_marker(platform::PagePoint centre) {
    platform::GraphicsPage& g = page();
    g.set_fill_style(platform::FillPattern::solid, centre_grey);
    g.bar(centre.x - 5, centre.y - 5, centre.x + 5, centre.y + 5);
}

// True when the fixes 1..n span no distance in either direction.
bool all_at_one_place(std::uint32_t n, const data::PointArray& x, const data::PointArray& y) {
    return data::array_max(n, x) == data::array_min(n, x) && data::array_max(n, y) == data::array_min(n, y);
}

}  // namespace

// The remainder runs from 0 to 14, so the result stays within 1 to 15 and is never 0, the
// background by bird on a VGA page. Bird 2 gets 1, bird 15 gets 14, and bird 16 starts again at
// 15.
int bird_colour(int b) { return ((b + 13) % 15) + 1; }

// Bird 1 is A and bird 26 is Z; numbers above that run on into the characters after Z.
char bird_letter(int b) { return static_cast<char>(static_cast<std::uint8_t>(64 + b)); }

std::optional<int> season_colour(int month) {
    if (month < 1 || month > 12) return std::nullopt;
    if (month <= 3) return 11;
    if (month <= 6) return 10;
    if (month <= 9) return 12;
    return 14;
}

std::optional<int> breeding_colour(int month) {
    if (month < 1 || month > 12) return std::nullopt;
    return month >= 3 && month <= 8 ? 12 : 14;
}

int date_month(const data::DateText& date) { return date_field(date, 1); }

std::int32_t date_day_number(const data::DateText& date) {
    const auto month = static_cast<std::int16_t>(date_field(date, 1));
    const auto day = static_cast<std::int16_t>(date_field(date, 4));
    // The year field holds two digits, so 94 becomes 1994 and 05 becomes 1905.
    const auto year = static_cast<std::int16_t>(1900 + date_field(date, 7));
    return data::day_number(month, day, year);
}

std::optional<std::uint16_t> path_pause_ms(std::uint16_t delay_ms, std::int32_t previous_day, std::int32_t day) {
    // The unsigned difference turns a step backwards into a large number: one day back gives
    // 65535, which the limit below rejects.
    const auto days = static_cast<std::uint16_t>(static_cast<std::uint32_t>(day - previous_day) & 0xFFFF);
    if (days >= longest_pause_days) return std::nullopt;
    // Three days at 50 ms give 150 ms, and two fixes on one day give 0. The longest wait from the
    // delay window, 29 days at 1000 ms, is 29000 and fits; a caller's delay of 3000 ms over 29
    // days would wrap from 87000 to 21464.
    return static_cast<std::uint16_t>((static_cast<std::uint32_t>(delay_ms) * days) & 0xFFFF);
}

PathScales path_scales(float r) {
    assert(r > 0.0f);
    const GraphicsState& s = graphics_state();
    PathScales scales;
    // Both axes divide by the same r, so the larger extent alone sets the scale. The path takes up
    // at most 70% of the width, with 15% free on either side, and 90% of the height, with 5% free
    // above and below.
    scales.sx = data::to_single(0.7L * s.max_x / r);
    scales.sy = data::to_single(0.9L * s.max_y / r);
    scales.ox0 = round_pixel(0.15L * s.max_x);
    scales.oy0 = round_pixel(0.05L * s.max_y);
    return scales;
}

std::int32_t fix_day_number(const PathFixes& fixes, std::size_t i) {
    // The size test sends a fix beyond the end of the list to its date text instead of indexing
    // past the list.
    if (fixes.day_numbers != nullptr && fixes.day_numbers->size() >= i) return (*fixes.day_numbers)[i];
    return date_day_number(fixes.dates[i]);
}

void draw_path_legend(const data::BirdIndex& bird_index,
                      const data::OneBasedArray<data::BirdName, data::max_birds>& bird_names) {
    platform::GraphicsPage& g = page();
    const GraphicsState& s = graphics_state();
    g.set_text_justify(platform::HorizontalJustify::left, platform::VerticalJustify::top);
    // Birds are listed up to the first unused index entry. The bound on b is tested first, so the
    // index is not read past its last bird.
    for (int b = 1;
         b <= data::max_birds && bird_index.first_point[static_cast<std::size_t>(b)] != data::unused_index_entry; ++b) {
        g.set_colour(path_colouring == colour_by_bird ? bird_colour(b) : white);
        std::string text(1, bird_letter(b));
        text += " = ";
        text += bird_names[static_cast<std::size_t>(b)].view();
        g.out_text_xy(s.max_x - 70, 30 + 10 * (b - 1), text);
    }
    std::span<const PeriodLabel> labels;
    if (path_colouring == colour_by_season) labels = season_labels;
    if (path_colouring == colour_by_breeding) labels = breeding_labels;
    // By bird there are no period names, so the span stays empty and the legend ends here.
    if (labels.empty()) return;
    g.move_to(10, 10);
    for (const PeriodLabel& label : labels) {
        g.set_colour(label.colour);
        g.out_text(label.text);
    }
}

void draw_km_bar(float r, float unit_size) {
    // A unit size of 0 (or a damaged one) gives no kilometre.
    if (!(unit_size > 0.0f) || !std::isfinite(unit_size)) return;
    const PathScales scales = path_scales(r);
    // 1000 / unit_size is the number of coordinate units in a kilometre. With a unit size of 10
    // and a vertical scale of 0.4311 that is 100 units, or 43 pixels.
    const long double length = std::nearbyint(1000.0L / unit_size * scales.sy);
    const int max_y = graphics_state().max_y;
    // Comes before the conversion to int, since a tiny unit size can give a length that no int can
    // hold.
    if (!(length < max_y)) return;
    const int l = static_cast<int>(length);
    platform::GraphicsPage& g = page();
    g.set_colour(white);
    g.line(5, max_y, 5, max_y - l);
    g.line(2, max_y, 8, max_y);
    g.line(2, max_y - l, 8, max_y - l);
    g.set_text_justify(platform::HorizontalJustify::left, platform::VerticalJustify::top);
    g.out_text_xy(7, max_y - l / 2, "Km");
}

ReplayEnd replay_path(std::uint32_t n, const data::PointArray& x, const data::PointArray& y, const PathFixes& fixes,
                      std::string_view title, std::uint16_t delay_ms, float unit_size) {
    assert(n >= 1);
    const std::uint8_t colouring = path_colouring;
    // The shift below changes the coordinates in place, so it works on copies and leaves the
    // caller's arrays as they are.
    const auto shifted_x = std::make_unique<data::PointArray>();
    const auto shifted_y = std::make_unique<data::PointArray>();
    data::copy_array(x, *shifted_x, n);
    data::copy_array(y, *shifted_y, n);
    // Moves the smallest value to 0: coordinates from 500 to 1500 become 0 to 1000. The scales and
    // offsets count on this.
    data::add_to_array(n, data::to_single(-data::array_min(n, *shifted_x)), *shifted_x);
    data::add_to_array(n, data::to_single(-data::array_min(n, *shifted_y)), *shifted_y);
    const float r = data::to_single(std::fmax(data::array_max(n, *shifted_x), data::array_max(n, *shifted_y)));
    // All fixes at one place leave no scale.
    if (!(r > 0.0f)) return ReplayEnd::all_fixes_at_one_place;
    // Taken from the shifted coordinates, so the centre goes through the same path_point as the
    // fixes.
    const stats::CentreCheck checked = stats::checked_centre(n, *shifted_x, *shifted_y);
    // The note has to come before open_graphics, while the text screen is still showing.
    if (checked.mode_poorly_defined) ui::show_mode_note(stats::mode_note_text(checked.mode_count));
    const stats::Centre centre = checked.centre;

    open_graphics();
    platform::GraphicsPage& g = page();
    const GraphicsState& s = graphics_state();
    const bool vga_by_bird = colouring == colour_by_bird && s.graphics_driver == platform::driver_vga;
    if (vga_by_bird) {
        g.set_bk_colour(0);
        set_palette_set(1);
    } else {
        g.set_bk_colour(blue);
    }
    const PathScales scales = path_scales(r);
    const platform::PagePoint centre_point = path_point(scales, centre.cx, centre.cy);
    const auto fix_point = [&](std::size_t i) { return path_point(scales, (*shifted_x)[i], (*shifted_y)[i]); };

    draw_label_box(s.max_x / 2 - platform::GraphicsPage::text_width(quit_prompt) / 2, s.max_y - 10, 14, quit_prompt);
    draw_path_legend(fixes.bird_index, fixes.bird_names);
    draw_km_bar(r, unit_size);

    const platform::PagePoint first = fix_point(1);
    // Drawing the legend may have moved the current position, so the path's start is set before
    // the first line_to.
    g.move_to(first.x, first.y);
    int bird = 1;
    draw_marker(first, bird, marker_colour(colouring, bird, fixes.dates[1]));
    std::int32_t previous_day = delay_ms != 0 ? fix_day_number(fixes, 1) : 0;

    int next_bird = 2;
    for (std::size_t i = 2; i <= n; ++i) {
        // next_bird stays one ahead of bird. Its bound is tested first so that the index is not
        // read beyond the last bird.
        const bool new_bird =
            next_bird <= data::max_birds && fixes.bird_index.first_point[static_cast<std::size_t>(next_bird)] == i;
        const platform::PagePoint at = fix_point(i);
        if (new_bird) {
            // Moving without drawing keeps a line from joining one bird's last fix to the next
            // bird's first.
            g.move_to(at.x, at.y);
        } else {
            g.set_colour(colouring == colour_by_bird ? bird_colour(bird) : white);
            g.line_to(at.x, at.y);
        }
        // Drawn again at each step because the new line may have crossed it. The letter follows,
        // so it stays readable even on top of the square.
        draw_centre_marker(centre_point);
        if (new_bird) bird = next_bird++;
        draw_marker(at, bird, marker_colour(colouring, bird, fixes.dates[i]));
        if (colouring == colour_by_season || colouring == colour_by_breeding) {
            draw_label_box(s.max_x - 100, s.max_y - 10, white, fixes.dates[i].view());
        }
        // Keys are looked for once per fix, so one pressed during a delay takes effect after the
        // next fix is drawn.
        if (platform::key_pressed()) {
            std::uint8_t ch = 0;
            std::uint8_t ext = 0;
            ui::read_key_with_print(ch, ext);
            if (ch == escape) {
                g.set_bk_colour(0);
                close_graphics();
                return ReplayEnd::quit;
            }
            // Paused: whatever key comes next goes on.
            ui::read_key_with_print(ch, ext);
        }
        if (delay_ms != 0 && !new_bird) {
            const std::int32_t day = fix_day_number(fixes, i);
            if (const std::optional<std::uint16_t> pause = path_pause_ms(delay_ms, previous_day, day)) {
                platform::delay_ms(*pause);
            }
            previous_day = day;
        }
    }

    g.set_colour(white);
    g.out_text_xy(s.max_x - 100, 10, title);
    // Goes where the quit prompt stood, centred by its own width because its text is longer.
    draw_label_box(s.max_x / 2 - platform::GraphicsPage::text_width(continue_prompt) / 2, s.max_y - 10, 12,
                   continue_prompt);
    std::uint8_t ch = 0;
    std::uint8_t ext = 0;
    ui::read_key_with_print(ch, ext);

    g.set_colour(white);
    g.set_bk_colour(0);
    if (vga_by_bird) {
        g.clear_device();
        set_palette_set(6);
    }
    close_graphics();
    return ReplayEnd::finished;
}

void show_time_path(std::uint32_t n, const data::PointArray& x, const data::PointArray& y, const PathFixes& fixes,
                    std::string_view title, float unit_size) {
    assert(n >= 1);
    if (all_at_one_place(n, x, y)) {
        ui::show_message(ui::all_fixes_at_one_place_text);
        return;
    }
    ui::PopupMenu& menu = ui::time_path_colour_menu;
    ui::draw_popup_menu(30, 4, menu, ui::popup_menu_colours, true);
    const std::uint8_t key = ui::run_popup_menu(menu);
    // The menu is closed before the key is examined, so leaving without a choice needs no further
    // tidying and keeps the earlier colouring.
    ui::close_window(menu.window);
    if (key == 'B')
        path_colouring = colour_by_bird;
    else if (key == 'S')
        path_colouring = colour_by_season;
    else if (key == 'N')
        path_colouring = colour_by_breeding;
    else
        return;

    const ui::UiColours& colours = ui::ui_colours;
    platform::set_text_attr(colours.col_window);
    ui::SavedRect window;
    bool escaped = ui::open_text_window(window, 10, 8, 50, 11, colours.col_frame, colours.col_window, true);
    std::int16_t delay = default_delay_ms;
    if (!escaped) {
        ui::write_at(1, 1, delay_prompt);
        ui::show_cursor();
        // The range of 0 to 1000 fits the four-character field and makes the later conversion to
        // an unsigned delay lossless.
        escaped = ui::read_integer_field(29, 1, 4, 0, 1000, delay);
        ui::hide_cursor();
    }
    platform::set_text_attr(colours.col_normal);
    platform::set_text_window(1, 1, platform::screen_columns, platform::screen_rows);
    if (!escaped) {
        std::array<std::uint8_t, platform::screen_bytes> saved{};
        // The saved cells include the delay window, which is still open. They must be restored
        // before close_window takes that window away.
        ui::save_cells(saved, 0, platform::screen_columns * platform::screen_rows);
        replay_path(n, x, y, fixes, title, static_cast<std::uint16_t>(delay), unit_size);
        ui::restore_cells(saved, 0, platform::screen_columns * platform::screen_rows);
    }
    // Runs after Escape as well, so the delay window is closed either way.
    ui::close_window(window);
}

}  // namespace zavel::graphics
