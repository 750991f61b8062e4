// The time path: the fixes replayed in file order as an animated path, coloured by bird, season
// or breeding period, paced by the days between fixes.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "zavel/data/data_set.h"
#include "zavel/data/point_array.h"

namespace zavel::graphics {

// The colourings of path_colouring.
inline constexpr std::uint8_t colour_by_bird = 1;
inline constexpr std::uint8_t colour_by_season = 2;
inline constexpr std::uint8_t colour_by_breeding = 3;

// The colouring of the time path, chosen in its pop-up menu and kept for the run (0 before the
// first choice).
extern std::uint8_t path_colouring;

// The dates and animal runs of the fixes a path replays: those of the loaded data set.
struct PathFixes {
    const data::DateList& dates;
    const data::BirdIndex& bird_index;
    const data::OneBasedArray<data::BirdName, data::max_birds>& bird_names;
    // Full day numbers of the fixes when the set has them (then they pace the replay, so that a
    // century change does not go backwards); the date texts' own otherwise.
    const data::OneBasedVector<std::int32_t, 0>* day_numbers = nullptr;
};

// The day number that paces fix i: its full day number when the set has them, else its date text's.
std::int32_t fix_day_number(const PathFixes& fixes, std::size_t i);

// The screen layout of a replay over shifted coordinates 0..R.
struct PathScales {
    float sx = 0.0f;       // 0.7 * max_x / R, pixels per coordinate unit across
    float sy = 0.0f;       // 0.9 * max_y / R, pixels per coordinate unit up
    std::int16_t ox0 = 0;  // round(0.15 * max_x), column of x = 0
    std::int16_t oy0 = 0;  // round(0.05 * max_y), rows above the bottom row of y = 0
};

// How a replay ended.
enum class ReplayEnd { finished, quit, all_fixes_at_one_place };

// The Time path command: the colour menu at column 30, row 4, the delay window (0 to 1000 ms,
// 50 on a bare Enter), then the replay over a saved text screen, which comes back afterwards.
// Escape in the menu or the window ends it; a set with all fixes at one place is refused with a
// message before the menu. Needs n >= 1.
void show_time_path(std::uint32_t n, const data::PointArray& x, const data::PointArray& y, const PathFixes& fixes,
                    std::string_view title, float unit_size);

// The animation in the colouring of path_colouring (1 to 3): opens the graphics page, draws the
// path fix by fix with a pause of delay_ms per day between fixes of a bird, pauses on a key,
// stops on Esc, waits for a key after the last fix and closes the page. Draws nothing when all
// fixes lie at one place. Needs n >= 1.
ReplayEnd replay_path(std::uint32_t n, const data::PointArray& x, const data::PointArray& y, const PathFixes& fixes,
                      std::string_view title, std::uint16_t delay_ms, float unit_size);

// The scales and offsets for the largest shifted coordinate r (r > 0) on the remembered page size.
PathScales path_scales(float r);

// Bird b's colour (b from 1): ((b + 13) mod 15) + 1, white for bird 1.
int bird_colour(int b);
// Bird b's marker letter: the character with code 64 + b.
char bird_letter(int b);
// A month's season colour (1-3: 11, 4-6: 10, 7-9: 12, 10-12: 14); none outside 1 to 12.
std::optional<int> season_colour(int month);
// A month's breeding colour (3-8: 12, other months: 14); none outside 1 to 12.
std::optional<int> breeding_colour(int month);

// The month of a date text: its characters 1 and 2 as a decimal number; 0 when they are not one.
int date_month(const data::DateText& date);
// The day number of a date text: day_number of the month (characters 1-2), the day (4-5) and
// 1900 + the year (7-8); a field that is not a number counts as 0.
std::int32_t date_day_number(const data::DateText& date);
// The pause before a fix dated day after a fix dated previous_day: delay_ms times the days
// between them (16-bit unsigned difference and product); none for 30 days or more, which covers
// a later fix with an earlier date.
std::optional<std::uint16_t> path_pause_ms(std::uint16_t delay_ms, std::int32_t previous_day, std::int32_t day);

// The legend: each bird's letter, " = " and name at (max_x - 70, 30 + 10 * (b - 1)), in its
// colour by bird and in white otherwise; by season and by breeding also the period names from
// (10, 10) in their colours. Leaves the alignment left/top.
void draw_path_legend(const data::BirdIndex& bird_index,
                      const data::OneBasedArray<data::BirdName, data::max_birds>& bird_names);
// The kilometre bar in white at column 5 from the bottom row up, 1000 / unit_size coordinate
// units long on the vertical scale of r, with ticks and "Km"; left out when it would reach the
// top row or unit_size gives no length.
void draw_km_bar(float r, float unit_size);

}  // namespace zavel::graphics
