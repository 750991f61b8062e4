// Fuzz target: a points file of arbitrary contents under a few column layouts, and the field conversions.
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "zavel/data/points_file.h"

namespace {

using zavel::data::ColumnRange;
using zavel::data::InputSettings;

// The layout the first byte picks; bit 7 set takes the 13 column bytes from the input instead.
InputSettings pick_settings(std::uint8_t selector, const std::uint8_t*& data, std::size_t& size) {
    InputSettings s;
    if ((selector & 0x80) != 0 && size >= 12) {
        // A damaged settings file gives any column bytes at all.
        ColumnRange* ranges[] = {&s.name_cols, &s.month_cols, &s.day_cols, &s.year_cols, &s.x_cols, &s.y_cols};
        for (ColumnRange* r : ranges) {
            r->start = data[0];
            r->stop = data[1];
            data += 2;
            size -= 2;
        }
        return s;
    }
    switch (selector % 4) {
    case 0:
        break;
    case 1:
        s.name_cols = {0, 0};
        break;
    case 2:
        s.month_cols = {0, 0};
        break;
    default:
        // Wide fields: long name, fields up to the last kept column.
        s.name_cols = {1, 10};
        s.month_cols = {11, 40};
        s.day_cols = {41, 70};
        s.year_cols = {71, 100};
        s.x_cols = {101, 180};
        s.y_cols = {181, 255};
        break;
    }
    return s;
}

// A file in memory, named through /proc so the reader opens it like any other.
struct MemoryFile {
    int fd = ::memfd_create("points", 0);
    std::string path = "/proc/self/fd/" + std::to_string(fd);

    void fill(const std::uint8_t* data, std::size_t size) {
        if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) std::abort();
    }
};

// Stops the run with the line of a broken expectation.
void check_at(bool condition, int line) {
    if (condition) return;
    std::fprintf(stderr, "expectation on line %d broken\n", line);
    std::abort();
}
#define check(condition) check_at((condition), __LINE__)

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t selector = data[0];
    ++data;
    --size;

    // The conversions directly, on the whole text.
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto real = zavel::data::convert_real_field(text)) check(std::isfinite(*real));
    (void)zavel::data::convert_integer_field(text);

    const InputSettings settings = pick_settings(selector, data, size);
    static MemoryFile file;
    file.fill(data, size);
    static auto set = std::make_unique<zavel::data::DataSet>();
    const zavel::data::LoadResult result = zavel::data::load_points_file(file.path, settings, *set);

    check(set->point_count <= zavel::data::max_points + 1);
    if (result.status == zavel::data::LoadStatus::Loaded) {
        check(set->point_count >= zavel::data::min_points);
        const zavel::data::BirdIndex& index = set->bird_index;
        check(index.bird_count >= 1 && index.bird_count <= zavel::data::max_birds);
        for (std::uint16_t k = 1; k <= index.bird_count; ++k) {
            check(index.first_point[k] >= 1 && index.first_point[k] <= set->point_count);
            if (k > 1) check(index.first_point[k] > index.first_point[k - 1]);
        }
    }
    return 0;
}
