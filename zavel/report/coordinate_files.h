// The file output submenu: outlines of the home range estimates written to coordinate files.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "zavel/data/point_array.h"
#include "zavel/estimators/contours.h"

namespace zavel::report {

// Lines end with LF when true, with CR LF when false; false at start-up, kept for the whole run.
extern bool line_end_unix;

// The level choice list; each estimate offers a run of it (entries numbered from 1).
inline constexpr std::array<std::string_view, 6> level_entries{"1.00 Polygon", "0.95 Contour", "0.90 Contour",
                                                               "0.75 Contour", "0.50 Contour", "0.20 Contour"};

// The name used when the file name is left empty.
inline constexpr std::string_view default_output_name = "Contour.out";
// Most characters of an output file name, and the note under the field once a typed name
// reaches it and a further character is refused.
inline constexpr std::size_t output_name_max = 30;
inline constexpr std::string_view name_cut_note = "Note - The name is cut at 30 characters";

// The estimate a file holds.
enum class EstimateKind : std::uint8_t { mcp = 1, jennrich_turner = 2, adaptive_kernel = 3 };

// What an output tells of the loaded data: its file's name (UTF-8, no directory) for the features' file
// attribute, its coordinate system as WKT (empty for a points file, which names none), and its false origin
// in metres (data::DataSet::origin_x_m, origin_y_m; 0 for points files), added to every coordinate written.
struct LayerSource {
    std::string file_name;
    std::string crs_wkt;
    double origin_x_m = 0.0;
    double origin_y_m = 0.0;
    std::string animal;  // the data's one animal (UTF-8), for a KML placemark's name; empty when several are pooled
    std::string loaded_path;  // the loaded file's full path, which no output may replace; empty: none
};

// Runs the file output submenu over a medium-shade screen until Quit or escape; every file
// works on its own copies of fixes 1..n, so x and y are only read. Coordinates are written
// multiplied by unit_size, source's false origin added. The screen is restored afterwards.
void file_output_menu(std::uint32_t n, const data::PointArray& x, const data::PointArray& y, float unit_size,
                      const LayerSource& source = {});

// The outcome of choose_level: the number typed (1-based within the offered run) or cancelled.
struct LevelChoice {
    int number = 1;
    bool cancelled = true;
};

// The level dialog: the title and level_entries[first..last] (1-based, numbered from 1), then
// a one-digit number within 1..last - first + 1; escape cancels.
LevelChoice choose_level(std::string_view title, int first, int last);

// The file dialog and the writing of one file (the name typed in PC characters, created as its
// UTF-8 name, whole). x and y are working copies of fixes 1..n and
// are overwritten (hull ring, outline, or sorted by easting for the kernel). number picks the
// Jennrich-Turner level (1: 0.95, 2: 0.90, 3: 0.75); level is the kernel contour probability.
// cancelled is set when no file was written because the user pressed escape or the estimate
// could not be made.
// A name ending in .gpkg, .shp, .geojson or .kml (gis::layer_format_of) gets the estimate as a polygon
// layer of one feature (report/gis_layers.h) in source's coordinate system instead of the text; a
// GeoJSON or KML name for data without a coordinate system is refused with the writer's reason
// ("Error - GeoJSON needs a coordinate system; the data has none") and asked for again.
void write_estimate_file(std::uint32_t n, data::PointArray& x, data::PointArray& y, EstimateKind kind, float level,
                         int number, bool& cancelled, float unit_size, const LayerSource& source = {});

// Writes the ring of entries first..last of x and y (element 0 of each span is entry 1): its
// number, its entries, the first entry again and "END". A ring whose last index equals its
// first is left out entirely. Stops at the first line that cannot be written; returns true
// then (false when every line was written). Coordinates as coordinate_line writes them.
bool write_ring(std::uint32_t first, std::uint32_t last, int ring_number, std::FILE* file, std::span<const float> x,
                std::span<const float> y, float unit_size, double origin_x_m = 0.0, double origin_y_m = 0.0);

// Writes the rings of a kernel contour, polygon p as ring number p (rings of one entry are left
// out, so a number can be missing); a ring that fails stops, the rings after it are still tried.
// Returns true when any line could not be written.
bool write_contour_rings(const estimators::ContourResult& contour, std::FILE* file, float unit_size,
                         double origin_x_m = 0.0, double origin_y_m = 0.0);

// Writes the text and the line end of line_end_unix, flushed; true when the write failed.
bool write_line(std::FILE* file, std::string_view text);

// A coordinate line: x and y times unit_size plus the false origin (metres), each fixed 20.3, nothing
// between them. With origin 0 (points files) the values are the stored ones times unit_size exactly.
std::string coordinate_line(float x, float y, float unit_size, double origin_x_m = 0.0, double origin_y_m = 0.0);

}  // namespace zavel::report
