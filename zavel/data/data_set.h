// The loaded data set: the fixes of one points file, their dates and the runs of fixes of each animal.
#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "zavel/data/one_based_array.h"
#include "zavel/data/point_array.h"

namespace zavel::data {

inline constexpr std::uint16_t max_birds = 100;

// Marks an entry of the bird index that no run uses; readers walking the index stop at the first one.
inline constexpr std::uint16_t unused_index_entry = 0xFFFF;

// A text of at most N characters, held in place (any byte may occur, NUL included).
template <std::size_t N>
struct ShortText {
    std::array<char, N> chars{};
    std::uint8_t length = 0;

    // The characters as a view.
    std::string_view view() const { return {chars.data(), length}; }
    // Replaces the text with the first N characters of text.
    void assign(std::string_view text) {
        length = static_cast<std::uint8_t>(text.size() < N ? text.size() : N);
        for (std::size_t i = 0; i < length; ++i) chars[i] = text[i];
    }
    friend bool operator==(const ShortText& a, const ShortText& b) { return a.view() == b.view(); }
};

// A fix's date: month, day and year as "MM/DD/YY", at most 8 characters.
using DateText = ShortText<8>;
// An animal's name, at most 3 characters.
using BirdName = ShortText<3>;

// Where each animal's run of fixes starts: a new run begins wherever the name changes from the line before.
struct BirdIndex {
    std::uint16_t bird_count = 0;
    // first_point[k]: the number of the first fix of run k; unused entries hold unused_index_entry.
    OneBasedArray<std::uint16_t, max_birds> first_point{};

    // An index of no runs.
    BirdIndex() { first_point.cells.fill(unused_index_entry); }
    // Sets all 101 words to unused_index_entry, as before every load.
    void clear() {
        bird_count = unused_index_entry;
        first_point.cells.fill(unused_index_entry);
    }
};

// The data set every analysis takes as input; filled by load_points_file and otherwise never changed.
// After a failed load it holds what was read so far, and point_count may be max_points + 1.
struct DataSet {
    PointArray points_x;                                  // eastings, fix i from the i-th data line
    PointArray points_y;                                  // northings, same order
    std::uint16_t point_count = 0;                        // number of fixes read
    OneBasedArray<DateText, max_points> point_dates{};    // date of each fix
    BirdIndex bird_index;                                 // start of each animal's run
    OneBasedArray<BirdName, max_birds> bird_names{};      // name of each run
};

}  // namespace zavel::data
