// The file output submenu, its level and file dialogs, and the coordinate file layout.
#include "zavel/report/coordinate_files.h"

#include <array>
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "zavel/data/heap.h"
#include "zavel/data/real_arrays.h"
#include "zavel/estimators/contour_levels.h"
#include "zavel/estimators/contours.h"
#include "zavel/estimators/jennrich_turner.h"
#include "zavel/estimators/kernel_grid.h"
#include "zavel/estimators/mcp.h"
#include "zavel/geometry/polygons.h"
#include "zavel/gis/outline_layers.h"
#include "zavel/platform/cell_screen.h"
#include "zavel/platform/cp437.h"
#include "zavel/platform/files.h"
#include "zavel/report/gis_layers.h"
#include "zavel/report/number_format.h"
#include "zavel/ui/entry_fields.h"
#include "zavel/ui/menus.h"
#include "zavel/ui/messages.h"
#include "zavel/ui/screen.h"
#include "zavel/ui/windows.h"

namespace zavel::report {

bool line_end_unix = false;

namespace {

constexpr std::uint8_t escape = 27;
constexpr std::uint8_t medium_shade = 177;
constexpr std::uint8_t not_enough_memory = 1;
constexpr std::uint8_t file_write_problem = 102;

// Screen rows the submenu shades, and the whole screen it saves.
constexpr int shaded_rows = 23;
constexpr int screen_cells = platform::screen_columns * platform::screen_rows;

void full_screen_text_area() { platform::set_text_window(1, 1, platform::screen_columns, platform::screen_rows); }

// The line-end indicator box at column 35, row 10.
void show_line_end(ui::SavedRect& box) {
    const ui::UiColours& colours = ui::ui_colours;
    ui::message_box(box, 35, 10, colours.col_frame, colours.col_dialog, line_end_unix ? "UNIX" : "DOS", true);
}

// The file a typed name stands for, when it can be created or replaced. The name's PC characters
// stand for their UTF-8 characters, and it is taken whole relative to the current directory with
// the File command's rules ("\" or "/" separators, a drive letter dropped, existing names matched
// without regard to case); a name with wildcards names no file.
std::optional<std::string> output_path(std::string_view typed_name) {
    const std::string name = platform::pc_name_to_utf8(typed_name);
    if (platform::has_wildcards(name)) return std::nullopt;
    std::string path = platform::expand_path(name, platform::current_directory());
    if (!platform::can_replace_file(path)) return std::nullopt;
    return path;
}

// The lines of a file, gathered in memory and then written whole.
class FileBytes {
public:
    FileBytes() : file_(open_memstream(&data_, &size_)) {}
    ~FileBytes() {
        if (file_ != nullptr) std::fclose(file_);
        std::free(data_);
    }
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;

    // The stream the lines go to; null when no memory was left for it.
    std::FILE* file() const { return file_; }
    // Ends the stream and replaces the file at path with what it holds; false when either failed.
    bool write_to(const std::string& path) {
        if (file_ == nullptr) return false;
        const bool closed = std::fclose(file_) == 0;
        file_ = nullptr;
        if (!closed) return false;
        return platform::replace_file(path,
                                      std::span<const std::uint8_t>(reinterpret_cast<std::uint8_t*>(data_), size_));
    }

private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::FILE* file_ = nullptr;
};

// The blocks the kernel file needs, taken before the file is created.
struct KernelWork {
    std::unique_ptr<estimators::KernelGrid> grid;
    std::unique_ptr<estimators::ContourResult> contour;
};

// Computes the kernel grid from the copies under the busy box. A set without a grid gets a
// message here, before any file is asked for or created; false then.
bool compute_kernel_work(std::uint32_t n, data::PointArray& x, data::PointArray& y, KernelWork& work) {
    ui::SavedRect busy;
    ui::show_wait_box(busy);
    work.grid = data::try_allocate<estimators::KernelGrid>();
    work.contour = data::try_allocate<estimators::ContourResult>();
    if (!work.grid || !work.contour) {
        ui::close_window(busy);
        ui::show_error(not_enough_memory);
        return false;
    }
    const estimators::KernelStatus status = estimators::compute_kernel_grid(n, x, y, *work.grid);
    ui::close_window(busy);
    if (status == estimators::KernelStatus::all_fixes_at_one_place) {
        ui::show_message(ui::all_fixes_at_one_place_text);
        return false;
    }
    return true;
}

// Writes the rings of the estimate; true when any line could not be written.
bool write_body(std::uint32_t n, data::PointArray& x, data::PointArray& y, EstimateKind kind, float level, int number,
                KernelWork& work, std::FILE* file, float unit_size, const LayerSource& source) {
    const double ox = source.origin_x_m;
    const double oy = source.origin_y_m;
    switch (kind) {
        case EstimateKind::mcp: {
            const estimators::HullResult hull = estimators::min_convex_polygon(n, x, y);
            return write_ring(1, hull.ring_count, 1, file, x, y, unit_size, ox, oy);
        }
        case EstimateKind::jennrich_turner: {
            std::uint32_t count = n;
            estimators::jt_outline(count, x, y, number);
            return write_ring(1, count, 1, file, x, y, unit_size, ox, oy);
        }
        case EstimateKind::adaptive_kernel: {
            estimators::prepare_contours(n, x, y, *work.grid);
            estimators::contour_at_level(n, level, *work.contour, *work.grid);
            estimators::release_contour_work();
            work.grid.reset();
            const bool failed = write_contour_rings(*work.contour, file, unit_size, ox, oy);
            work.contour.reset();
            return failed;
        }
    }
    return true;
}

// The feature of the estimate for a GIS layer, from the copies and the kernel work; x and y are only read,
// so that a text file may still be written from them after a refused name. nullopt without memory.
std::optional<gis::OutlineFeature> layer_feature(std::uint32_t n, const data::PointArray& x, const data::PointArray& y,
                                                 EstimateKind kind, float level, int number, KernelWork& work,
                                                 float unit_size) {
    switch (kind) {
        case EstimateKind::mcp: {
            const std::unique_ptr<data::PointArray> ring_x = data::try_allocate<data::PointArray>();
            const std::unique_ptr<data::PointArray> ring_y = data::try_allocate<data::PointArray>();
            if (!ring_x || !ring_y) return std::nullopt;
            data::copy_array(x, *ring_x, n);
            data::copy_array(y, *ring_y, n);
            return mcp_feature(n, *ring_x, *ring_y, unit_size);
        }
        case EstimateKind::jennrich_turner:
            return jennrich_turner_feature(n, x, y, number, unit_size);
        case EstimateKind::adaptive_kernel:
            // The copies are in easting order from the grid's computation; the grid stays for a later file.
            estimators::prepare_contours(n, x, y, *work.grid);
            estimators::contour_at_level(n, level, *work.contour, *work.grid);
            estimators::release_contour_work();
            return kernel_feature(n, level, *work.contour, unit_size);
    }
    return std::nullopt;
}

// Said when the output file typed is the loaded file (or a file of a loaded Shapefile); another name is asked for.
constexpr std::string_view loaded_file_text = "Error - That is the loaded file; choose another name";

// Whether writing path would replace the loaded file or one of its parts (a Shapefile's .dbf, say).
bool replaces_loaded_file(const std::string& path, const std::string& loaded_path) {
    if (loaded_path.empty()) return false;
    for (const std::filesystem::path& output : gis::layer_files(path))
        for (const std::filesystem::path& loaded : gis::layer_files(loaded_path))
            if (platform::same_file(output.string(), loaded.string())) return true;
    return false;
}

// How a GIS layer write went, for the dialog.
enum class LayerOutcome : std::uint8_t { written, failed, refused };

// Writes the estimate as a GIS layer at path under the busy box; a failure says "Problem with file write",
// a refusal (no coordinate system for GeoJSON or KML) the writer's reason.
LayerOutcome write_layer_file(std::uint32_t n, const data::PointArray& x, const data::PointArray& y, EstimateKind kind,
                              float level, int number, KernelWork& work, float unit_size, const LayerSource& source,
                              const std::string& path) {
    ui::SavedRect busy;
    ui::show_wait_box(busy);
    std::optional<gis::OutlineFeature> feature = layer_feature(n, x, y, kind, level, number, work, unit_size);
    LayerOutcome outcome = LayerOutcome::failed;
    std::string reason;
    if (feature) {
        feature->file = source.file_name;
        // The outlines are in metres about the data's false origin: add it back.
        if (source.origin_x_m != 0.0 || source.origin_y_m != 0.0) {
            const geometry::UnitFrame metres{1.0, source.origin_x_m, source.origin_y_m};
            for (gis::OutlinePolygon& polygon : feature->geometry) {
                polygon.outer = geometry::to_metres(polygon.outer, metres);
                for (gis::Ring& hole : polygon.holes) hole = geometry::to_metres(hole, metres);
            }
        }
        // KML names the outline by its animal (the file when several are pooled), estimator and level.
        char level[32];
        std::snprintf(level, sizeof level, "%.2f", feature->level);
        std::string level_text = level;
        while (level_text.back() == '0') level_text.pop_back();
        if (level_text.back() == '.') level_text.pop_back();
        const std::string who =
            source.animal.empty() ? std::filesystem::path(source.file_name).stem().string() : source.animal;
        feature->name = who + " " + feature->estimator + " " + level_text;
        const gis::WriteResult written = gis::write_outline_layer(path, {*feature}, source.crs_wkt);
        if (written.ok()) outcome = LayerOutcome::written;
        if (written.status == gis::WriteStatus::NeedsCrs) {
            outcome = LayerOutcome::refused;
            reason = "Error - " + written.detail;
        }
    }
    if (outcome == LayerOutcome::failed) ui::show_error(feature ? file_write_problem : not_enough_memory);
    if (outcome == LayerOutcome::refused) ui::show_utf8_message(reason);
    ui::close_window(busy);
    return outcome;
}

}  // namespace

std::string coordinate_line(float x, float y, float unit_size, double origin_x_m, double origin_y_m) {
    return format_fixed(static_cast<long double>(x) * unit_size + origin_x_m, 20, 3) +
           format_fixed(static_cast<long double>(y) * unit_size + origin_y_m, 20, 3);
}

bool write_line(std::FILE* file, std::string_view text) {
    std::string line(text);
    line += line_end_unix ? "\n" : "\r\n";
    // Flushed line by line, so that a failure is seen at the line that meets it.
    return std::fwrite(line.data(), 1, line.size(), file) != line.size() || std::fflush(file) != 0;
}

bool write_ring(std::uint32_t first, std::uint32_t last, int ring_number, std::FILE* file, std::span<const float> x,
                std::span<const float> y, float unit_size, double origin_x_m, double origin_y_m) {
    if (last == first) return false;
    assert(first >= 1 && last <= x.size() && last <= y.size());
    if (write_line(file, std::to_string(ring_number))) return true;
    for (std::size_t j = first; j <= last; ++j) {
        if (write_line(file, coordinate_line(x[j - 1], y[j - 1], unit_size, origin_x_m, origin_y_m))) return true;
    }
    if (write_line(file, coordinate_line(x[first - 1], y[first - 1], unit_size, origin_x_m, origin_y_m))) return true;
    return write_line(file, "END");
}

bool write_contour_rings(const estimators::ContourResult& contour, std::FILE* file, float unit_size,
                         double origin_x_m, double origin_y_m) {
    bool failed = false;
    for (std::uint32_t p = 1; p <= contour.polygon_count; ++p) {
        if (write_ring(contour.first_point[p], contour.last_point[p], p, file, contour.point_x.cells,
                       contour.point_y.cells, unit_size, origin_x_m, origin_y_m)) {
            failed = true;
        }
    }
    return failed;
}

LevelChoice choose_level(std::string_view title, int first, int last) {
    assert(first >= 1 && last <= static_cast<int>(level_entries.size()) && first <= last);
    const ui::UiColours& colours = ui::ui_colours;
    const std::uint8_t kept_attr = platform::text_attr();
    platform::set_text_attr(colours.col_dialog);
    LevelChoice choice;
    ui::SavedRect window;
    if (!ui::open_framed_window(window, 10, 5, 35, 16, colours.col_window, colours.col_dialog, true)) {
        platform::set_text_window(11, 6, 34, 15);
        ui::write_at(1, 1, title);
        platform::set_text_attr(colours.col_frame);
        for (int entry = first; entry <= last; ++entry) {
            const int shown = entry - first + 1;
            ui::write_at(
                1, 2 + shown,
                std::to_string(shown) + ". " + std::string(level_entries[static_cast<std::size_t>(entry - 1)]));
        }
        ui::write_at(1, 9, "Choose a number:");
        ui::show_cursor();
        // Enter on the empty field keeps this value: the first entry offered.
        std::int16_t number = 1;
        choice.cancelled = ui::read_integer_field(20, 9, 1, 1, static_cast<std::int16_t>(last - first + 1), number);
        choice.number = number;
    }
    full_screen_text_area();
    ui::close_window(window);
    ui::hide_cursor();
    platform::set_text_attr(kept_attr);
    return choice;
}

void write_estimate_file(std::uint32_t n, data::PointArray& x, data::PointArray& y, EstimateKind kind, float level,
                         int number, bool& cancelled, float unit_size, const LayerSource& source) {
    cancelled = true;
    KernelWork work;
    if (kind == EstimateKind::adaptive_kernel && !compute_kernel_work(n, x, y, work)) return;

    const ui::UiColours& colours = ui::ui_colours;
    const std::uint8_t kept_attr = platform::text_attr();
    platform::set_text_attr(colours.col_dialog);
    ui::SavedRect window;
    if (!ui::open_framed_window(window, 10, 5, 70, 9, colours.col_window, colours.col_dialog, true)) {
        platform::set_text_window(11, 6, 69, 8);
        ui::show_cursor();
        // Row 3 says when a longer name was cut to what the field holds; it is the name used.
        const auto show_cut = [&](bool cut) {
            const std::string note(name_cut_note);
            ui::write_cells(ui::cell_offset(11 + 18, 8), colours.col_dialog,
                            cut ? note : std::string(note.size(), ' '));
        };
        for (;;) {
            ui::write_at(1, 2, "The output file :" + std::string(32, ' '));
            show_cut(false);
            std::string name;
            if (ui::read_text_field(19, 2, output_name_max, name, show_cut)) break;
            if (name.empty()) name = default_output_name;
            const std::optional<std::string> path = output_path(name);
            if (!path) {
                ui::show_error(file_write_problem);
                continue;
            }
            if (replaces_loaded_file(*path, source.loaded_path)) {
                ui::show_message(loaded_file_text);
                continue;
            }
            if (gis::layer_format_of(*path) != gis::LayerFormat::None) {
                const LayerOutcome outcome =
                    write_layer_file(n, x, y, kind, level, number, work, unit_size, source, *path);
                // A name the data cannot have (GeoJSON without a coordinate system) is asked for again.
                if (outcome == LayerOutcome::refused) continue;
                cancelled = false;
                break;
            }
            cancelled = false;
            ui::SavedRect busy;
            ui::show_wait_box(busy);
            // The file is written whole or not at all: a failure leaves any old file as it was.
            FileBytes bytes;
            bool failed = bytes.file() == nullptr;
            if (!failed) {
                failed = write_body(n, x, y, kind, level, number, work, bytes.file(), unit_size, source);
                if (write_line(bytes.file(), "END")) failed = true;
            }
            if (!failed && !bytes.write_to(*path)) failed = true;
            if (failed) ui::show_error(file_write_problem);
            ui::close_window(busy);
            break;
        }
    }
    ui::close_window(window);
    platform::set_text_attr(kept_attr);
    ui::hide_cursor();
    full_screen_text_area();
}

void file_output_menu(std::uint32_t n, const data::PointArray& x, const data::PointArray& y, float unit_size,
                      const LayerSource& source) {
    std::array<std::uint8_t, platform::screen_bytes> saved{};
    ui::save_cells(saved, 0, screen_cells);
    ui::fill_cells(0, shaded_rows * platform::screen_columns, medium_shade, ui::ui_colours.col_output);
    ui::SavedRect indicator;
    show_line_end(indicator);
    for (;;) {
        const std::uint8_t key = ui::run_bar_menu(ui::file_output_bar_menu, ui::bar_menu_colours);
        if (key == 'Q' || key == escape) break;
        if (key == 'U') {
            line_end_unix = !line_end_unix;
            ui::close_window(indicator);
            show_line_end(indicator);
            continue;
        }
        EstimateKind kind = EstimateKind::mcp;
        LevelChoice choice;
        if (key == 'J') {
            kind = EstimateKind::jennrich_turner;
            choice = choose_level("Jennrich Turner", 2, 4);
        } else if (key == 'M') {
            choice = choose_level("Minimum Convex Polygon", 1, 1);
        } else {
            assert(key == 'A');
            kind = EstimateKind::adaptive_kernel;
            choice = choose_level("Adaptive Kernel", 2, 6);
        }
        if (choice.cancelled) continue;
        const std::unique_ptr<data::PointArray> copy_x = data::try_allocate<data::PointArray>();
        const std::unique_ptr<data::PointArray> copy_y = data::try_allocate<data::PointArray>();
        if (!copy_x || !copy_y) {
            ui::show_error(not_enough_memory);
            continue;
        }
        data::copy_array(x, *copy_x, n);
        data::copy_array(y, *copy_y, n);
        const float level = estimators::kernel_contour_levels[static_cast<std::size_t>(choice.number - 1)];
        bool cancelled = false;
        write_estimate_file(n, *copy_x, *copy_y, kind, level, choice.number, cancelled, unit_size, source);
    }
    ui::close_window(indicator);
    ui::restore_cells(saved, 0, screen_cells);
}

}  // namespace zavel::report
