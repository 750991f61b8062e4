// The input settings: printer type, the column layout of points files and the coordinate unit.
#pragma once

#include <cstdint>

namespace zavel::data {

enum class PrinterType : std::uint8_t { None = 0, Epson = 1, HpLaserJet = 2 };

// A field's columns in a points file line, 1-based and inclusive.
struct ColumnRange {
    std::uint8_t start = 0;
    std::uint8_t stop = 0;
};

// The 17-byte settings record, field for field (the file layout is written and read byte by byte).
struct InputSettings {
    std::uint8_t printer_type = 2;      // 0 none, 1 Epson, 2 HP LaserJet
    ColumnRange name_cols{1, 3};        // start 0: no name column
    ColumnRange month_cols{15, 16};     // start 0: no date columns
    ColumnRange day_cols{11, 12};
    ColumnRange year_cols{20, 21};
    ColumnRange x_cols{48, 53};
    ColumnRange y_cols{55, 61};
    float unit_size = 10.0f;            // metres per coordinate unit
};

}  // namespace zavel::data
