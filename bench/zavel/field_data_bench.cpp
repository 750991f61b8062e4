// Timings of splitting field data into animals (zavel analyse --by-animal): many animals of few fixes each.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>

#include "zavel/fielddata/field_data_set.h"
#include "zavel/gis/field_data.h"

namespace {

// n fixes in metres at UTM-sized coordinates, fixes_per_animal of each animal in a row, every animal a new name.
zavel::gis::FieldData collar_rows(std::int64_t n, std::int64_t fixes_per_animal) {
    zavel::gis::FieldData field;
    field.fixes.reserve(static_cast<std::size_t>(n));
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> spread(0.0, 5000.0);
    for (std::int64_t i = 0; i < n; ++i) {
        zavel::gis::Fix fix;
        fix.x = 612000.0 + spread(random);
        fix.y = 5123000.0 + spread(random);
        fix.animal = "a" + std::to_string(i / fixes_per_animal);
        field.fixes.push_back(std::move(fix));
    }
    return field;
}

// field_data_groups by animal: the grouping of every fix (the data sets themselves are made only for animals
// with enough fixes).
void BM_GroupByAnimal(benchmark::State& state) {
    const zavel::gis::FieldData field = collar_rows(state.range(0), state.range(1));
    for (auto _ : state) {
        std::uint32_t large = 0;
        benchmark::DoNotOptimize(zavel::fielddata::field_data_groups(field, 10.0f, {true, false}, large));
        benchmark::ClobberMemory();
    }
    state.counters["animals"] = static_cast<double>(state.range(0) / state.range(1));
}

}  // namespace

// 300,000 animals of one fix each; 60,000 animals of 5 fixes each; 4 animals of 75,000 fixes each.
BENCHMARK(BM_GroupByAnimal)->Args({300000, 1})->Args({300000, 5})->Args({300000, 75000})->Unit(benchmark::kMillisecond);
